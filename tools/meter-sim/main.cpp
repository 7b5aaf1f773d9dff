// meter-sim: a meter without hardware for tests and demos.
//   meter-sim --model 7370 --pty [--rate HZ]    first stdout line: the pty's device path
//   meter-sim --model 7380 --tcp PORT [--rate HZ]  first stdout line: the port listened on
//   meter-sim --model 7140 --hex --count N [--rate HZ]   one chunk of hex per line
//   --split: frames go out in random pieces and some joined, as a busy serial line hands
//   them over (the pieces follow --seed, so a run can be repeated)
// Runs until SIGTERM/SIGINT, until its parent exits, or until a piped stdin closes.
#include "MeterSimulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QLocale>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <atomic>
#include <optional>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Runs one MeterSimulator either as a generator of hex lines or as a server behind a pty or a TCP
// port. main checks the options first; hex mode then pulls frames in its own loop and returns
// without an event loop, while the serving modes hand the simulator a descriptor or sockets and
// let it work under app.exec(). The two globals carry a signal to both: the hex loop polls
// stopRequested, and the byte written to signalPipe wakes a notifier that quits the event loop.
int signalPipe[2] = {-1, -1};
std::atomic<bool> stopRequested{false};

// Only sets a flag and writes a byte, because a signal handler may make only async-signal-safe
// calls and quitting the application is not one. The pipe is non-blocking, so a full pipe makes
// write fail instead of hanging the handler; the bytes already in it keep the read end readable.
void onSignal(int)
{
    stopRequested = true;
    if (signalPipe[1] >= 0) {
        const char c = 1;
        const ssize_t n = ::write(signalPipe[1], &c, 1);
        (void)n;
    }
}

void installSignalHandlers()
{
    // On failure both ends become -1, which onSignal and main test before they use the pipe.
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        signalPipe[0] = signalPipe[1] = -1;
    // The zeroed flags leave out SA_RESTART, so a blocked system call can fail with EINTR on a
    // signal instead of resuming.
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    // With SIGPIPE ignored, writing to a reader that has gone returns an error instead of killing
    // the process; the hex loop turns that into a normal end with status 0.
    std::signal(SIGPIPE, SIG_IGN);
    // Go away with the process that started us.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
}

// True only for a FIFO or a socket, since some launchers connect a child's stdin with a socket
// pair. A terminal or /dev/null must not count: /dev/null reports end of file at once and would
// end the run as it starts.
bool stdinIsPipe()
{
    struct stat st = {};
    return fstat(STDIN_FILENO, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

int fail(const QString &message)
{
    std::fprintf(stderr, "meter-sim: %s\n", qPrintable(message));
    return 2;
}

// A new pty whose far end (the slave) is raw: meter bytes pass unchanged.
int openPty(QByteArray *slavePath, int *slaveFd)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        return -1;
    // The slave cannot be opened until both calls have succeeded.
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        ::close(master);
        return -1;
    }
    const char *name = ::ptsname(master);
    if (!name) {
        ::close(master);
        return -1;
    }
    *slavePath = name;
    // Kept open so the pty lives on while clients come and go.
    *slaveFd = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (*slaveFd >= 0) {
        struct termios tio = {};
        if (tcgetattr(*slaveFd, &tio) == 0) {
            // Without raw mode the line discipline would echo frames back to the master, where the
            // simulator reads key frames, and would translate or act on bytes such as CR, LF and
            // 0x03.
            cfmakeraw(&tio);
            tcsetattr(*slaveFd, TCSANOW, &tio);
        }
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    return master;
}

} // namespace

int main(int argc, char **argv)
{
    // Comes before everything else so that a signal during start-up is not lost: the flag stays
    // set and the byte waits in the pipe until the notifier below watches it.
    installSignalHandlers();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("meter-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Emits meter frames of one model."));
    parser.addHelpOption();
    const QCommandLineOption modelOption(QStringLiteral("model"),
        QStringLiteral("Meter model: 7140, 7260, 7370, 715, 7380, 7390, 6052 or 1000."),
        QStringLiteral("model"), QStringLiteral("7370"));
    const QCommandLineOption rateOption(QStringLiteral("rate"), QStringLiteral("Frames per second."),
                                        QStringLiteral("hz"));
    const QCommandLineOption ptyOption(QStringLiteral("pty"),
        QStringLiteral("Serve on a new pty; its path is the first line on stdout."));
    const QCommandLineOption tcpOption(QStringLiteral("tcp"),
        QStringLiteral("Serve on 127.0.0.1:PORT (0 picks one); the port is the first line on stdout."),
        QStringLiteral("port"));
    const QCommandLineOption hexOption(QStringLiteral("hex"),
        QStringLiteral("Write chunks as hex lines on stdout."));
    const QCommandLineOption countOption(QStringLiteral("count"),
        QStringLiteral("Number of chunks (hex mode); endless when absent."), QStringLiteral("n"));
    const QCommandLineOption seedOption(QStringLiteral("seed"), QStringLiteral("Random seed."),
                                        QStringLiteral("seed"));
    const QCommandLineOption splitOption(QStringLiteral("split"),
        QStringLiteral("Write frames in random pieces, some joined with the next (follows --seed)."));
    parser.addOptions({modelOption, rateOption, ptyOption, tcpOption, hexOption, countOption, seedOption, splitOption});
    parser.process(app);

    bool ok = false;
    const int model = parser.value(modelOption).toInt(&ok);
    if (!ok || !MeterSimulator::isKnownModel(model))
        return fail(QStringLiteral("unknown model %1").arg(parser.value(modelOption)));
    // Each bool counts as 0 or 1, so no mode gives 0 and --pty with --hex gives 2; both are
    // refused.
    const int modes = int(parser.isSet(ptyOption)) + int(parser.isSet(tcpOption)) + int(parser.isSet(hexOption));
    if (modes != 1)
        return fail(QStringLiteral("choose one of --pty, --tcp PORT and --hex"));

    MeterSimulator simulator(model);
    // This default reaches only the splitters. Without --seed the simulator keeps its own seed for
    // the readings.
    quint32 seed = 33;
    if (parser.isSet(seedOption)) {
        seed = parser.value(seedOption).toUInt(&ok);
        if (!ok)
            return fail(QStringLiteral("bad --seed %1").arg(parser.value(seedOption)));
        simulator.setSeed(seed);
    }
    std::optional<ChunkSplitter> splitter;
    if (parser.isSet(splitOption)) {
        // Hex mode splits the frames here, in main; the serving modes use the splitter inside the
        // simulator. Both get the same seed.
        splitter.emplace(seed);
        simulator.splitWrites(seed);
    }
    double rate = 0;
    if (parser.isSet(rateOption)) {
        // The C locale makes "2.5" parse the same under any user locale.
        rate = QLocale::c().toDouble(parser.value(rateOption), &ok);
        if (!ok || rate <= 0)
            return fail(QStringLiteral("bad --rate %1").arg(parser.value(rateOption)));
        simulator.setRate(rate);
    }

    if (parser.isSet(hexOption)) {
        qint64 count = -1;
        if (parser.isSet(countOption)) {
            count = parser.value(countOption).toLongLong(&ok);
            if (!ok || count < 0)
                return fail(QStringLiteral("bad --count %1").arg(parser.value(countOption)));
        }
        // A rate of 4 gives a pause of 250000 microseconds. Without --rate the pause is 0 and
        // lines go out as fast as stdout takes them.
        const unsigned long pauseUs = rate > 0 ? (unsigned long)(1e6 / rate) : 0;
        const auto writeLine = [](const QByteArray &bytes) {
            const QByteArray line = bytes.toHex() + '\n';
            return std::fwrite(line.constData(), 1, size_t(line.size()), stdout) == size_t(line.size());
        };
        // A count of -1 means endless and 0 produces no frames. It counts frames, not lines, so
        // with --split the number of lines can differ.
        for (qint64 i = 0; (count < 0 || i < count) && !stopRequested; ++i) {
            const QByteArray frame = simulator.nextChunk();
            const QList<QByteArray> pieces = splitter ? splitter->pieces(frame) : QList<QByteArray>{frame};
            for (const QByteArray &piece : pieces) {
                if (!writeLine(piece))
                    return 0; // reader went away
            }
            if (pauseUs) {
                // A piped stdout is fully buffered, so without this flush a paced reader would get
                // lines in late bursts.
                std::fflush(stdout);
                QThread::usleep(pauseUs);
            }
        }
        // Bytes the splitter still holds back for joining have no next frame to go with, so they
        // get a line of their own. A run stopped by a signal skips this.
        if (splitter && !stopRequested) {
            if (const QByteArray rest = splitter->flush(); !rest.isEmpty())
                writeLine(rest);
        }
        std::fflush(stdout);
        return 0;
    }

    if (signalPipe[0] >= 0) {
        auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    }
    if (stdinIsPipe()) {
        auto *notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
            char buffer[256];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            // Input itself is read and dropped; only end of file or a real error quits. EAGAIN and
            // EINTR just mean nothing could be read this time.
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                // A closed pipe stays readable, so the notifier would keep firing until the event
                // loop ends.
                notifier->setEnabled(false);
                QCoreApplication::quit();
            }
        });
    }

    int master = -1;
    int slave = -1;
    QTcpServer server;
    if (parser.isSet(ptyOption)) {
        QByteArray path;
        master = openPty(&path, &slave);
        if (master < 0)
            return fail(QStringLiteral("cannot create a pty: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        // Printed only after the slave has been set up, and flushed because the parent waits for
        // this line before it opens the path.
        std::fprintf(stdout, "%s\n", path.constData());
        std::fflush(stdout);
        simulator.attachFd(master);
    } else {
        // Checked before narrowing: 70000 must not quietly become port 4464.
        const uint wanted = parser.value(tcpOption).trimmed().toUInt(&ok);
        if (!ok || wanted > 65535)
            return fail(QStringLiteral("bad --tcp %1: a port is 0 to 65535").arg(parser.value(tcpOption)));
        const quint16 port = quint16(wanted);
        if (!server.listen(QHostAddress::LocalHost, port))
            return fail(QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(port).arg(server.errorString()));
        // Asks the server for the port instead of printing the option, since with 0 the system
        // chooses it during listen.
        std::fprintf(stdout, "%u\n", unsigned(server.serverPort()));
        std::fflush(stdout);
        QObject::connect(&server, &QTcpServer::newConnection, &simulator, [&server, &simulator] {
            // One signal may stand for several waiting connections, so the queue is emptied until
            // it returns null.
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                // The server owns its sockets and would keep closed ones until it is destroyed, so
                // each one deletes itself on disconnect.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                simulator.addDevice(socket);
            }
        });
    }

    simulator.start();
    const int status = app.exec();
    // Stops the frames before the descriptors they are written to are closed.
    simulator.stop();
    if (slave >= 0)
        ::close(slave);
    if (master >= 0)
        ::close(master);
    return status;
}
