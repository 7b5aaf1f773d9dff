// The photo picker: no camera means nothing shown; a cancelled pick calls nobody; the
// album offers the image types Qt can read; picked files come at the kept size or are
// refused with a reason.
#include "ImagePicker.h"
#include "WithoutFileOverride.h"

#include <QFile>
#include <QFileDialog>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <iostream>

TEST(ImagePickerTest, SourcesCancelAndTheNoCameraCase)
{
    struct Case
    {
        const char *what;
        ImagePicker::Source source;
        bool camera;
        std::optional<QImage> answer;
        bool shown;
        int completions;
    };
    QImage photo(8, 6, QImage::Format_RGB32);
    photo.fill(Qt::green);
    const Case cases[] = {
        {"no camera", ImagePicker::Source::Camera, false, photo, false, 0},
        {"camera", ImagePicker::Source::Camera, true, photo, true, 1},
        {"album without camera", ImagePicker::Source::PhotoLibrary, false, photo, true, 1},
        {"cancelled", ImagePicker::Source::PhotoLibrary, true, std::nullopt, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int asked = 0;
        ImagePicker::setCameraAvailable(c.camera);
        ImagePicker::setHook([&](ImagePicker::Source) {
            ++asked;
            return c.answer;
        });
        int completions = 0;
        QImage got;
        QWidget parent;
        EXPECT_EQ(ImagePicker::pick(&parent, c.source, [&](const QImage &image) {
                      ++completions;
                      got = image;
                  }),
                  c.shown);
        EXPECT_EQ(asked, c.shown ? 1 : 0);
        EXPECT_EQ(completions, c.completions);
        if (c.completions) {
            EXPECT_EQ(got, photo);   // as picked, no crop
        }
        EXPECT_TRUE(parent.findChildren<QFileDialog *>().isEmpty());
    }
    ImagePicker::setHook({});
    ImagePicker::setCameraAvailable(std::nullopt);
    EXPECT_TRUE(ImagePicker::isSourceTypeAvailable(ImagePicker::Source::PhotoLibrary));
    const QString filter = ImagePicker::albumFilter();
    EXPECT_TRUE(filter.contains("*.png"));
    EXPECT_TRUE(filter.contains("*.jpg"));
}

namespace {

// Files the album may hand over, made once for the cases below.
struct PickedFiles
{
    QTemporaryDir dir;
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }

    PickedFiles()
    {
        // A 48 MP phone photo: one solid colour, so that saving it stays quick.
        QImage big(8000, 6000, QImage::Format_RGB32);
        big.fill(QColor(30, 120, 200));
        big.save(path("big.jpg"), "JPEG", 50);
        big = QImage();
        QImage small(640, 480, QImage::Format_RGB32);
        small.fill(Qt::darkGreen);
        small.save(path("small.jpg"), "JPEG");
        QImage tall(300, 9000, QImage::Format_Grayscale8);
        tall.fill(128);
        tall.save(path("tall.png"), "PNG");
        QFile text(path("notes.jpg"));
        if (text.open(QIODevice::WriteOnly))
            text.write("These are notes, not a picture.\n");
        text.close();
        QFile whole(path("small.jpg"));
        QFile cut(path("cut.jpg"));
        if (whole.open(QIODevice::ReadOnly) && cut.open(QIODevice::WriteOnly))
            cut.write(whole.read(300)); // the header and little else
        cut.close();
        // A photo with detail throughout, whole (also written progressively) and cut short
        // half-way through its picture data.
        QImage detailed(320, 240, QImage::Format_RGB32);
        for (int y = 0; y < detailed.height(); ++y)
            for (int x = 0; x < detailed.width(); ++x)
                detailed.setPixel(x, y, qRgb((x * 7 + y) & 0xFF, (x ^ y) & 0xFF, (y * 5) & 0xFF));
        detailed.save(path("detailed.jpg"), "JPEG", 90);
        QImageWriter progressive(path("progressive.jpg"), "jpeg");
        progressive.setProgressiveScanWrite(true);
        progressive.write(detailed);
        QFile detailedFile(path("detailed.jpg"));
        QFile half(path("half.jpg"));
        if (detailedFile.open(QIODevice::ReadOnly) && half.open(QIODevice::WriteOnly))
            half.write(detailedFile.readAll().chopped(int(detailedFile.size() / 2)));
        half.close();
        QFile::copy(path("small.jpg"), path("locked.jpg"));
        QFile::setPermissions(path("locked.jpg"), QFileDevice::Permissions());
    }
};

} // namespace

// A picked file is decoded at the size the app keeps, so a 48 MP photo that Qt refuses at
// full size still comes; a file that is no picture, cannot be read or is cut short is
// refused, and said so through the refusal callback, never by silence.
TEST(ImagePickerTest, PickedFilesComeAtTheKeptSizeOrAreRefused)
{
    const PickedFiles files;
    ASSERT_TRUE(files.dir.isValid());
    // The fault the kept size mends: at full size Qt's allocation limit refuses the photo.
    EXPECT_TRUE(QImage(files.path("big.jpg")).isNull());
    // The fault the incomplete refusal mends: a photo cut short decodes, its bottom grey.
    EXPECT_FALSE(QImage(files.path("half.jpg")).isNull());

    using R = ImagePicker::Refusal;
    struct Case
    {
        const char *file;
        QSize size;
        std::optional<R> refusal;
    };
    const Case cases[] = {
        {"big.jpg", QSize(4096, 3072), std::nullopt},
        {"small.jpg", QSize(640, 480), std::nullopt}, // within the bound: as it is
        {"tall.png", QSize(136, 4096), std::nullopt},
        {"detailed.jpg", QSize(320, 240), std::nullopt},
        {"progressive.jpg", QSize(320, 240), std::nullopt},
        {"half.jpg", QSize(), R::Incomplete},
        {"notes.jpg", QSize(), R::NotAPicture},
        {"cut.jpg", QSize(), R::Unreadable},
        {"missing.jpg", QSize(), R::Unreadable},
        {"locked.jpg", QSize(), R::Unreadable},
    };
    ImagePicker::setCameraAvailable(false);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        std::optional<WithoutFileOverride> restricted;
        if (QByteArray(c.file) == "locked.jpg") {
            restricted.emplace();
            if (!restricted->ok()) {
                std::cout << "[  SKIPPED ] locked.jpg: running as root and cannot drop CAP_DAC_OVERRIDE" << std::endl;
                continue;
            }
        }
        const QString path = files.path(c.file);
        ImagePicker::setFileHook([&](ImagePicker::Source) { return std::optional<QString>(path); });
        QList<QImage> completed;
        QList<std::pair<R, QString>> refused;
        QWidget parent;
        EXPECT_TRUE(ImagePicker::pick(
            &parent, ImagePicker::Source::PhotoLibrary, [&](const QImage &image) { completed << image; },
            [&](R refusal, const QString &p) { refused << std::make_pair(refusal, p); }));
        if (c.refusal) {
            EXPECT_TRUE(completed.isEmpty());
            ASSERT_EQ(refused.size(), 1);
            EXPECT_EQ(refused[0].first, *c.refusal);
            EXPECT_EQ(refused[0].second, path);
        } else {
            EXPECT_TRUE(refused.isEmpty());
            ASSERT_EQ(completed.size(), 1);
            EXPECT_EQ(completed[0].size(), c.size);
        }
    }
    ImagePicker::setFileHook({});
    ImagePicker::setCameraAvailable(std::nullopt);
}
