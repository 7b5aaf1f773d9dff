// The app as its binary runs it (the application delegate, its window, the store service,
// quit signals through the event loop and the same way out after it), its live screen driven
// by lines on stdin as a person drives it: for the tests of what a recording keeps when
// another program cuts its file, or when the app quits or is killed.
// Arguments: the meter's device and name (as --meter DEVICE@NAME).
// Commands, one a line:
//   record NAME   the record key, the name, Save: a manual recording starts
//   key           the record key: one reading
//   save          the Save button: the recording stops and goes to the store
//   quit          as a termination signal does
// Prints, flushed at once: "linked", "started NAME", "reading N", "saved stored|held",
// "alert TEXT" (each alert the app shows, answered at once) and "ended" after the way out.
#include "AccessoryManager.h"
#include "Alert.h"
#include "AppDelegate.h"
#include "AppStyle.h"
#include "DB.h"
#include "Logging.h"
#include "MainViewController.h"
#include "QuitBudget.h"
#include "RecordingSession.h"
#include "StoreService.h"

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QSocketNotifier>
#include <QThreadPool>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The quit's whole budget, as the binary's.
int signalPipe[2] = {-1, -1};

void say(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

void onSignal(int)
{
    DB::askQuit(true);
    const char c = 1;
    const ssize_t n = ::write(signalPipe[1], &c, 1);
    (void)n;
}

} // namespace

int main(int argc, char **argv)
{
    ConsoleLogging::setUp(false);
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        struct sigaction action = {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
    }
    QApplication app(argc, argv);
    AppStyle::apply(app);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    auto *quitPipe = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(quitPipe, &QSocketNotifier::activated, &app, [quitPipe] {
        char buffer[16];
        while (::read(signalPipe[0], buffer, sizeof buffer) > 0) {}
        quitPipe->setEnabled(false);
        QCoreApplication::quit();
    });
    Alert::setAnswerer([](const Alert::Request &request) -> std::optional<int> {
        say(QStringLiteral("alert ") + QString(request.message).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        return request.cancelButtonIndex;
    });
    AccessoryManager::sharedAccessoryManager().addConfiguredMeter(MeterConfig{args[1], args[2], {}});

    AppDelegate delegate;
    // As the binary: the quit's one budget counts from the loop's end.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { QuitBudget::begin(); });
    delegate.attachToApplication(&app);
    delegate.didFinishLaunchingWithOptions({});
    auto *screen = delegate.window() ? delegate.window()->findChild<MainViewController *>() : nullptr;
    if (!screen)
        return 3;
    RecordingSession &recording = screen->recording();
    QObject::connect(&recording, &RecordingSession::readingStored,
                     [](const ZOVAHistoryDetailModel &, const QString &, int n) { say(QStringLiteral("reading %1").arg(n)); });
    QObject::connect(&recording, &RecordingSession::saveFinished,
                     [](bool ok) { say(ok ? QStringLiteral("saved stored") : QStringLiteral("saved held")); });
    auto *linked = new QTimer(&app);
    QObject::connect(linked, &QTimer::timeout, [linked, screen] {
        if (screen->bluetoothConnect && screen->readingModel().dataInfoDictionary.has_value()) {
            linked->stop();
            say(QStringLiteral("linked"));
        }
    });
    linked->start(20);

    auto *input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
    QObject::connect(input, &QSocketNotifier::activated, [screen, &recording, input] {
        static QByteArray pending;
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input->setEnabled(false);
            return;
        }
        pending.append(buffer, n);
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1)) {
            const QString line = QString::fromUtf8(pending.left(end)).trimmed();
            if (line.startsWith(QLatin1String("record "))) {
                recording.recordKey(RecordingSession::Key::Portrait, true);
                screen->_addRecordNameTextField->setText(line.section(QLatin1Char(' '), 1));
                screen->addViewSaveButtonAction();
                say(QStringLiteral("started ") + line.section(QLatin1Char(' '), 1));
            } else if (line == QLatin1String("key")) {
                recording.recordKey(RecordingSession::Key::Portrait, true);
            } else if (line == QLatin1String("save")) {
                screen->shareButtonAction();
            } else if (line == QLatin1String("quit")) {
                QCoreApplication::quit();
            }
        }
    });

    const int status = QApplication::exec();
    // The binary's way out after its event loop.
    if (!QThreadPool::globalInstance()->waitForDone(int(QuitBudget::deadline(QuitBudget::StoreMs).remainingTime())))
        qCWarning(lcApp) << "work in the background had not ended when the quit went on";
    StoreService::instance().shutdown();
    say(QStringLiteral("ended"));
    return status;
}
