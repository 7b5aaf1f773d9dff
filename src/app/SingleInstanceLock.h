#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// One running copy of the app per $ZOVA_HOME. Two copies on one home would write one record
// store and sweep each other's temporary files, so a second start must leave everything to
// the first.
//
// The guard is flock(2) on the open lock file: the kernel lets go of it however the holder
// ends, so it cannot go stale, and earlier versions (QLockFile) hold the same kind of lock.
// The file's text (pid, app name, host: QLockFile's layout) only names the holder. A file
// nobody holds is taken over whatever it says (empty after a power cut, a pid reused since a
// reboot); one written on another host is taken over too and said so, since that host's copy
// cannot be seen from here (on a share whose locks reach across hosts it stays held).
class SingleInstanceLock
{
public:
    enum class Result { Acquired, HeldByAnother, Failed };

    // Who wrote a lock file.
    struct Holder
    {
        qint64 pid = 0;
        QString appName;
        QString hostName;
    };

    SingleInstanceLock() = default;
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock &) = delete;
    SingleInstanceLock &operator=(const SingleInstanceLock &) = delete;

    // The lock file's path: "<home>/zova.lock".
    static QString path(const QString &home);
    // Where the lock goes when the home cannot hold one (read-only, full): $XDG_RUNTIME_DIR,
    // else the temporary folder, under a name made from the home's path.
    static QString runtimePath(const QString &home);
    // A lock file's text, or none when it names no process (empty, garbage, pid 0).
    static std::optional<Holder> parse(const QByteArray &text);

    // Takes the lock for `home` (created when missing). Held until release() or this object goes.
    Result acquire(const QString &home);
    void release();

    // The file held after Acquired, or the one another copy holds after HeldByAnother.
    QString lockFilePath() const { return m_path; }
    // The process id of the running copy after HeldByAnother (0 when its file does not say).
    qint64 holderPid() const { return m_holderPid; }
    // After Acquired: the copy on another host whose lock was taken over, to be told once.
    const std::optional<Holder> &takenOverFromHost() const { return m_foreign; }
    // Why the home itself holds no lock (after Acquired in the runtime folder, or Failed).
    QString errorText() const { return m_errorText; }

private:
    enum class Attempt { Taken, Held, Unusable };
    // `ownFileOnly`: in a folder other users write to, a file of theirs is not used.
    Attempt take(const QString &file, const QString &folder, bool ownFileOnly);
    bool heldElsewhere(const QString &file);

    int m_fd = -1;
    QString m_path;
    qint64 m_holderPid = 0;
    std::optional<Holder> m_foreign;
    QString m_errorText;
};
