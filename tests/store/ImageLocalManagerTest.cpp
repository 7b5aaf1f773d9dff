/*
 * Exercises the photo store, which turns a key into a JPEG file name in the documents folder and
 * uses that name for saving, finding and reading. The cases that save first give the synchronizer
 * a container on a temporary folder, which stands for the cloud. A save writes the local file at
 * once and the cloud copy later, so the cloud case has to run the event loop, and then wait for
 * the thread pool when it fetches the photo back. The last two cases cover cropping to a size and
 * the limit on the size at which a photo is read.
 */
#include "AppPaths.h"
#include "ImageLocalManager.h"
#include "LogCapture.h"
#include "SettingManager.h"
#include "UbiquityContainer.h"
#include "iCloudSynchronizer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {
// One flat colour, so that a single pixel tells which photo was read back, even after JPEG
// compression.
QImage photo(QColor color, QSize size = QSize(64, 48))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}
} // namespace

// Spaces and tabs are dropped, the no-break and ideographic ones too, while slashes, backslashes,
// NUL and line breaks become underscores. A key with nothing left after that gets an empty name,
// not a bare ".jpg".
TEST(ImageLocalManagerTest, KeysBecomeSafeFileNames)
{
    const struct
    {
        QString key;
        QString file; // empty: names no photo
    } cases[] = {
        {"Site A_20240101", "SiteA_20240101.jpg"},
        {"Site\tA _2024 01 01", "SiteA_20240101.jpg"},
        {QStringLiteral("a\u00A0b\u3000c"), "abc.jpg"},
        {"../../etc/passwd", ".._.._etc_passwd.jpg"},
        {"a/b\\c", "a_b_c.jpg"},
        {QStringLiteral("nul\u0000x"), "nul_x.jpg"},
        {"line\nbreak", "line_break.jpg"},
        {"", ""},
        {" \t ", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ImageLocalManager::photoFileName(c.key), c.file) << c.key.toStdString();
        const QString path = AppPaths::documentsFile(c.file);
        if (!c.file.isEmpty()) {
            EXPECT_TRUE(path.startsWith(AppPaths::documents() + "/")) << c.key.toStdString();
        }
    }
}

TEST(ImageLocalManagerTest, SaveReadAndReplace)
{
    QTemporaryDir cloud;
    iCloudSynchronizer::synchronizer().setContainer(std::make_shared<UbiquityContainer>(cloud.path()));
    EXPECT_TRUE(ImageLocalManager::GetImageFromLocal("never saved").isNull());
    EXPECT_FALSE(ImageLocalManager::LocalHaveImage("never saved"));

    // The spellings used to save, find and read differ only in white space, so all of them lead to
    // MyProject_1.jpg.
    ASSERT_TRUE(ImageLocalManager::SaveImageToLocal(photo(Qt::red), "My Project_1"));
    EXPECT_TRUE(QFile::exists(AppPaths::documents() + "/MyProject_1.jpg"));
    EXPECT_TRUE(ImageLocalManager::LocalHaveImage("My\tProject_1"));
    const QImage back = ImageLocalManager::GetImageFromLocal("MyProject _1");
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), QSize(64, 48)); // stored unscaled
    // JPEG is lossy, so the channel is compared with a threshold and not with 255.
    EXPECT_GT(qRed(back.pixel(32, 24)), 150);

    // A second save under the same name replaces the first photo; red would have almost no blue in
    // it.
    ASSERT_TRUE(ImageLocalManager::SaveImageToLocal(photo(Qt::blue), "MyProject_1"));
    EXPECT_GT(qBlue(ImageLocalManager::GetImageFromLocal("MyProject_1").pixel(32, 24)), 150);

    LogCapture log;
    EXPECT_FALSE(ImageLocalManager::SaveImageToLocal(photo(Qt::red), "  "));
    EXPECT_FALSE(ImageLocalManager::SaveImageToLocal(QImage(), "x"));
    EXPECT_TRUE(ImageLocalManager::GetImageFromLocal(" ").isNull());
    QDir docs(AppPaths::documents());
    EXPECT_FALSE(docs.exists(".jpg"));
}

TEST(ImageLocalManagerTest, SavedPhotoIsOfferedToTheCloudEvenWithTheSwitchOff)
{
    QTemporaryDir cloud;
    iCloudSynchronizer::synchronizer().setContainer(std::make_shared<UbiquityContainer>(cloud.path()));
    SettingManager::setiCloud(false);
    ASSERT_TRUE(ImageLocalManager::SaveImageToLocal(photo(Qt::green), "p1"));
    EXPECT_FALSE(QFile::exists(cloud.filePath("p1.jpg"))); // not before 2 s
    QDeadlineTimer deadline(5000);
    // Timers and queued calls of this thread fire only while events are processed. The loop ends
    // when the file appears, or after 5 s.
    while (!QFile::exists(cloud.filePath("p1.jpg")) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(QFile::exists(cloud.filePath("p1.jpg")));
    EXPECT_TRUE(ImageLocalManager::iCloudHaveImage("p1"));
    EXPECT_FALSE(ImageLocalManager::iCloudHaveImage("p2"));

    // A photo missing locally comes back from the cloud.
    QFile::remove(AppPaths::documents() + "/p1.jpg");
    ImageLocalManager::getImageFromiCloud("p1");
    // The fetch works on the global thread pool, so the local file can be relied on only after
    // this wait.
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_FALSE(ImageLocalManager::GetImageFromLocal("p1").isNull());
}

TEST(ImageLocalManagerTest, ScalImageFillsAndCentres)
{
    // 200x100: left quarter red, middle half green, right quarter blue.
    QImage image(200, 100, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, 50, 100, Qt::red);
    p.fillRect(50, 0, 100, 100, Qt::green);
    p.fillRect(150, 0, 50, 100, Qt::blue);
    p.end();
    // To fill 100x100 the larger ratio counts, max(100/200, 100/100) = 1, so nothing is scaled and
    // 50 columns go from each side. Columns 50 to 149 remain, all green; squeezing the whole width
    // in would put red at x = 2.
    const QImage square = ImageLocalManager::scalImage(image, QSize(100, 100));
    ASSERT_EQ(square.size(), QSize(100, 100));
    EXPECT_EQ(QColor(square.pixel(2, 50)), QColor(Qt::green));
    EXPECT_EQ(QColor(square.pixel(97, 50)), QColor(Qt::green));

    // 100x200 into 100x100: vertical crop keeps the middle.
    const QImage tall = ImageLocalManager::scalImage(image.transformed(QTransform().rotate(90)), QSize(100, 100));
    // Row 2 of the result is row 52 of the rotated image, inside the green half.
    EXPECT_EQ(QColor(tall.pixel(50, 2)), QColor(Qt::green));
    // Same size: unchanged.
    EXPECT_EQ(ImageLocalManager::scalImage(image, image.size()).pixel(10, 10), image.pixel(10, 10));
    LogCapture log;
    EXPECT_TRUE(ImageLocalManager::scalImage(QImage(), QSize(10, 10)).isNull());
}

// A stored photo is read at the kept size: a 48 MP photo from the cloud folder, which Qt
// refuses at full size, comes at 4096 pixels on its long side with its aspect; a smaller one
// comes whole.
TEST(ImageLocalManagerTest, LargeStoredPhotosAreReadAtTheKeptSize)
{
    struct Case
    {
        const char *key;
        QSize stored;
        QSize read;
    };
    // The long side sets the factor: 4096/8000 = 0.512 takes 6000 to 3072, and 4096/9000 takes
    // 3000 to 1365.3, read as 1365. With 4032 on its long side the third photo is below the limit
    // and keeps its size.
    const Case cases[] = {
        {"Big_1", QSize(8000, 6000), QSize(4096, 3072)},
        {"Tall_1", QSize(3000, 9000), QSize(1365, 4096)},
        {"Phone_1", QSize(4032, 3024), QSize(4032, 3024)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        {
            // The inner scope frees this image before the photo is read back; the largest takes
            // 8000 x 6000 x 4 = 192 million bytes.
            QImage image(c.stored, QImage::Format_RGB32);
            image.fill(QColor(30, 120, 200));
            // Written as the cloud folder hands it over: a plain JPEG at the photo's name.
            ASSERT_TRUE(image.save(AppPaths::documentsFile(ImageLocalManager::photoFileName(c.key)), "JPEG", 50));
        }
        const QImage back = ImageLocalManager::GetImageFromLocal(c.key);
        ASSERT_FALSE(back.isNull());
        EXPECT_EQ(back.size(), c.read);
        EXPECT_GT(qBlue(back.pixel(back.width() / 2, back.height() / 2)), 150);
    }
    // The fault this mends: at full size Qt's allocation limit gives no picture.
    EXPECT_TRUE(QImage(AppPaths::documentsFile(ImageLocalManager::photoFileName("Big_1"))).isNull());
}
