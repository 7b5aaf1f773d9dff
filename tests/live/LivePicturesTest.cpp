#include "LivePictures.h"

#include "UIImageVSExtensions.h"

#include <QImage>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

// Plain files 10x10, "@2x" files 20x20, each a colour of its own with a half-clear corner, so
// size, colour and transparency tell which file a picture came from and that it kept its alpha.
struct PictureFile
{
    const char *name;
    int side;
    QColor colour;
};

const PictureFile kFiles[] = {
    {"both.png", 10, QColor(200, 30, 30)},
    {"both@2x.png", 20, QColor(30, 200, 30)},
    {"plain.png", 10, QColor(30, 30, 200)},
    {"double@2x.png", 20, QColor(200, 200, 30)},
};

struct LivePicturesTest : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (const PictureFile &f : kFiles) {
            QImage image(f.side, f.side, QImage::Format_ARGB32);
            image.fill(f.colour);
            image.setPixelColor(0, 0, QColor(f.colour.red(), f.colour.green(), f.colour.blue(), 128));
            ASSERT_TRUE(image.save(dir.filePath(QString::fromLatin1(f.name))));
        }
        UIImageVSExtensions::setImageFolders({dir.path()});
    }
    void TearDown() override
    {
        // The preload thread reads the folder: done before it goes.
        QThreadPool::globalInstance()->waitForDone();
        UIImageVSExtensions::setImageFolders({});
        UIImageVSExtensions::setDevicePixelRatioSource({});
    }
    void setRatio(qreal ratio)
    {
        UIImageVSExtensions::setDevicePixelRatioSource([ratio] { return ratio; });
    }
    QTemporaryDir dir;
};

struct Expected
{
    qreal screenRatio;
    const char *base;
    int file; // index into kFiles, -1 for none
    qreal pictureRatio;
};

// Each picture is the file the screen's ratio picks, with that file's pixels and alpha, and a
// "@2x" file covers the points of the plain one; asked again, and after a preload, alike.
void expectPicture(const Expected &e, const QPixmap &pm, const char *when)
{
    SCOPED_TRACE(::testing::Message() << when << ": " << e.base << " at ratio " << e.screenRatio);
    if (e.file < 0) {
        EXPECT_TRUE(pm.isNull());
        return;
    }
    const PictureFile &f = kFiles[e.file];
    ASSERT_FALSE(pm.isNull());
    EXPECT_EQ(pm.width(), f.side);
    EXPECT_EQ(pm.devicePixelRatio(), e.pictureRatio);
    const QImage image = pm.toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(image.pixelColor(f.side - 1, f.side - 1), f.colour);
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 128);
}

// A file named "@2x" asked by that name keeps the ratio Qt reads from the name.
const Expected kCases[] = {
    {1.0, "both", 0, 1.0},         {2.0, "both", 1, 2.0},     {1.0, "plain", 2, 1.0},  {2.0, "plain", 2, 1.0},
    {1.0, "double", 3, 2.0},       {2.0, "double", 3, 2.0},   {1.0, "double@2x", 3, 2.0},
    {1.0, "none", -1, 1.0},        {1.0, "", -1, 1.0},
};

TEST_F(LivePicturesTest, EachPictureIsItsFileWhetherDecodedHereOrAhead)
{
    // Asked on the main thread alone, then again from what it keeps.
    for (const Expected &e : kCases) {
        setRatio(e.screenRatio);
        expectPicture(e, LivePictures::pixmap(QString::fromLatin1(e.base)), "first");
        expectPicture(e, LivePictures::pixmap(QString::fromLatin1(e.base)), "again");
    }
}

TEST_F(LivePicturesTest, APreloadGivesTheSamePictures)
{
    for (const qreal ratio : {2.0, 1.0}) {
        setRatio(ratio);
        LivePictures::preload({QStringLiteral("both"), QStringLiteral("plain"), QStringLiteral("double"),
                               QStringLiteral("double@2x"), QStringLiteral("none"), QStringLiteral("both")});
        // Half taken before the thread may have reached them, half after it ended.
        for (const bool waited : {false, true}) {
            if (waited)
                QThreadPool::globalInstance()->waitForDone();
            for (const Expected &e : kCases) {
                if (e.screenRatio == ratio && (e.file % 2 == 0) == waited)
                    expectPicture(e, LivePictures::pixmap(QString::fromLatin1(e.base)), waited ? "after" : "during");
            }
        }
    }
}

TEST_F(LivePicturesTest, ThePictureFollowsTheScreensRatioOnceKept)
{
    // The same name kept at one ratio is not the picture at another.
    setRatio(1.0);
    expectPicture(kCases[0], LivePictures::pixmap(QStringLiteral("both")), "ratio 1");
    setRatio(2.0);
    expectPicture(kCases[1], LivePictures::pixmap(QStringLiteral("both")), "ratio 2");
}

} // namespace
