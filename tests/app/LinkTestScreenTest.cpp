// The developer link-test screens: key frames to a simulated meter, readings that keep
// flowing to the live screen after the link-test screen was open, the picker's lists.
#include "AppFixture.h"

#include "BTDataManager.h"
#include "DeviceType.h"
#include "NotificationNames.h"
#include "ReadingRecord.h"
#include "ScreenHost.h"
#include "TestPickerViewController.h"
#include "TestProtocolViewController.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <cmath>

namespace {

// Exercises the link-test and picker screens: clicks and direct calls go in, and the results are
// read from the screen's widgets, the posted notifications and the simulated meter's log. Tests on
// this fixture need the meter-sim process plugged in before they launch the app, because the
// readings and key frames travel over that link. The tests under LinkTestFramesTest need no meter
// and check frame texts, reading texts and picker lists.
class LinkTestScreenTest : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // A skip or a failed assertion here keeps the test body from running, but GoogleTest still
        // calls TearDown, which therefore also meets a meter that was never plugged in.
        if (!MeterSimProcess::available())
            GTEST_SKIP() << "meter-sim was not built";
        ASSERT_TRUE(plugMeter(meter, 7370, QStringLiteral("VK-7370")));
    }
    void TearDown() override
    {
        // The simulator stops before the base fixture takes down the rest.
        meter.stop();
        AppFixture::TearDown();
    }
    // Waits with the event loop running, so a frame still queued can go out, until the simulator's
    // log holds it. The whole log is searched, so a frame sent earlier would match as well; a test
    // that sends several must use different ones.
    bool simulatorGot(const QString &frame)
    {
        const QString line = QStringLiteral("meter-sim: key frame ") + frame;
        return QTest::qWaitFor([&] { return meter.log().contains(line); }, Timeout);
    }
    MeterSimProcess meter;
};

TEST_F(LinkTestScreenTest, OpeningAndClosingItLeavesReadingsFlowingToTheApp)
{
    // Created before the launch so that the very first readings count.
    PostedNotes notes;
    launch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return notes.count(Notifications::MainReceiveName) >= 2; }, Timeout));

    // QPointer turns null when the screen is deleted, which is how the close is verified further
    // down.
    QPointer<TestProtocolViewController> screen = app->showLinkTest();
    ASSERT_TRUE(screen);
    EXPECT_EQ(app->screenHost()->topScreen(), screen.data());
    // It listens to decoded readings; the raw chunks still have exactly one reader.
    EXPECT_EQ(NotificationCenter::defaultCenter().observerCount(Notifications::ReceiveData), 1);
    // Taken while the screen is open: readings must reach both the screen and the app's own
    // notification, not one in place of the other.
    const int relayedBefore = notes.count(Notifications::MainReceiveName);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->readingsSeen() >= 3; }, Timeout));
    EXPECT_GT(notes.count(Notifications::MainReceiveName), relayedBefore);
    EXPECT_FALSE(screen->readingsView()->toPlainText().isEmpty());
    EXPECT_NE(screen->readingLabel()->text(), QStringLiteral("--"));
    EXPECT_TRUE(screen->statusLabel()->text().contains(QStringLiteral("VK-7370")));

    QTest::mouseClick(screen->backButton(), Qt::LeftButton);
    // The screen is deleted through a deferred delete, so the pointer becomes null only after this
    // flush.
    flushDeferredDeletes();
    EXPECT_TRUE(screen.isNull());
    EXPECT_EQ(app->screenHost()->topScreen(), app->viewController());
    // The data manager must still report to the app delegate once the screen is gone, or the live
    // screen would get no more readings.
    EXPECT_EQ(BTDataManager::defaultManager().delegate(), app.get());

    const int afterClose = notes.count(Notifications::MainReceiveName);
    EXPECT_TRUE(QTest::qWaitFor([&] { return notes.count(Notifications::MainReceiveName) >= afterClose + 3; }, Timeout));

    // It can be opened again.
    EXPECT_NE(app->showLinkTest(), nullptr);
}

TEST_F(LinkTestScreenTest, KeysSendTheFifteenByteFrameToTheMeterAndLogIt)
{
    launch();
    TestProtocolViewController *screen = app->showLinkTest();
    ASSERT_NE(screen, nullptr);

    // The seventh byte carries the key as a cleared bit: tag 3 clears bit 2 of ff, giving fb. A
    // long press turns the fourth byte from 02 into 22, as in the next frame, where tag 6 clears
    // bit 5 and gives df.
    QTest::mouseClick(screen->sendButton(3), Qt::LeftButton);
    EXPECT_TRUE(simulatorGot(QStringLiteral("a5 fa aa 02 11 11 fb 11 11 11 11 11 11 11 11"))) << meter.log().toStdString();

    screen->longPressSwitch()->setChecked(true);
    QTest::mouseClick(screen->sendButton(6), Qt::LeftButton);
    EXPECT_TRUE(simulatorGot(QStringLiteral("a5 fa aa 22 11 11 df 11 11 11 11 11 11 11 11"))) << meter.log().toStdString();

    // A tag without a key sends the frame with key code 00.
    screen->longPressSwitch()->setChecked(false);
    screen->sendButtonAction(7);
    EXPECT_TRUE(simulatorGot(QStringLiteral("a5 fa aa 02 11 11 00 11 11 11 11 11 11 11 11"))) << meter.log().toStdString();

    // The log puts a line break before each frame, not after it, so the text starts with one, and
    // does so again after a clear.
    EXPECT_EQ(screen->logTextView()->toPlainText(),
              QStringLiteral("\na5 fa aa 02 11 11 fb 11 11 11 11 11 11 11 11"
                             "\na5 fa aa 22 11 11 df 11 11 11 11 11 11 11 11"
                             "\na5 fa aa 02 11 11 00 11 11 11 11 11 11 11 11"));
    screen->clearButtonAction();
    EXPECT_TRUE(screen->logTextView()->toPlainText().isEmpty());
    QTest::mouseClick(screen->sendButton(1), Qt::LeftButton);
    EXPECT_EQ(screen->logTextView()->toPlainText(), QStringLiteral("\na5 fa aa 02 11 11 fe 11 11 11 11 11 11 11 11"));
}

TEST_F(LinkTestScreenTest, DisconnectAndConnectButtonsDriveTheLink)
{
    PostedNotes notes;
    launch();
    TestProtocolViewController *screen = app->showLinkTest();
    ASSERT_NE(screen, nullptr);
    screen->disconnectButtonAction();
    // Lets readings already under way arrive before the count is taken; from then on it must not
    // move for 400 ms.
    QTest::qWait(300);
    const int quiet = notes.count(Notifications::MainReceiveName);
    QTest::qWait(400);
    EXPECT_EQ(notes.count(Notifications::MainReceiveName), quiet);
    // A deliberate disconnect is no loss: no reconnecting behind the developer's back.
    EXPECT_FALSE(app->isReconnectTimerActive());
    EXPECT_TRUE(screen->statusLabel()->text().contains(QStringLiteral("no session")));

    screen->connectButtonAction();
    // Counted from the quiet value, so only readings that came after reconnecting satisfy it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return notes.count(Notifications::MainReceiveName) >= quiet + 3; }, Timeout));
    EXPECT_EQ(notes.count(Notifications::BluetoothConnected), 1);
}

TEST_F(LinkTestScreenTest, TakesTheModelCodeFromTheMeterOnlyWhileNothingSetIt)
{
    launch();
    // A non-zero code counts as set, so the 7370 of the connected meter must not replace it.
    devicetype = 7140; // the live screen's choice stands
    app->showLinkTest();
    EXPECT_EQ(devicetype.load(), 7140);
    app->screenHost()->dismissScreen(false);
    // Gets the first screen fully deleted before the next one opens with the code at zero.
    flushDeferredDeletes();

    devicetype = 0;
    TestProtocolViewController *screen = app->showLinkTest();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(devicetype.load(), 7370);
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen->readingsSeen() >= 2; }, Timeout));
}

using LinkTestFramesTest = AppFixture;

// The texts come from a static function, so neither a launch nor a link is needed. Tag 0 has no
// key and leaves its place empty, hence the two spaces in a row and 14 bytes instead of 15.
TEST_F(LinkTestFramesTest, FrameTextPerTagAndPress)
{
    struct Case
    {
        int tag;
        bool longPress;
        const char *text;
    };
    const Case cases[] = {
        {1, false, "a5 fa aa 02 11 11 fe 11 11 11 11 11 11 11 11"},
        {2, true, "a5 fa aa 22 11 11 fd 11 11 11 11 11 11 11 11"},
        {4, false, "a5 fa aa 02 11 11 f7 11 11 11 11 11 11 11 11"},
        {5, false, "a5 fa aa 02 11 11 ef 11 11 11 11 11 11 11 11"},
        {0, false, "a5 fa aa 02 11 11  11 11 11 11 11 11 11 11"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TestProtocolViewController::frameTextFor(c.tag, c.longPress), QString::fromLatin1(c.text)) << c.tag;
}

TEST_F(LinkTestFramesTest, ReadingLinesNameEachQualifierOnce)
{
    auto record = [](const char *value, const char *unit, const char *fun, const char *acdc) {
        ReadingRecord r;
        r.dataValue = QString::fromLatin1(value);
        r.dataUnit = QString::fromLatin1(unit);
        r.dataFun = QString::fromLatin1(fun);
        // A null acdc leaves the field as the record was constructed, which is how a reading
        // without that qualifier is tested.
        if (acdc)
            r.dataACDC = QString::fromLatin1(acdc);
        r.dataAutosign = QStringLiteral("AUTO");
        r.dataHoldsign = QString();
        r.dataFlagDiode = false;
        r.dataFlagCall = true;
        return r;
    };
    struct Case
    {
        ReadingRecord record;
        const char *line;
        const char *headline;
    };
    // In the first record unit and function are both VDC, so the word appears once and the
    // headline needs no brackets. In the second they differ, so the line lists V, DCV and DC and
    // the headline adds (DCV). The line quotes the value with its leading space, while the
    // headline drops it.
    const Case cases[] = {
        {record("12.001", "VDC", "VDC", nullptr), "\"12.001\" VDC AUTO continuity", "12.001 VDC"},
        {record(" 0.512", "V", "DCV", "DC"), "\" 0.512\" V DCV DC AUTO continuity", "0.512 V (DCV)"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TestProtocolViewController::describeReading(c.record), QString::fromLatin1(c.line)) << c.line;
        EXPECT_EQ(TestProtocolViewController::readingHeadline(c.record), QString::fromLatin1(c.headline)) << c.line;
    }
}

TEST_F(LinkTestFramesTest, PickerShowsTheRecordingParameterLists)
{
    launch();
    QPointer<TestPickerViewController> picker = app->showPickerTest();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->numberOfComponentsInPickerView(), 3);
    EXPECT_EQ(picker->numberOfRowsInComponent(0), 2);
    // The arguments are row, then component: this is the second row of the first column.
    EXPECT_EQ(picker->titleForRow(1, 0), QStringLiteral("111"));
    // Guards the first() call below, which must not run on an empty list.
    ASSERT_FALSE(picker->sampleRateArray().isEmpty());
    ASSERT_FALSE(picker->sampleSizeArray().isEmpty());
    EXPECT_EQ(picker->numberOfRowsInComponent(1), picker->sampleRateArray().size());
    EXPECT_EQ(picker->numberOfRowsInComponent(2), picker->sampleSizeArray().size());
    // Components run from 0 to 2; an index past the end answers zero rows.
    EXPECT_EQ(picker->numberOfRowsInComponent(3), 0);
    EXPECT_EQ(picker->titleForRow(0, 1), picker->sampleRateArray().first());
    EXPECT_TRUE(picker->sampleSizeArray().contains(QStringLiteral("100")));
    // Looks the row up by its value, so the check holds wherever "100" stands in the list.
    EXPECT_EQ(picker->titleForRow(int(picker->sampleSizeArray().indexOf(QStringLiteral("100"))), 2),
              QStringLiteral("100"));
    EXPECT_EQ(picker->rowHeightForComponent(0), 45.0);
    EXPECT_EQ(picker->widthForComponent(2), 70.0);

    EXPECT_FLOAT_EQ(picker->fractionToDecimal(QStringLiteral("1/2")), 0.5f);
    EXPECT_FLOAT_EQ(picker->fractionToDecimal(QStringLiteral("5")), 5.0f);
    // A zero denominator gives infinity, so callers must be ready for a value that is not finite.
    EXPECT_TRUE(std::isinf(picker->fractionToDecimal(QStringLiteral("1/0"))));

    EXPECT_TRUE(picker->shouldAutorotateToInterfaceOrientation(1));
    EXPECT_FALSE(picker->shouldAutorotateToInterfaceOrientation(3));
    picker->backToMain();
    flushDeferredDeletes();
    EXPECT_TRUE(picker.isNull());
}

} // namespace
