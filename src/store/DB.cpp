#include "DB.h"

#include "AppPaths.h"
#include "Logging.h"
#include "ZovaResources.h"

#include <QDir>
#include <QFile>
#include <sqlite3.h>

DB::~DB()
{
    closeDatabase();
}

QString DB::databaseFilePath()
{
    return QDir(AppPaths::documents()).filePath(QStringLiteral("sample.sqlite"));
}

QString DB::templatePath()
{
    return QStringLiteral(":/sample.sqlite");
}

bool DB::initDatabase()
{
    const QString path = databaseFilePath();
    if (!QFile::exists(path)) {
        zovaInitResources();
        const QString source = templatePath();
        qCDebug(lcStore).noquote() << source;
        if (!QFile::exists(source)) {
            qCDebug(lcStore).noquote() << QStringLiteral("no template %1 in the bundle; starting an empty store").arg(source);
        } else if (!QFile::copy(source, path)) {
            qCWarning(lcStore).noquote() << QStringLiteral("error: could not copy %1 to %2").arg(source, path);
        } else {
            // Files copied out of the bundle are read-only.
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        }
    }
    db = std::shared_ptr<FMDatabase>(FMDatabase::databaseWithPath(path));
    // Every use of the connection happens under the store lock, so SQLite's own
    // per-call mutex would only add cost.
    if (db->openWithFlags(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX)) {
        db->setShouldCacheStatements(true);
        return true;
    }
    qCWarning(lcStore).noquote() << QStringLiteral("Failed to open database.");
    return false;
}

void DB::closeDatabase()
{
    if (db)
        db->close();
}

std::shared_ptr<FMDatabase> DB::getDatabase()
{
    if (initDatabase())
        return db;
    return nullptr;
}
