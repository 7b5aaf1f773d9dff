#include "SingleInstanceLock.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSysInfo>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// No lock file is longer; a bigger one is garbage and is not read to its end.
constexpr qsizetype MaxLockText = 4096;

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString lastError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QByteArray readText(int fd)
{
    QByteArray text;
    char buffer[512];
    while (text.size() < MaxLockText) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, n);
    }
    return text;
}

bool writeText(int fd, const QByteArray &text)
{
    if (::ftruncate(fd, 0) != 0)
        return false;
    qsizetype done = 0;
    while (done < text.size()) {
        const ssize_t n = ::pwrite(fd, text.constData() + done, size_t(text.size() - done), done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    // Synced, so a power cut right after a start leaves a whole file; a full disk may only
    // show here.
    return ::fsync(fd) == 0 || errno == EINVAL;
}

// Whether `fd` is still the file at `path`: a holder on its way out removes its file, and a
// lock won on the removed one guards nothing.
bool isFileAt(int fd, const QString &path)
{
    struct stat open = {};
    struct stat named = {};
    return ::fstat(fd, &open) == 0 && ::stat(QFile::encodeName(path).constData(), &named) == 0
        && open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// The pid in a file another copy holds. That copy may be between taking the lock and writing
// its text, so an unreadable text is read again for a moment.
qint64 holderPidOf(int fd)
{
    const QDeadlineTimer deadline(500);
    for (;;) {
        if (const auto holder = SingleInstanceLock::parse(readText(fd)))
            return holder->pid;
        if (deadline.hasExpired())
            return 0;
        QThread::msleep(20);
    }
}

QByteArray ourText()
{
    return QByteArray::number(QCoreApplication::applicationPid()) + '\n' + QCoreApplication::applicationName().toUtf8()
        + '\n' + QSysInfo::machineHostName().toUtf8() + '\n';
}

} // namespace

SingleInstanceLock::~SingleInstanceLock()
{
    release();
}

QString SingleInstanceLock::path(const QString &home)
{
    return QDir(home).filePath(QStringLiteral("zova.lock"));
}

QString SingleInstanceLock::runtimePath(const QString &home)
{
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::tempPath();
    const QFileInfo info(home);
    QString key = info.canonicalFilePath();
    if (key.isEmpty())
        key = QDir::cleanPath(info.absoluteFilePath());
    const QByteArray hash = QCryptographicHash::hash(QFile::encodeName(key), QCryptographicHash::Sha1).toHex();
    return QDir(folder).filePath(QStringLiteral("zova-%1.lock").arg(QString::fromLatin1(hash)));
}

std::optional<SingleInstanceLock::Holder> SingleInstanceLock::parse(const QByteArray &text)
{
    const QList<QByteArray> lines = text.split('\n');
    bool ok = false;
    const qint64 pid = lines.value(0).trimmed().toLongLong(&ok);
    if (!ok || pid <= 0)
        return std::nullopt;
    return Holder{pid, QString::fromUtf8(lines.value(1).trimmed()), QString::fromUtf8(lines.value(2).trimmed())};
}

SingleInstanceLock::Result SingleInstanceLock::acquire(const QString &home)
{
    release();
    m_holderPid = 0;
    m_foreign.reset();
    m_errorText.clear();
    const QString inHome = path(home);
    switch (take(inHome, home, false)) {
    case Attempt::Held:
        return Result::HeldByAnother;
    case Attempt::Taken:
        // A copy that started while the home could not hold a lock keeps it in the runtime folder.
        return heldElsewhere(runtimePath(home)) ? Result::HeldByAnother : Result::Acquired;
    case Attempt::Unusable:
        break;
    }
    const QString homeProblem = m_errorText;
    const QString inRuntime = runtimePath(home);
    const Attempt attempt = take(inRuntime, QFileInfo(inRuntime).path(), true);
    if (attempt == Attempt::Held)
        return Result::HeldByAnother;
    if (attempt == Attempt::Unusable) {
        m_errorText = homeProblem + QStringLiteral("; ") + m_errorText;
        return Result::Failed;
    }
    m_errorText = homeProblem;
    return heldElsewhere(inHome) ? Result::HeldByAnother : Result::Acquired;
}

SingleInstanceLock::Attempt SingleInstanceLock::take(const QString &file, const QString &folder, bool ownFileOnly)
{
    if (!QDir().mkpath(folder)) {
        m_errorText = QStringLiteral("the folder %1 cannot be created").arg(shown(folder));
        return Attempt::Unusable;
    }
    const QByteArray name = QFile::encodeName(file);
    for (int tries = 0; tries < 100; ++tries) {
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) {
            m_errorText = QStringLiteral("the lock file %1 cannot be opened (%2)").arg(shown(file), lastError());
            return Attempt::Unusable;
        }
        // Another user can make a file of that name in a shared temporary folder first.
        struct stat info = {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || (ownFileOnly && info.st_uid != ::geteuid())) {
            ::close(fd);
            m_errorText = QStringLiteral("the lock file %1 is not a file of this user").arg(shown(file));
            return Attempt::Unusable;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK) {
                m_errorText = QStringLiteral("the lock file %1 cannot be locked (%2)").arg(shown(file), lastError());
                ::close(fd);
                return Attempt::Unusable;
            }
            m_path = file;
            m_holderPid = holderPidOf(fd);
            ::close(fd);
            return Attempt::Held;
        }
        if (!isFileAt(fd, file)) {
            ::close(fd);
            continue;
        }
        const std::optional<Holder> previous = parse(readText(fd));
        if (!writeText(fd, ourText())) {
            m_errorText = QStringLiteral("the lock file %1 cannot be written (%2)").arg(shown(file), lastError());
            ::unlink(name.constData());
            ::close(fd);
            return Attempt::Unusable;
        }
        m_fd = fd;
        m_path = file;
        if (previous && !previous->hostName.isEmpty() && previous->hostName != QSysInfo::machineHostName())
            m_foreign = previous;
        return Attempt::Taken;
    }
    m_errorText = QStringLiteral("the lock file %1 keeps being replaced").arg(shown(file));
    return Attempt::Unusable;
}

bool SingleInstanceLock::heldElsewhere(const QString &file)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) {
        ::close(fd); // drops the lock just taken to look
        return false;
    }
    const qint64 pid = holderPidOf(fd);
    ::close(fd);
    release();
    m_path = file;
    m_holderPid = pid;
    m_foreign.reset();
    return true;
}

void SingleInstanceLock::release()
{
    if (m_fd < 0)
        return;
    // Removed while still held, so no one locks it just before it goes; a file that replaced
    // ours (deleted by hand) is another copy's and stays.
    if (isFileAt(m_fd, m_path))
        ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}
