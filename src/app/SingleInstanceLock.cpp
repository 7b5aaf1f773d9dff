#include "SingleInstanceLock.h"

#include <QDir>

QString SingleInstanceLock::path(const QString &home)
{
    return QDir(home).filePath(QStringLiteral("zova.lock"));
}

SingleInstanceLock::Result SingleInstanceLock::acquire(const QString &home)
{
    m_holderPid = 0;
    m_errorText.clear();
    if (!QDir().mkpath(home)) {
        m_errorText = QStringLiteral("the folder %1 cannot be created").arg(QDir::toNativeSeparators(home));
        return Result::Failed;
    }
    m_lock = std::make_unique<QLockFile>(path(home));
    // No age makes a lock stale: a day-long recording holds it all day. A lock whose process
    // is gone is stale whatever its age, and QLockFile takes such a one over.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0))
        return Result::Acquired;
    switch (m_lock->error()) {
    case QLockFile::LockFailedError: {
        QString hostname, appname;
        m_lock->getLockInfo(&m_holderPid, &hostname, &appname);
        return Result::HeldByAnother;
    }
    case QLockFile::PermissionError:
        m_errorText = QStringLiteral("the lock file %1 cannot be written").arg(QDir::toNativeSeparators(path(home)));
        break;
    default:
        m_errorText = QStringLiteral("the lock file %1 cannot be used").arg(QDir::toNativeSeparators(path(home)));
        break;
    }
    m_lock.reset();
    return Result::Failed;
}
