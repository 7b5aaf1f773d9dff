#pragma once

// The record store's files as the store service tests handle them: a fresh start, damage to a
// chosen page, and what the outbox holds.
#include "AppPaths.h"
#include "DB.h"
#include "StoreService.h"
#include "ZOVADBManager.h"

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
    ASSERT_TRUE(StoreService::instance().writer().createAllTableNeeded());
    ASSERT_EQ(sqlite3_open(QFile::encodeName(DB::databaseFilePath()).constData(), other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(*other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
}

} // namespace StoreFiles
