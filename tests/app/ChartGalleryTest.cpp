// Developer → Chart gallery: fed by the store, or a generated series when it is empty.
#include "StoreTestAccess.h"
#include "EventWait.h"
#include "StoreService.h"
#include "AppFixture.h"

#include "ChartGalleryViewController.h"
#include "DragCurveView.h"
#include "MultLineStatisView.h"
#include "MultiScrollView.h"
#include "MutiLineView.h"
#include "StatisticsPointCircle.h"
#include "StoreWorkerLatch.h"
#include "ZOVADBManager.h"
#include "ZOVAStatisticsView.h"

#include <QLabel>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Both tests open the gallery through launch() and showChartGallery(). What the store holds by
// then decides whether the samples are generated or read from recordings.
class ChartGalleryTest : public AppFixture
{
protected:
    // Does nothing unless ZOVA_TEST_ARTIFACTS names a directory, so ordinary runs write no
    // pictures. The directory must exist already, as saving a pixmap does not create it.
    static void saveShot(QWidget *w, const QString &name)
    {
        QString dir = qEnvironmentVariable("ZOVA_TEST_ARTIFACTS");
        if (dir.isEmpty())
            return;
        w->grab().save(dir + QLatin1Char('/') + name);
    }
};

// Builds n readings whose values climb from base to base + 4 and start over: with base 2 they run
// 2, 3, 4, 5, 6, 2 and so on. From five readings up, the lowest is therefore base and the highest
// base + 4, which the range checks below rely on.
std::vector<ZOVAHistoryDetailModel> stored(int n, float base)
{
    std::vector<ZOVAHistoryDetailModel> out;
    for (int i = 0; i < n; ++i) {
        ZOVAHistoryDetailModel m;
        m.value = base + float(i % 5);
        m.recordNumble = i * 100;
        m.valueExtra = QString::asprintf("%.4f", double(m.value));
        m.valueName = QStringLiteral("Rec_%1").arg(i + 1);
        m.valueUnit = QStringLiteral("V");
        out.push_back(m);
    }
    return out;
}

} // namespace

TEST_F(ChartGalleryTest, EmptyStoreShowsAGeneratedSeriesOnEveryPage)
{
    launch();
    QPointer<ChartGalleryViewController> gallery = app->showChartGallery();
    ASSERT_TRUE(gallery);
    EXPECT_EQ(app->showChartGallery(), gallery.data());  // opened once
    // The samples arrive after the gallery has opened, even for an empty store, and the chart
    // views are null until then.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gallery->isReady(); }, kEventWaitMs));
    EXPECT_TRUE(gallery->samples().generated);
    EXPECT_EQ(gallery->samples().lines.series.size(), 2u);
    ASSERT_TRUE(gallery->dragCurveView());
    ASSERT_TRUE(gallery->statisticsView());
    ASSERT_TRUE(gallery->multiLineView());

    for (int page = 0; page < ChartGalleryViewController::PageCount; ++page) {
        gallery->showPage(page);
        // Lets the page change take effect before the picture is taken.
        QCoreApplication::processEvents();
        EXPECT_EQ(gallery->currentPage(), page);
        saveShot(gallery, QStringLiteral("chart-gallery-%1.png").arg(page));
    }
    // The markers page reports a press.
    const auto markers = gallery->page(ChartGalleryViewController::MarkerPage)->findChildren<StatisticsPointCircle *>();
    // Must stop the test on a mismatch, since markers[2] is read next.
    ASSERT_EQ(markers.size(), 5);
    QTest::mousePress(markers[2], Qt::LeftButton, {}, QPoint(9, 9));
    EXPECT_TRUE(gallery->markerStatus()->text().contains(QStringLiteral("Marker 2")));
    // The multi-line chart has markers on the readings in sight.
    EXPECT_FALSE(gallery->multiLineView()->multiScrollView()->staticsLineView()->markers().isEmpty());
}

TEST_F(ChartGalleryTest, NewestRecordingsFeedTheCharts)
{
    // The store is filled before launch(), so the tables have to be made here first.
    ZOVADBManager &db = StoreTestAccess::writer();
    ASSERT_TRUE(db.createAllTableNeeded());
    for (int r = 0; r < 7; ++r) {
        ZOVAHistoryModel h;
        h.recordName = QStringLiteral("Run %1").arg(r);
        h.recordType = QStringLiteral("V");
        // All seven share one date, so only the order of insertion tells which are newest.
        h.recordDate = QStringLiteral("2015-03-07 14:05:09");
        // Run r gets 12 + r readings from base r, so length and values both identify a run: Run 6
        // has 18 readings from 6 to 10.
        ASSERT_GT(db.addHistoryWithDetails(h, stored(12 + r, float(r))), 0);
    }
    launch();
    ChartGalleryViewController *gallery = nullptr;
    {
        // With the store's worker busy (a long export) the gallery opens at once and waits
        // for its samples.
        StoreWorkerLatch busy;
        gallery = app->showChartGallery();
        ASSERT_TRUE(gallery);
        // Gives samples that came too early the chance to show up before the checks that there are
        // none.
        QCoreApplication::processEvents();
        EXPECT_FALSE(gallery->isReady());
        EXPECT_EQ(gallery->dragCurveView(), nullptr);
    }
    // Waits outside the block, because the latch has to be gone before the worker can deliver the
    // samples.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gallery->isReady(); }, kEventWaitMs));
    const ChartGallerySamples &s = gallery->samples();
    EXPECT_FALSE(s.generated);
    ASSERT_EQ(s.lines.series.size(), 5u);  // the five newest
    EXPECT_EQ(s.titles.first(), QStringLiteral("Run 6"));
    EXPECT_EQ(s.lines.series.front().size(), 18u);
    EXPECT_EQ(s.colors.size(), 5);
    // The range spans the five runs shown, 2 to 6: the top is 6 + 4 = 10 and the bottom is Run 2's
    // base. A minimum of 0 would mean that the two oldest runs were counted too.
    EXPECT_FLOAT_EQ(float(s.max), 10.0f);
    EXPECT_FLOAT_EQ(float(s.min), 2.0f);
    EXPECT_EQ(gallery->dragCurveView()->lineTables().size(), 0u);  // nothing drawn yet
    // Called directly, so the check does not depend on a paint event.
    gallery->dragCurveView()->calculateTheData();
    EXPECT_EQ(gallery->dragCurveView()->lineTables().size(), 5u);
}
