#pragma once

// The record store's files as the store service tests handle them: a fresh start, damage to a
// chosen page, and what the outbox holds.
#include "StoreTestAccess.h"
#include "AppPaths.h"
#include "DB.h"
#include "RecordStoreCheck.h"
#include "StoreService.h"
#include "ZOVADBManager.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace StoreFiles {

// Overwrites page `page` (counted from 1) of the store file with junk.
inline void damagePage(const QString &path, qint64 page)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek((page - 1) * 4096));
    ASSERT_EQ(file.write(QByteArray(4096, char(0x5a))), 4096);
}

// The first page of a table's tree (-1 when the file or table cannot be read).
inline qint64 rootPageOf(const QString &path, const char *table)
{
    sqlite3 *db = nullptr;
    sqlite3_stmt *query = nullptr;
    qint64 page = -1;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name = ?", -1, &query, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(query, 1, table, -1, SQLITE_STATIC);
        if (sqlite3_step(query) == SQLITE_ROW)
            page = sqlite3_column_int64(query, 0);
    }
    sqlite3_finalize(query);
    sqlite3_close(db);
    return page;
}

// No store and an empty outbox, the service closed.
inline void removeStoreFiles()
{
    StoreService::instance().shutdown();
    for (const QString &name : QDir(AppPaths::documents()).entryList({QStringLiteral("sample.sqlite*")}))
        QFile::remove(QDir(AppPaths::documents()).filePath(name));
    QDir(StoreService::keptSavesFolder()).removeRecursively();
}

inline int outboxFiles()
{
    return int(QDir(StoreService::keptSavesFolder()).entryList({QStringLiteral("*.zrec")}, QDir::Files).size());
}

// A fresh store that another program holds (BEGIN IMMEDIATE on a connection of its own).
inline void holdFreshStore(sqlite3 **other)
{
    removeStoreFiles();
    ASSERT_TRUE(StoreTestAccess::writer().createAllTableNeeded());
    ASSERT_EQ(sqlite3_open(QFile::encodeName(DB::databaseFilePath()).constData(), other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(*other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
}

// The whole-file check of `path` as the app runs it after the window, a damage it finds
// renewed on the store service's writer (with how many outbox recordings went in again).
inline RecordStoreCheck::Result checkAndRenew(const QString &path, const QDateTime &now)
{
    return RecordStoreCheck::checkContents(path, now, nullptr, [&](RecordStoreCheck::Problem problem, quint64 seen) {
        int moved = 0;
        RecordStoreCheck::Result renewed = StoreService::instance().renewDamaged(path, now, problem, &moved, seen);
        renewed.recordingsMoved = moved;
        return renewed;
    });
}

} // namespace StoreFiles
