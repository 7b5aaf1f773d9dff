#include "AppPaths.h"
#include "InoLocalManager.h"
#include "UserDefaults.h"

#include <QDate>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

TEST(InoLocalManagerTest, FileNamesFromAddresses)
{
    const struct
    {
        const char *address;
        const char *name;
    } cases[] = {
        {"http://example.org/img/a.png", "example.org~###~img~###~a.png"},
        {"HTTP://Example.org/b.jpg", "Example.org~###~b.jpg"},
        {"https://x.org/c.jpg", "https:~###~~###~x.org~###~c.jpg"},
        {"abc.png", "abc.png"},
        {"http://", "http://"},
        {"http://a", "a"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(InoLocalManager::fileNameForAddress(c.address), QString::fromLatin1(c.name)) << c.address;
}

TEST(InoLocalManagerTest, ImagesRoundTripInTheRightFormat)
{
    InoLocalManager &m = InoLocalManager::sharedManager();
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(QColor(10, 200, 30, 128));
    const struct
    {
        const char *address;
        const char *magic;
    } cases[] = {
        {"http://host/path/pic.png", "\x89PNG"},
        {"http://host/path/PNGs/pic.jpg", "\x89PNG"}, // "png" anywhere in the name
        {"http://host/path/pic.jpg", "\xFF\xD8"},     // JPEG even with transparency
        {"a.gif", "\x89PNG"},                          // short address
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(m.saveImageToLocal(c.address, image)) << c.address;
        QFile f(AppPaths::documents() + "/" + InoLocalManager::fileNameForAddress(c.address));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.address;
        EXPECT_TRUE(f.read(8).startsWith(c.magic)) << c.address;
        // The size alone is compared, since JPEG is lossy and drops the alpha of 128.
        EXPECT_EQ(m.getImageFromLocal(c.address).size(), QSize(8, 8)) << c.address;
    }
    EXPECT_TRUE(m.getImageFromLocal("http://host/none.png").isNull());
    EXPECT_FALSE(m.saveImageToLocal("..", image));
    // Never over the record store or its journal.
    QFile db(AppPaths::documents() + "/sample.sqlite");
    ASSERT_TRUE(db.open(QIODevice::WriteOnly));
    db.write("records");
    // Closing writes the bytes out, so the later read shows whether a save touched them.
    db.close();
    EXPECT_FALSE(m.saveImageToLocal("sample.sqlite", image));
    EXPECT_FALSE(m.saveImageToLocal("sample.sqlite-journal", image));
    ASSERT_TRUE(db.open(QIODevice::ReadOnly));
    EXPECT_EQ(db.readAll(), "records");
    EXPECT_FALSE(QFile::exists(AppPaths::documents() + "/sample.sqlite-journal"));
}

TEST(InoLocalManagerTest, ValuesAndDateStamp)
{
    InoLocalManager &m = InoLocalManager::sharedManager();
    // The key must be unused when the test starts, or this first check fails.
    EXPECT_FALSE(m.getDataByKey("k"));
    m.saveData(QStringLiteral("v"), "k");
    EXPECT_EQ(m.getDataByKey("k"), QVariant(QStringLiteral("v")));
    const QString today = m.getCurrentDate();
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d{2}-\\d{2}$").match(today).hasMatch()) << today.toStdString();
    EXPECT_EQ(today.left(4).toInt(), QDate::currentDate().year());
    m.saveDateByKey("day");
    EXPECT_EQ(UserDefaults::standardUserDefaults().string("day"), today);
}
