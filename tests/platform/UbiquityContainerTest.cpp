/*
 * Checks how the cloud container's folder is picked and that its file calls keep to that folder.
 * The first case takes the shared settings object and the process environment through three states
 * (neither set, setting alone, variable over setting) and leaves both unset. The second works on a
 * temporary folder with relative names, then tries names that must be refused.
 */
#include "AppPaths.h"
#include "UbiquityContainer.h"
#include "UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(UbiquityContainerTest, FolderChoice)
{
    // This program keeps one settings object for all its cases: a folder set before is gone.
    UserDefaults::standardUserDefaults().remove("cloud_folder");
    qunsetenv("ZOVA_CLOUD_DIR");
    // Starts as true, so the check for false below proves that the call wrote to it.
    bool explicitlySet = true;
    EXPECT_EQ(UbiquityContainer::configuredFolder(&explicitlySet), AppPaths::home() + "/Cloud");
    EXPECT_FALSE(explicitlySet);
    // The default folder is made on first use.
    EXPECT_EQ(UbiquityContainer::defaultContainer()->root(), AppPaths::home() + "/Cloud");

    QTemporaryDir dir;
    UserDefaults::standardUserDefaults().setString("cloud_folder", dir.path());
    EXPECT_EQ(UbiquityContainer::defaultContainer()->root(), dir.path());
    // The setting still names a folder that exists, so finding no root shows that the variable
    // wins and that nothing falls back to the setting.
    qputenv("ZOVA_CLOUD_DIR", (dir.path() + "/unmounted").toUtf8());
    // A configured folder that is not there means no container.
    EXPECT_FALSE(UbiquityContainer::defaultContainer()->root());
    qunsetenv("ZOVA_CLOUD_DIR");
    UserDefaults::standardUserDefaults().remove("cloud_folder");
}

TEST(UbiquityContainerTest, FilesStayInsideTheContainer)
{
    QTemporaryDir dir;
    UbiquityContainer c(dir.path() + "/cloud", true);
    EXPECT_FALSE(c.contains("a.txt"));
    EXPECT_FALSE(c.read("a.txt"));
    EXPECT_TRUE(c.writeAtomically("one", "a.txt"));
    EXPECT_TRUE(c.contains("a.txt"));
    EXPECT_TRUE(c.isDownloaded("a.txt"));
    EXPECT_EQ(c.read("a.txt"), QByteArray("one"));
    EXPECT_TRUE(c.writeAtomically("", "Documents/f/file.txt"));
    EXPECT_EQ(c.read("Documents/f/file.txt"), QByteArray());

    QFile local(dir.filePath("local.bin"));
    ASSERT_TRUE(local.open(QIODevice::WriteOnly));
    local.write(QByteArray(3 << 20, 'q'));
    local.close();
    EXPECT_TRUE(c.placeCopy(local.fileName(), "copy.bin"));
    EXPECT_TRUE(local.exists());
    EXPECT_EQ(c.read("copy.bin")->size(), 3 << 20);
    EXPECT_FALSE(c.placeCopy(dir.filePath("missing"), "m.bin"));
    EXPECT_FALSE(c.contains("m.bin"));

    for (const char *bad : {"../x", "/etc/x", "a/../../x", "", "a//b", "a\\b"}) {
        EXPECT_FALSE(c.writeAtomically("x", bad)) << bad;
        EXPECT_TRUE(c.pathOf(bad).isEmpty()) << bad;
    }
    // Taken from the "cloud" folder, both "../x" and "a/../../x" would end up at this path.
    EXPECT_FALSE(QFile::exists(dir.filePath("x")));
}
