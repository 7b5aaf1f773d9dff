#include "DB.h"
#include "LogCapture.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

TEST(DBTest, OpensSampleSqliteInDocumentsWithStatementCaching)
{
    LogCapture log;
    DB opener;
    auto db = opener.getDatabase();
    ASSERT_TRUE(db);
    EXPECT_TRUE(db->shouldCacheStatements());
    EXPECT_EQ(DB::databaseFilePath(), QDir(qEnvironmentVariable("ZOVA_HOME")).filePath(QStringLiteral("Documents/sample.sqlite")));
    EXPECT_TRUE(QFile::exists(DB::databaseFilePath()));
    // No template is shipped: a first start is the normal path, with no error line.
    EXPECT_EQ(log.count(QStringLiteral("error")), 0);
    opener.closeDatabase();
    EXPECT_FALSE(db->sqliteHandle());
}

TEST(DBTest, UnopenableFileReportsFailure)
{
    // A folder where the file should be cannot be opened as a database.
    ASSERT_TRUE(QDir().mkpath(DB::databaseFilePath()));
    LogCapture log;
    DB opener;
    EXPECT_FALSE(opener.getDatabase());
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to open database.")));
}

} // namespace
