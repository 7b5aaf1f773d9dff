// The photo choice of the project screens: a picked file that gives no picture, or an
// incomplete one, is told in an alert naming it, in the user's language, and nothing is picked.
#include "Alert.h"
#include "AlertText.h"
#include "I18NDriver.h"
#include "ImagePicker.h"
#include "PhotoChoice.h"
#include "WidgetTestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Stands in for the user's file choice: a test sets the path in file, and ImagePicker receives it
// through the hook.
class PhotoChoiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
        // Forced off so that the result does not depend on the machine having a camera; TearDown
        // lifts the override with nullopt.
        ImagePicker::setCameraAvailable(false);
        // The path is read when the hook runs, not when it is installed, so assigning file before
        // each choice is enough.
        ImagePicker::setFileHook([this](ImagePicker::Source) { return std::optional<QString>(file); });
    }
    void TearDown() override
    {
        // The hook captures this fixture and must not outlive it.
        ImagePicker::setFileHook({});
        ImagePicker::setCameraAvailable(std::nullopt);
        // The last case leaves Chinese active, and a failed assertion can end the test in either
        // language.
        I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
    }

    QTemporaryDir dir;
    QString file;
    AlertRecorder recorder;
    // Declared after recorder because members are initialised in order; clearing this list clears
    // the recorder's own.
    QList<Alert::Request> &alerts = recorder.requests;
};

TEST_F(PhotoChoiceTest, AFileThatGivesNoPictureIsToldAndNothingIsPicked)
{
    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(Qt::blue);
    ASSERT_TRUE(photo.save(dir.filePath(QStringLiteral("photo.jpg"))));
    // Plain text under a .jpg name, so only the content can give it away.
    QFile text(dir.filePath(QStringLiteral("notes.jpg")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    // A photo cut short: it decodes, its missing rows grey.
    QImage detailed(160, 120, QImage::Format_RGB32);
    // Varied pixels compress poorly, which puts the halfway cut inside the image data; a flat
    // colour would leave a file made mostly of headers.
    for (int y = 0; y < detailed.height(); ++y)
        for (int x = 0; x < detailed.width(); ++x)
            detailed.setPixel(x, y, qRgb((x * 7 + y) & 0xFF, (x ^ y) & 0xFF, (y * 5) & 0xFF));
    QByteArray whole;
    {
        QBuffer buffer(&whole);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && detailed.save(&buffer, "JPEG", 90));
    }
    QFile cut(dir.filePath(QStringLiteral("cut-short.jpg")));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // The headers at the front survive, so the size is still known, but the later rows and the end
    // marker are lost.
    cut.write(whole.left(whole.size() / 2));
    cut.close();

    struct Case
    {
        const char *what;
        const char *language;
        const char *file;
        QString message; // empty: picked, no alert
    };
    const Case cases[] = {
        {"a photo", "en", "photo.jpg", QString()},
        {"a text file named .jpg", "en", "notes.jpg", QStringLiteral("notes.jpg is not a picture. Choose a photo file (JPEG, PNG…).")},
        {"a file that is gone", "en", "gone.jpg",
         QStringLiteral("The picture gone.jpg cannot be read. Check that the file is complete and that you may open it.")},
        {"in Chinese", "zh-Hans", "notes.jpg", QStringLiteral("notes.jpg 不是图片。请选择照片文件（JPEG、PNG等）。")},
        {"a photo cut short", "en", "cut-short.jpg",
         QStringLiteral("The picture cut-short.jpg is incomplete: the file ends before the picture does, so it was not "
                        "taken. Choose a complete copy of the photo.")},
        {"a photo cut short, in Chinese", "zh-Hans", "cut-short.jpg",
         QStringLiteral("图片 cut-short.jpg 不完整：文件在图片结束之前就结束了，因此未采用。请选择该照片的完整文件。")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(c.language));
        // Emptied for each case, so the count below covers this choice alone.
        alerts.clear();
        file = dir.filePath(QString::fromLatin1(c.file));
        QWidget screen;
        QList<QImage> picked;
        // The results are checked as soon as this returns, so the test relies on the callback or
        // the alert having come by then.
        PhotoChoice::choose(&screen, 1, [&](const QImage &image) { picked << image; });
        if (c.message.isEmpty()) {
            // Fatal because picked[0] needs an element; a failure also ends the remaining cases.
            ASSERT_EQ(picked.size(), 1);
            // Only the size, 64 by 48, is compared, since JPEG is lossy and pixels may differ.
            EXPECT_EQ(picked[0].size(), photo.size());
            EXPECT_TRUE(alerts.empty());
        } else {
            EXPECT_TRUE(picked.isEmpty());
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(AlertText::plain(alerts[0].message), c.message);
            // The raw message must hold the name as AlertText::path marks it, which the plain text
            // compared above does not show.
            EXPECT_TRUE(alerts[0].message.contains(AlertText::path(QString::fromLatin1(c.file))));
            EXPECT_EQ(alerts[0].title, I18NDriver::defaultDriver().getString(QStringLiteral("Warning_Title")));
        }
    }
}

} // namespace
