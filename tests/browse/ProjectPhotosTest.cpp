#include "BrowseTestSupport.h"

#include "ImageLocalManager.h"
#include "LiveSupport.h"
#include "ProjectPhotos.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {
struct ProjectPhotosTest : ::testing::Test
{
    void SetUp() override { TaskRunner::setCurrent(&held); }
    void TearDown() override { TaskRunner::setCurrent(nullptr); }

    static bool isPlaceholder(const QPixmap &p)
    {
        return p.toImage() == LiveSupport::image(QStringLiteral("Engineer_Bg1_none")).toImage();
    }

    HeldRunner held;
    ProjectPhotos photos;
};
} // namespace

// Photos are read on the store's worker: the placeholder shows until then, the photos that
// come together are told once, and neither a photo nor its absence is read twice, so a refill
// after an arrival starts no new reads.
TEST_F(ProjectPhotosTest, ReadOnTheWorkerToldOnceAndNeverReadTwice)
{
    for (const char *key : {"A_1", "B_1"}) {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(ImageLocalManager::SaveImageToLocal(image, QString::fromLatin1(key)));
    }
    QSignalSpy arrived(&photos, &ProjectPhotos::photoArrived);
    const QString fallback = QStringLiteral("Engineer_Bg1_none");
    for (const char *key : {"A_1", "B_1", "None_1", "A_1"})
        EXPECT_TRUE(isPlaceholder(photos.photo(QString::fromLatin1(key), fallback))) << key;
    EXPECT_TRUE(isPlaceholder(photos.photo(std::nullopt, fallback)));
    EXPECT_EQ(held.queue.size(), 3u);   // one read per key

    held.flush();
    EXPECT_EQ(arrived.count(), 0);   // told later, not from inside a row's filling
    QCoreApplication::processEvents();
    ASSERT_EQ(arrived.count(), 1);
    EXPECT_EQ(arrived.at(0).at(0).value<QSet<QString>>(), (QSet<QString>{"A_1", "B_1"}));

    // The refill the signal asks for.
    EXPECT_EQ(photos.photo(QStringLiteral("A_1"), fallback).size(), QSize(40, 30));
    EXPECT_EQ(photos.photo(QStringLiteral("B_1"), fallback).size(), QSize(40, 30));
    EXPECT_TRUE(isPlaceholder(photos.photo(QStringLiteral("None_1"), fallback)));
    EXPECT_TRUE(held.queue.empty());
}
