/*
 * Checks which image file is loaded for a screen's pixel ratio, and that scaling fills the asked
 * size. Images of known sizes are written to a temporary folder, the lookup is pointed at it, and
 * the width of the loaded image shows which file was picked.
 */
#include "UIImageVSExtensions.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// Plain files are 10x10, "@2x" files 20x20, so the size tells which one was loaded.
void writeImage(const QTemporaryDir &dir, const QString &name, int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(dir.filePath(name)));
}
} // namespace

// At ratio 2 and 3 the "@2x" file wins, at 1 and 1.5 the plain one. Where only one of the two
// exists it is used at either ratio, so "double" gives 20 even at 1.0. A missing name gives a null
// image, whose width is 0.
TEST(UIImageVSExtensionsTest, PicksTheVariantForThePixelRatio)
{
    QTemporaryDir dir;
    writeImage(dir, "both.png", 10);
    writeImage(dir, "both@2x.png", 20);
    writeImage(dir, "plain.png", 10);
    writeImage(dir, "double@2x.png", 20);
    UIImageVSExtensions::setImageFolders({dir.path()});

    const struct
    {
        qreal ratio;
        const char *base;
        int side; // 0 = none
    } cases[] = {
        {2.0, "both", 20}, {2.0, "plain", 10}, {2.0, "double", 20}, {2.0, "none", 0},
        {1.0, "both", 10}, {1.0, "plain", 10}, {1.0, "double", 20}, {1.0, "none", 0},
        {3.0, "both", 20}, {1.5, "both", 10},
    };
    for (const auto &c : cases) {
        UIImageVSExtensions::setDevicePixelRatioSource([r = c.ratio] { return r; });
        const QImage image = UIImageVSExtensions::imageNamed(QString::fromLatin1(c.base), "png");
        EXPECT_EQ(image.width(), c.side) << c.base << " at " << c.ratio;
    }
    EXPECT_TRUE(UIImageVSExtensions::imageNamed("both", "jpg").isNull());
    EXPECT_TRUE(UIImageVSExtensions::imageNamed("", "png").isNull());
    // The folders and the ratio source are static settings that outlive the test, while the
    // temporary folder is deleted at its end.
    UIImageVSExtensions::setImageFolders({});
    UIImageVSExtensions::setDevicePixelRatioSource({});
}

// The aspect ratio is not kept: 40x10 becomes exactly 20x30. A null image stays null instead of
// becoming a blank 5x5 one.
TEST(UIImageVSExtensionsTest, ScaleToSizeStretches)
{
    QImage image(40, 10, QImage::Format_RGB32);
    image.fill(Qt::green);
    const QImage scaled = UIImageVSExtensions::scaleToSize(image, QSize(20, 30));
    EXPECT_EQ(scaled.size(), QSize(20, 30));
    EXPECT_EQ(QColor(scaled.pixel(10, 15)), QColor(Qt::green));
    EXPECT_TRUE(UIImageVSExtensions::scaleToSize(QImage(), QSize(5, 5)).isNull());
}
