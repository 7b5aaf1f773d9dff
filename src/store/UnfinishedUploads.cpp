#include "UnfinishedUploads.h"

#include "Logging.h"
#include "iCloudSynchronizer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <csignal>
#include <cerrno>
#include <limits>

namespace {

// This machine, in the names of its unfinished uploads: eight hex digits.
QString machineTag()
{
    static const QString tag = QString::fromLatin1(
        QCryptographicHash::hash(QSysInfo::machineUniqueId() + QSysInfo::machineHostName().toUtf8(),
                                 QCryptographicHash::Sha1)
            .toHex()
            .left(8));
    return tag;
}

bool processRuns(qint64 pid)
{
    return pid > 0 && pid <= std::numeric_limits<pid_t>::max() && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

} // namespace

QRegularExpression UnfinishedUploads::fileNames()
{
    return QRegularExpression(
        QStringLiteral("^\\.sample\\.sqlite\\.upload-(?:([0-9a-f]{8})p([0-9]+)-)?[A-Za-z0-9]{6}(-journal|-wal|-shm)?$"));
}

QString UnfinishedUploads::pattern(const QString &folder)
{
    return folder + QStringLiteral("/.") + iCloudSynchronizer::DatabaseName + QStringLiteral(".upload-") + machineTag()
           + QLatin1Char('p') + QString::number(QCoreApplication::applicationPid()) + QStringLiteral("-XXXXXX");
}

void UnfinishedUploads::sweep(const QString &folder)
{
    const QRegularExpression names = fileNames();
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-3600);
    for (const QFileInfo &entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch m = names.match(entry.fileName());
        if (!m.hasMatch())
            continue;
        // Ours when this machine wrote it from a process that has ended (no upload of this
        // one runs now: it holds the sync lock). Another computer's may still be arriving
        // through the sync client, or another home's copy of the app be writing it.
        const bool own = m.captured(1) == machineTag()
                         && (m.captured(2).toLongLong() == QCoreApplication::applicationPid()
                             || !processRuns(m.captured(2).toLongLong()));
        if (own || entry.lastModified() < before) {
            qCInfo(lcCloud) << "removing an upload a stopped run left:" << entry.filePath();
            QFile::remove(entry.filePath());
        }
    }
}
