#include "DB.h"
#include "FMDatabase.h"
#include "LogCapture.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

TEST(DBTest, OpensSampleSqliteInDocumentsWithStatementCaching)
{
    LogCapture log;
    FMDatabase db{QString()};
    ASSERT_TRUE(DB::openStore(db, false));
    EXPECT_TRUE(db.shouldCacheStatements());
    EXPECT_EQ(db.databasePath(), DB::databaseFilePath());
    EXPECT_EQ(DB::databaseFilePath(), QDir(qEnvironmentVariable("ZOVA_HOME")).filePath(QStringLiteral("Documents/sample.sqlite")));
    EXPECT_TRUE(QFile::exists(DB::databaseFilePath()));
    // No template is shipped: a first start is the normal path, with no error line.
    EXPECT_EQ(log.count(QStringLiteral("error")), 0);
    db.close();
    EXPECT_FALSE(db.sqliteHandle());
}

TEST(DBTest, UnopenableFileReportsFailure)
{
    // A folder where the file should be cannot be opened as a database.
    ASSERT_TRUE(QDir().mkpath(DB::databaseFilePath()));
    LogCapture log;
    FMDatabase db{QString()};
    EXPECT_FALSE(DB::openStore(db, false));
    EXPECT_FALSE(db.sqliteHandle());
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to open database.")));
}

} // namespace
