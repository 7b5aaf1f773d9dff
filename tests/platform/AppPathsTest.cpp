/*
 * Checks that the app's folders follow ZOVA_HOME and that a file name cannot lead out of the
 * documents folder. The variable must be set before the run, or the first case stops at once.
 */
#include "AppPaths.h"

#include <gtest/gtest.h>

#include <QDir>

TEST(AppPaths, FollowsZovaHome)
{
    const QString home = qEnvironmentVariable("ZOVA_HOME");
    ASSERT_FALSE(home.isEmpty());
    EXPECT_EQ(AppPaths::home(), QDir::cleanPath(home));
    EXPECT_TRUE(QDir(AppPaths::documents()).exists());
    EXPECT_TRUE(AppPaths::preferencesFile().endsWith("/Library/Preferences/zova.ini"));
}

TEST(AppPaths, FileNamesCannotLeaveDocuments)
{
    const struct {
        const char *name;
        bool safe;
    } cases[] = {
        {"report.csv", true}, {"温度 1.csv", true}, {"..", false}, {".", false}, {"", false},
        {"../x.csv", false}, {"a/b.csv", false}, {"a\\b", false}, {"line\nbreak", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AppPaths::isSafeFileName(QString::fromUtf8(c.name)), c.safe);
        // A refused name gives an empty path, which callers have to check before opening.
        EXPECT_EQ(AppPaths::documentsFile(QString::fromUtf8(c.name)).isEmpty(), !c.safe);
    }
}
