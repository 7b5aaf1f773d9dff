// The photo picker: no camera means nothing shown; a cancelled pick calls nobody; the
// album offers the image types Qt can read.
#include "ImagePicker.h"

#include <QFileDialog>
#include <QWidget>

#include <gtest/gtest.h>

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
