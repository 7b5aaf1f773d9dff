// The first reading of each meter family reaches the panel in the very turn it is read: no
// poll, timer or gate of a second (the panel clock's first tick included) stands between the
// link and the digits. How fast, from the bytes on the line to the digits painted, is the
// MeterToPanel benchmark's matter (zova-bench --benchmark_filter=MeterToPanel).
#include "AppFixture.h"
#include "EventWait.h"

#include "FitLabel.h"
#include "MainViewController.h"
#include "NotificationNames.h"
#include "ZOVAMainGraphView.h"
#include "ZOVAMainView.h"

#include <QLabel>
#include <QMainWindow>
#include <QTest>

#include <ostream>

namespace {

struct Family
{
    int model;
    const char *name;
};

void PrintTo(const Family &family, std::ostream *os)
{
    *os << family.name;
}

class FirstReadingTest : public AppFixture, public ::testing::WithParamInterface<Family>
{
};

// What the panel held when the first reading was told, seen right after the live screen took it.
struct AtFirstReading
{
    bool seen = false;
    QString reading;
    QString digits;
    bool clockTicked = false; // the panel clock had set its time by then
};

} // namespace

TEST_P(FirstReadingTest, IsOnThePanelAsSoonAsItIsRead)
{
    if (!MeterSimProcess::available())
        GTEST_SKIP() << "meter-sim was not built";
    MeterSimProcess meter;
    ASSERT_TRUE(plugMeter(meter, GetParam().model, QString::fromLatin1(GetParam().name), 10));
    launch();
    ASSERT_TRUE(app->window()->isVisible());
    auto *live = qobject_cast<MainViewController *>(app->viewController());
    ASSERT_NE(live, nullptr);
    const ZOVAMainGraphView *panel = live->mainView->mainGraphicView;
    // Nothing is read before the event loop runs, and the clock has not ticked yet.
    ASSERT_TRUE(panel->time4PorLabel->text().isEmpty());

    // Observers are told in the order they came: this one hears each reading after the screen.
    AtFirstReading first;
    const ObserverToken token(NotificationCenter::defaultCenter().addObserver(
        QString(Notifications::MainReceiveName), [&](const std::any &object) {
            const auto *record = std::any_cast<ReadingRecord>(&object);
            if (first.seen || !record)
                return;
            first.seen = true;
            first.reading = record->dataValue.value_or(QString());
            first.digits = panel->digitsLabel->text();
            first.clockTicked = !panel->time4PorLabel->text().isEmpty();
        }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.seen; }, kEventWaitMs)) << "no reading came";
    EXPECT_FALSE(first.reading.isEmpty());
    EXPECT_EQ(first.digits, first.reading) << (first.clockTicked ? "after" : "before") << " the clock's first tick";
    EXPECT_TRUE(panel->digitsLabel->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Families, FirstReadingTest,
                         ::testing::Values(Family{7140, "VK-7140B"}, Family{7260, "VK-7260BT"},
                                           Family{7370, "VK-7370"}, Family{7380, "VK-7380"}),
                         [](const ::testing::TestParamInfo<Family> &info) {
                             return info.param.model == 7380 ? std::string("A0") : "Model" + std::to_string(info.param.model);
                         });
