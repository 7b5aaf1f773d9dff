#pragma once

// A cloud backup as another computer left it in the cloud folder: a store file holding so
// many recordings, projects and alarm presets, and a version file newer than the local one,
// so the next backup asks whether to restore. Needs the store and SQLite linked.
#include "AppPaths.h"
#include "PropertyList.h"
#include "ZOVADBManager.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>
#include <sqlite3.h>

struct CloudBackupContents
{
    int recordings = 0;
    int projects = 0;
    int presets = 0;
};

// The default cloud folder of the test's home.
inline QString cloudFolderOfHome()
{
    return QDir::cleanPath(AppPaths::home() + QStringLiteral("/Cloud"));
}

inline void writeVersionFile(const QString &path, int version)
{
    ASSERT_TRUE(PropertyList::writeFile(QVariantMap{{QStringLiteral("SQLversion"), QString::number(version)}}, path));
}

// Replaces what the cloud folder holds; the local version file says 1, the cloud's 5.
inline void placeCloudBackup(const CloudBackupContents &contents)
{
    const QString folder = cloudFolderOfHome();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/sample.sqlite");
    QFile::remove(path);
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    const auto exec = [db](const QString &sql) {
        char *err = nullptr;
        const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err);
        EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "") << " in " << sql.toStdString();
        sqlite3_free(err);
    };
    for (const char *sql : ZOVADBManager::tableStatements())
        exec(QString::fromLatin1(sql));
    for (int i = 0; i < contents.recordings; ++i)
        exec(QStringLiteral("INSERT INTO tb_History(recordName, recordMode, recordDate, recordType, recordCount) "
                            "VALUES('Cloud %1', 'Auto', '2026-11-01 09:00:00', 'V', '0')")
                 .arg(i + 1));
    for (int i = 0; i < contents.projects; ++i)
        exec(QStringLiteral("INSERT INTO tb_Engineer(engineerName, engineerCreatTime, projectRecordCount) "
                            "VALUES('Site %1', '2026-11-01 09:00:00', '0')")
                 .arg(i + 1));
    for (int i = 0; i < contents.presets; ++i)
        exec(QStringLiteral("INSERT INTO tb_Alarm_record(alarmName, alarmType, alarmMin, alarmMax) "
                            "VALUES('Preset %1', 'DC V', 0, 5)")
                 .arg(i + 1));
    sqlite3_close(db);
    writeVersionFile(folder + QStringLiteral("/SQLversion.plist"), 5);
    writeVersionFile(AppPaths::documents() + QStringLiteral("/SQLversion.plist"), 1);
}
