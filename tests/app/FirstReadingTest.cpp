// The first reading after the window: shown as soon as its frame is read, with no poll,
// timer or gate of a second between the link and the panel.
#include "AppFixture.h"

#include "FitLabel.h"
#include "MainViewController.h"
#include "ZOVAMainGraphView.h"
#include "ZOVAMainView.h"

#include <QMainWindow>
#include <QTest>
#include <QTimer>

namespace {
class FirstReadingTest : public AppFixture, public ::testing::WithParamInterface<int>
{
};
} // namespace

TEST_P(FirstReadingTest, IsShownBeforeAnySecondHasPassedSinceTheWindow)
{
    if (!MeterSimProcess::available())
        GTEST_SKIP() << "meter-sim was not built";
    MeterSimProcess meter;
    ASSERT_TRUE(plugMeter(meter, 7370, QStringLiteral("VK-7370"), GetParam()));
    PostedNotes notes;
    launch();
    ASSERT_TRUE(app->window()->isVisible());
    // Nothing is read before the event loop runs: every reading comes after the window.
    ASSERT_TRUE(notes.readings.isEmpty());
    auto *live = qobject_cast<MainViewController *>(app->viewController());
    ASSERT_NE(live, nullptr);
    const FitLabel *digits = live->mainView->mainGraphicView->digitsLabel;

    // Armed as the window is up: any wait of a second (a poll, a clock tick, a retry) between
    // the meter's next frame, due within half a second, and the panel would let it fire first.
    QTimer second;
    second.setSingleShot(true);
    second.start(1000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notes.readings.isEmpty() || !second.isActive(); }, 5000));
    ASSERT_FALSE(notes.readings.isEmpty()) << "no frame was read within a second of the window";
    EXPECT_TRUE(second.isActive());
    // The reading reached the panel in the same turn of the event loop it was read in.
    EXPECT_EQ(digits->text(), notes.readings.last().dataValue.value_or(QString()));
    EXPECT_FALSE(digits->text().isEmpty());
    EXPECT_TRUE(digits->isVisible());
}

// Frames a second, as the slowest and a fast meter send them.
INSTANTIATE_TEST_SUITE_P(Rates, FirstReadingTest, ::testing::Values(2, 10));
