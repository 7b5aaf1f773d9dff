// The drag curve view offscreen: taps and its pop-up with timers fired by hand, drag,
// Ctrl+wheel pinch, and what a render shows.
#include "ChartTestSupport.h"

#include "DragCurveView.h"
#include "SettingManager.h"
#include "ZOVAPopView.h"

#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace charttest;

namespace {

class DragCurveViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QList<ZOVAHistoryModel> recordings(2);
        recordings[0].historyDetailArray = readings({0.2f, 0.4f, 0.6f, 0.3f});
        recordings[1].historyDetailArray = readings({0.5f, 0.25f, 0.45f});
        view = std::make_unique<DragCurveView>(QRect(0, 0, 320, 230), MultiLineSeries::fromRecordings(recordings),
                                               QStringList{"255 0 0", "0 0 255"}, 0);
        view->show();
        view->calculateTheData();
    }
    QPointF pointOf(int line, int index) const { return view->lineTables().at(size_t(line)).at(size_t(index)).pos; }
    QPoint at(QPointF p) const { return p.toPoint(); }

    std::unique_ptr<DragCurveView> view;
};

void ctrlWheel(QWidget *w, int delta)
{
    QWheelEvent e(QPointF(100, 100), w->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &e);
}

} // namespace

TEST_F(DragCurveViewTest, TapShowsTogglesAndHidesThePopup)
{
    // Fully zoomed in: one reading per column, so each tap square holds one point.
    view->geometry().scale = 20;
    view->calculateTheData();
    ASSERT_EQ(view->lineTables().size(), 2u);
    ASSERT_EQ(view->lineTables()[1].size(), 3u);
    const QPointF p = pointOf(1, 1);
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, at(p));
    ZOVAPopView *pop = view->popView();
    ASSERT_TRUE(pop);
    EXPECT_TRUE(pop->isVisible());  // the first tap shows it
    EXPECT_EQ(pop->nameLabel()->text(), QStringLiteral("Rec_2"));
    EXPECT_EQ(pop->valueLabel()->text(), QStringLiteral("0.250000 V"));
    EXPECT_EQ(SettingManager::loadSetData(QStringLiteral("LAST_POINT")), QStringLiteral("200001"));
    EXPECT_EQ(pop->frame().topLeft(), QPoint(int(at(p).x() - 82 / 3.0), at(p).y() - 59));

    QTest::mouseClick(view.get(), Qt::LeftButton, {}, at(p));
    EXPECT_FALSE(pop->isVisible());  // second tap on the same point
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, at(p));
    EXPECT_TRUE(pop->isVisible());

    // Hidden 3 s after the tap, and by its own 5 s close; the next tap brings it back.
    QMetaObject::invokeMethod(view->hideTimer(), "timeout");
    EXPECT_FALSE(pop->isVisible());
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, at(p));
    EXPECT_TRUE(pop->isVisible());
    QMetaObject::invokeMethod(pop->autoCloseTimer(), "timeout");
    EXPECT_FALSE(pop->isVisible());
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, at(p));
    EXPECT_TRUE(pop->isVisible());

    // A tap away from every point changes nothing.
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(300, 10));
    EXPECT_TRUE(pop->isVisible());
    EXPECT_EQ(SettingManager::loadSetData(QStringLiteral("LAST_POINT")), QStringLiteral("200001"));
}

TEST_F(DragCurveViewTest, DragMovesTheOriginAndIsNoTap)
{
    const QPointF origin = view->geometry().zeroPoing;
    const QPointF p = pointOf(0, 2);
    QTest::mousePress(view.get(), Qt::LeftButton, {}, at(p));
    QTest::mouseMove(view.get(), at(p) + QPoint(30, 40));
    QTest::mouseMove(view.get(), at(p) + QPoint(50, 40));
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, at(p) + QPoint(50, 40));
    // The first 10 points of travel only recognise the drag, as a touch screen does.
    EXPECT_EQ(view->geometry().zeroPoing, origin + QPointF(50, 40));
    EXPECT_EQ(view->popView(), nullptr);

    // A small wobble is still a tap.
    view->geometry().zeroPoing = origin;
    view->geometry().scale = 20;
    view->calculateTheData();
    const QPointF q = pointOf(0, 2);
    QTest::mousePress(view.get(), Qt::LeftButton, {}, at(q));
    QTest::mouseMove(view.get(), at(q) + QPoint(3, 2));
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, at(q) + QPoint(3, 2));
    ASSERT_TRUE(view->popView());
    EXPECT_EQ(view->popView()->nameLabel()->text(), QStringLiteral("Rec_3"));
}

TEST_F(DragCurveViewTest, CtrlWheelPinchesWithinTheZoomRange)
{
    EXPECT_EQ(view->geometry().scale, 10);
    ctrlWheel(view.get(), 120);
    EXPECT_DOUBLE_EQ(view->geometry().scale, 12.5);
    for (int i = 0; i < 10; ++i)
        ctrlWheel(view.get(), 120);
    EXPECT_EQ(view->geometry().scale, 20);
    for (int i = 0; i < 30; ++i)
        ctrlWheel(view.get(), -120);
    EXPECT_EQ(view->geometry().scale, 1);
}

TEST(DragCurveView, PinchWithoutFirstLinePointsAndOtherModesDoNothing)
{
    QList<ZOVAHistoryModel> recordings(2);
    recordings[0].historyDetailArray = std::vector<ZOVAHistoryDetailModel>{};
    recordings[1].historyDetailArray = readings({1, 2});
    DragCurveView view(QRect(0, 0, 320, 230), MultiLineSeries::fromRecordings(recordings), {}, 0);
    view.show();
    view.handlePinchFrom(Qt::GestureStarted, 1.0);
    view.handlePinchFrom(Qt::GestureUpdated, 1.5);
    EXPECT_EQ(view.geometry().scale, 10);

    DragCurveView other(QRect(0, 0, 320, 230), MultiLineSeries::fromRecordings(recordings), {}, 7);
    other.show();
    other.calculateTheData();
    EXPECT_TRUE(other.lineTables().empty());
    EXPECT_FALSE(other.geometry().hasValues);
    EXPECT_FALSE(other.grab().isNull());
}

TEST_F(DragCurveViewTest, RenderShowsGridCurvesAndLabels)
{
    view->geometry().scale = 20;
    view->calculateTheData();
    QWidget page;
    page.resize(320, 230);
    page.setAutoFillBackground(true);
    page.setPalette(QPalette(QColor(250, 250, 250)));
    view->setParent(&page);
    view->move(0, 0);
    const QImage img = page.grab().toImage();
    saveArtifact(img, QStringLiteral("drag-curve-view.png"));
    const QPointF p = pointOf(0, 1);
    EXPECT_LE(colourDistance(img.pixel(at(p)), QColor(255, 0, 0)), 40);   // a red dot
    const QPointF q = pointOf(1, 0);
    EXPECT_LE(colourDistance(img.pixel(at(q)), QColor(0, 0, 255)), 40);   // a blue dot
    // Nothing of a curve in the left label band.
    for (int y = 0; y < 200; ++y)
        EXPECT_GT(colourDistance(img.pixel(10, y), QColor(255, 0, 0)), 60) << y;
    view->setParent(nullptr);  // the fixture owns it
}
