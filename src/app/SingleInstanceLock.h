#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

// One running copy of the app per $ZOVA_HOME. Two copies on one home would write one record
// store and sweep each other's temporary files, so a second start must leave everything to
// the first. The lock is a file in the home folder; one left by a process that no longer
// runs (killed, crashed) is taken over.
class SingleInstanceLock
{
public:
    enum class Result { Acquired, HeldByAnother, Failed };

    // The lock file's path: "<home>/zova.lock".
    static QString path(const QString &home);

    // Takes the lock for `home` (created when missing). Held until this object goes.
    Result acquire(const QString &home);
    // The process id of the running copy after HeldByAnother (0 when unknown).
    qint64 holderPid() const { return m_holderPid; }
    // What went wrong after Failed.
    QString errorText() const { return m_errorText; }

private:
    std::unique_ptr<QLockFile> m_lock;
    qint64 m_holderPid = 0;
    QString m_errorText;
};
