// Alarms made on the Tools tab and the settings screen, checked against readings that the
// simulator sends and the protocol layer decodes, as the live screen checks them.
#include "StoreTestAccess.h"
#include "EventWait.h"
#include "StoreService.h"
#include "AlarmChecker.h"
#include "WidgetTestSupport.h"
#include "AlarmOutput.h"
#include "BTDataManager.h"
#include "DeviceType.h"
#include "HostedScreen.h"
#include "ImageButton.h"
#include "MeterSimProcess.h"
#include "ScreenHost.h"
#include "UISwitch.h"
#include "WheelPicker.h"
#include "ZOVADBManager.h"
#include "ZOVASettingController.h"
#include "ZOVAToolAddController.h"
#include "ZOVAToolController.h"
#include "ZOVAToolIconView.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {
struct CountingOutput : AlarmOutput
{
    void play() override { ++plays; }
    int plays = 0;
};

// Readings of a simulated VK-7370 (DC volts around 12 V).
QList<ReadingRecord> simulatedReadings()
{
    MeterSimProcess sim;
    if (!sim.start({"--model", "7370", "--hex", "--count", "4", "--seed", "3"}))
        return {};
    QStringList chunks{sim.firstLine()};
    devicetype = 7370;
    BTDataManager decoder;
    QList<ReadingRecord> readings;
    decoder.addListener([&](const ReadingRecord &r) { readings << r; });
    for (const QString &hex : chunks)
        decoder.parseData(QByteArray::fromHex(hex.toLatin1()));
    return readings;
}

int playsFor(const QList<ReadingRecord> &readings)
{
    CountingOutput output;
    AlarmChecker checker(&output);
    bool arrived = false;
    checker.updateAlarmModelArray([&] { arrived = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return arrived; }, kEventWaitMs));
    for (const ReadingRecord &r : readings)
        checker.check(r);
    return output.plays;
}

struct AlarmScreensTest : ::testing::Test
{
    void SetUp() override
    {
        if (!MeterSimProcess::available())
            GTEST_SKIP() << "meter-sim is not built";
        ASSERT_TRUE(StoreTestAccess::writer().createAllTableNeeded());
        readings = simulatedReadings();
        ASSERT_FALSE(readings.isEmpty());
        ASSERT_EQ(readings[0].dataUnit, "VDC");
        host.resize(320, 568);
    }
    QList<ReadingRecord> readings;
    ScreenHost host;
};
} // namespace

TEST_F(AlarmScreensTest, PresetFromTheEditorPutInUseSoundsForTheSimulatedReading)
{
    auto *tools = new ZOVAToolController(true);
    host.setRootScreen(tools);
    host.show();
    StoreService::instance().waitForPendingWork();
    QCoreApplication::processEvents();
    QTest::mouseClick(tools->addButton(), Qt::LeftButton);
    auto *editor = qobject_cast<ZOVAToolAddController *>(host.topScreen());
    ASSERT_NE(editor, nullptr);
    editor->typeBtnAction();
    turnTo(editor->toolPicker(), 1, 1); // DC "V"
    editor->typeBtnAction();
    editor->maxBtnAction();
    turnTo(editor->toolPicker(), 1, 0);
    turnTo(editor->toolPicker(), 2, 1);
    turnTo(editor->toolPicker(), 3, 0); // upper 10
    editor->maxBtnAction();
    editor->nameTextField()->setText("12V rail");
    editor->doneButtonAction();
    // The preset is stored on the store worker; the editor goes once it has answered and the
    // list shows the new preset once its own answer arrives.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.topScreen() == tools; }, kEventWaitMs));
    StoreService::instance().waitForPendingWork();
    QCoreApplication::processEvents();
    const auto presets = StoreTestAccess::writer().getAllTools();
    ASSERT_EQ(presets.size(), 1u);
    EXPECT_EQ(presets[0].alarmType, "DC V");

    // Not in use yet, multiple alarm off: the editor's limits are the single alarm's, which is off.
    EXPECT_EQ(playsFor(readings), 0);
    QTest::mouseClick(tools->iconForAlarmID(presets[0].alarmID)->iconButton(), Qt::LeftButton);
    QTest::mouseClick(tools->alarmSwitch(), Qt::LeftButton);
    EXPECT_EQ(playsFor(readings), readings.size());
}

TEST_F(AlarmScreensTest, SingleAlarmLimitFromTheSettingsScreenSoundsForTheSimulatedReading)
{
    host.setRootScreen(new HostedScreen);
    auto *settings = new ZOVASettingController(true);
    host.presentScreen(settings);
    host.show();
    settings->alarmButtonAction(SingleAlarmModel::Upper);
    turnTo(settings->valuePickerView(), 1, 0); // upper "DC 99 V" ...
    turnTo(settings->valuePickerView(), 2, 1);
    turnTo(settings->valuePickerView(), 3, 2); // ... then "DC 12 V"
    QTest::mouseClick(settings->singleAlarmSwitch(), Qt::LeftButton);
    settings->doneButtonAction();
    QCoreApplication::processEvents();
    ASSERT_NE(host.topScreen(), settings);
    // 12.0xx V is past an upper limit of 12 V.
    EXPECT_EQ(playsFor(readings), readings.size());
}
