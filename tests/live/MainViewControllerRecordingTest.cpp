// The live screen's recording views: the add-record dialog, the recording bar, the
// loading view and the confirmation, driven through the screen's own handlers.
#include "StoreTestAccess.h"
#include "EventWait.h"
#include "CountingAlarmOutput.h"
#include "LiveTestSupport.h"
#include "ReadingTestSupport.h"

#include "Alert.h"
#include "BTDataManager.h"
#include "DB.h"
#include "DeviceType.h"
#include "FaultyVfs.h"
#include "I18NDriver.h"
#include "ImageButton.h"
#include "LiveSupport.h"
#include "OnScreenKeyboard.h"
#include "RecordStoreCheck.h"
#include "RecordingSession.h"
#include "SettingManager.h"
#include "StoreService.h"
#include "UnwritableFolders.h"
#include "ZOVADBManager.h"
#include "ZOVAMainView.h"

#include <QElapsedTimer>
#include <QtEndian>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <limits>
#include <thread>

namespace {

// A linked screen with a reading at hand and alerts caught instead of shown.
struct RecordingScreen : LiveScreenFixture
{
    explicit RecordingScreen(int height = 568, bool landscape = false) : LiveScreenFixture(height)
    {
        EXPECT_TRUE(StoreTestAccess::writer().createAllTableNeeded());
        // Manual recordings, as on a fresh start, whatever an earlier case chose.
        SettingManager::setAutoRecord(false);
        Alert::setAnswerer([this](const Alert::Request &r) -> std::optional<int> {
            alerts << r.message;
            return std::nullopt;
        });
        UserDefaults::standardUserDefaults().setString(
            "Interface_Orientation_Mode", landscape ? "Interface_Landscape" : "Interface_Portrail");
        if (landscape)
            screen->resize(height, 320);
        screen->bluetoothConnect = true;
        reading("1.5", "V", "VDC");
    }
    ~RecordingScreen() { Alert::setAnswerer({}); }
    void reading(const QString &value, const QString &unit, const QString &function)
    {
        screen->readingModel().dataInfoDictionary = meterReading(value, unit, function);
    }
    void pressRecord() { screen->recording().recordKey(RecordingSession::Key::Portrait, screen->bluetoothConnect); }
    void waitForSave()
    {
        QElapsedTimer t;
        t.start();
        while (screen->recording().state() == RecordingSession::State::Saving && t.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QStringList alerts;
};

} // namespace

TEST(MainViewControllerRecordingTest, DialogFramesInEveryLayout)
{
    struct Case { int height; bool landscape; QRect view; QRect panel; QRect typing; };
    const Case cases[] = {
        {568, false, {0, 0, 320, 568}, {15, 73, 293, 230}, {15, 73, 293, 230}},
        {480, false, {0, 0, 320, 480}, {15, 73, 293, 230}, {15, 20, 293, 230}},
        {568, true, {0, 0, 568, 320}, {138, 45, 293, 230}, {138, 45, 293, 230}},
        {480, true, {0, 0, 480, 320}, {94, 45, 293, 230}, {94, 15, 293, 230}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString("%1 %2").arg(c.height).arg(c.landscape).toStdString());
        RecordingScreen w(c.height, c.landscape);
        MainViewController &s = *w.screen;
        s.viewButtonClick(nullptr);   // not the record key
        EXPECT_FALSE(s.addRecordViewShow);
        s.bluetoothConnect = false;
        w.pressRecord();
        EXPECT_EQ(w.alerts, QStringList{LiveSupport::text("Warning_Cant_Record_No_bluetooth")});
        EXPECT_FALSE(s.addRecordViewShow);
        s.bluetoothConnect = true;
        w.pressRecord();
        ASSERT_TRUE(s.addRecordViewShow);
        EXPECT_FALSE(s._addRecordView->isHidden());
        EXPECT_EQ(s._addRecordView->geometry(), c.view);
        EXPECT_EQ(s._addContainView->geometry(), c.panel);
        // Typing moves the dialog only out of an on-screen keyboard's way.
        QFocusEvent in(QEvent::FocusIn);
        QCoreApplication::sendEvent(s._addRecordNameTextField, &in);
        EXPECT_EQ(s._addContainView->geometry(), c.panel);
        OnScreenKeyboard::instance().setSimulatedVisible(true);
        QCoreApplication::sendEvent(s._addRecordNameTextField, &in);
        EXPECT_EQ(s._addContainView->geometry(), c.typing);
        QTest::keyClick(s._addRecordNameTextField, Qt::Key_Return);
        EXPECT_EQ(s._addContainView->geometry(), c.panel);
        OnScreenKeyboard::instance().setSimulatedVisible(std::nullopt);

        // A bad name keeps the dialog, the name in its field ready to be corrected; Cancel
        // goes back to the live screen.
        // (A name too long cannot be typed: the field takes 8 characters.)
        s._addRecordNameTextField->clear();
        QTest::keyClick(s._addRecordNameTextField, Qt::Key_Return);
        EXPECT_EQ(w.alerts.last(), LiveSupport::text("Main_Msg_Not_Null"));
        EXPECT_TRUE(s.addRecordViewShow);
        EXPECT_EQ(s.window()->focusWidget(), s._addRecordNameTextField);
        QTest::keyClicks(s._addRecordNameTextField, "123456789");
        EXPECT_EQ(s._addRecordNameTextField->text(), "12345678");
        s.addViewCancelBtnAction();
        EXPECT_FALSE(s.addRecordViewShow);
        EXPECT_TRUE(s._addRecordView->isHidden());
        EXPECT_FALSE(s.isRecording);
    }
}

TEST(MainViewControllerRecordingTest, RenameBarSitsAboveTheKeyboard)
{
    struct Case { int height; bool landscape; int keyboard; QRect bar; QRect confirm; };
    const Case cases[] = {
        {480, false, 0, {0, 449, 320, 31}, {255, 0, 64, 30}},
        {568, false, 216, {0, 321, 320, 31}, {255, 0, 64, 30}},
        {568, true, 162, {0, 127, 480, 31}, {415, 0, 64, 30}},
    };
    for (const Case &c : cases) {
        RecordingScreen w(c.height, c.landscape);
        w.screen->keyboardWillShow(c.keyboard);
        EXPECT_EQ(w.screen->keyboradHeight, c.keyboard);
        EXPECT_EQ(w.screen->_editKeyboardView->geometry(), c.bar);
        EXPECT_EQ(w.screen->_editNameConfirmBtn->geometry(), c.confirm);
    }
}

TEST(MainViewControllerRecordingTest, BarLoadingViewAndConfirmation)
{
    RecordingScreen w(480);
    MainViewController &s = *w.screen;
    w.pressRecord();
    s._addRecordNameTextField->setText("Pump");
    s.addViewSaveButtonAction();
    ASSERT_TRUE(s.isRecording);
    EXPECT_TRUE(s._addRecordNameTextField->text().isEmpty());
    EXPECT_EQ(s.mainView->geometry(), QRect(0, 99, 320, 381));
    EXPECT_TRUE(s._tabView->isHidden());
    EXPECT_FALSE(s._recordEditView->isHidden());
    EXPECT_EQ(s._topNavigationBgBtn->title(), "Pump");
    EXPECT_EQ(s._shareButton->title(), LiveSupport::text("Save_Title"));
    EXPECT_EQ(s._recordChildLabel->text(), LiveSupport::text("Main_Before_Record_tips_manual"));

    struct Step { QString value; QString unit; QString function; QString shown; QString kind; };
    const Step steps[] = {{"1.5", "V", "VDC", "1.5000", "DC"}, {"OL", "V", "VDC", "OL", "DC"},
                          {"-OL", "V", "VDC", "-OL", "DC"}, {"0.0213", "mA", "mAAC", "0.0213", "AC"}};
    int n = 0;
    for (const Step &step : steps) {
        w.reading(step.value, step.unit, step.function);
        w.pressRecord();
        ++n;
        EXPECT_EQ(s._recordChildLabel->text(), QString("%1(%2)").arg(LiveSupport::text("Record_Title")).arg(n));
        EXPECT_EQ(s._reEditNoLabel->text(), QString::number(n));
        EXPECT_EQ(s._reEditNameLabel->text(), QString("Pump_%1").arg(n));
        EXPECT_EQ(s._recordValueLabel->text(), step.shown);
        EXPECT_EQ(s._unitKindLabel->text(), step.kind);
        EXPECT_EQ(s._unitLabel->text(), step.unit);
    }
    EXPECT_FALSE(s._modifyNameButton->isHidden());
    EXPECT_TRUE(s.isRecording);
    EXPECT_EQ(s.detailDataArray.size(), 4u);

    s.shareButtonAction();   // Save
    EXPECT_FALSE(s.isRecording);
    EXPECT_FALSE(s._dataLoadingView->isHidden());   // until the store answers
    EXPECT_EQ(s._dataLoadingView->geometry(), s.window()->rect());
    w.waitForSave();
    EXPECT_TRUE(s._dataLoadingView->isHidden());
    EXPECT_FALSE(s._tabView->isHidden());
    EXPECT_EQ(s.mainView->geometry(), QRect(0, 48, 320, 381));
    EXPECT_EQ(s._topNavigationBgBtn->title(), LiveSupport::text("METER_BACK"));
    EXPECT_EQ(s._shareButton->title(), LiveSupport::text("Share_Title"));
    EXPECT_EQ(s._saveSuccessView->geometry(), QRect(0, 0, 320, 480));
    EXPECT_EQ(s._saveSuccessBoxBgView->geometry(), QRect(27, 153, 267, 174));
    // Opaque: the digits changing under "Saved" do not show through its box.
    EXPECT_DOUBLE_EQ(MainViewController::alpha(s._saveSuccessView), 1.0);
    {
        const QRect box = s._saveSuccessBoxBgView->geometry();
        s.mainView->setDigitalValue("1.111");
        const QImage before = s.grab(box).toImage();
        s.mainView->setDigitalValue("8.888");
        EXPECT_EQ(s.grab(box).toImage(), before);
    }
    EXPECT_EQ(s._recordChildLabel->text(), LiveSupport::text("Record_Title") + "(0)");
    EXPECT_FALSE(s.readingModel().dataInfoDictionary.has_value());
    w.timers.advance(1499);
    EXPECT_DOUBLE_EQ(MainViewController::alpha(s._saveSuccessView), 1.0);
    EXPECT_FALSE(s._saveSuccessView->isHidden());
    w.timers.advance(1);
    EXPECT_DOUBLE_EQ(MainViewController::alpha(s._saveSuccessView), 0.0);
    EXPECT_TRUE(s._saveSuccessView->isHidden()) << "faded out, it would still be drawn over the screen";
    const auto headers = StoreTestAccess::writer().getAllHistory();
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0].historyRecordCount, "4");
    EXPECT_TRUE(w.alerts.isEmpty());
}

// A0 records whose reading is no finite number reach the recording as over range: shown
// "OL"/"-OL" and stored as +/-100000, never as a plausible 0 V.
TEST(MainViewControllerRecordingTest, NonFiniteA0ReadingsAreShownAndStoredAsOverRange)
{
    RecordingScreen w(480);
    MainViewController &s = *w.screen;
    devicetype = 7380;
    BTDataManager frames;
    std::optional<ReadingRecord> decoded;
    frames.addListener([&decoded](const ReadingRecord &r) { decoded = r; });
    // Type 80, VDC: reading at 4, limit 6 at 8, unit "V", one decimal code.
    auto record = [](float reading) {
        QByteArray r(27, '\0');
        r[0] = char(0xa0);
        r[1] = char(0x80);
        r[2] = 2;
        qToLittleEndian<float>(reading, r.data() + 4);
        qToLittleEndian<float>(6.0f, r.data() + 8);
        r.replace(12, 4, "V   ");
        r[16] = 1;
        r[26] = char(0xa1);
        return r;
    };
    w.pressRecord();
    s._addRecordNameTextField->setText("Probe");
    s.addViewSaveButtonAction();
    ASSERT_TRUE(s.isRecording);

    struct Step { float reading; QString shown; float stored; };
    const Step steps[] = {
        {std::numeric_limits<float>::quiet_NaN(), "OL", 100000.0f},
        {-std::numeric_limits<float>::infinity(), "-OL", -100000.0f},
        {std::numeric_limits<float>::infinity(), "OL", 100000.0f},
        {1.5f, "1.5000", 1.5f},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.shown.toStdString());
        decoded.reset();
        frames.parseData(record(step.reading));
        ASSERT_TRUE(decoded);
        s.readingModel().dataInfoDictionary = *decoded;
        w.pressRecord();
        EXPECT_EQ(s._recordValueLabel->text(), step.shown);
        ASSERT_FALSE(s.detailDataArray.empty());
        EXPECT_EQ(s.detailDataArray.back().value, step.stored);
        EXPECT_EQ(s.detailDataArray.back().valueExtra, step.shown);
    }
    // The readings above are what a save stores; the store is left as it was.
    s.recording().discard();
    devicetype = 0;
}

TEST(MainViewControllerRecordingTest, ScheduledRecordingButtonsAndUnitAlert)
{
    RecordingScreen w;
    MainViewController &s = *w.screen;
    UserDefaults &d = UserDefaults::standardUserDefaults();
    d.setString("auto_record", "1");
    d.setString("START_RECORD_MODE", "TIMER");
    d.setString("start_record", "30");
    d.setString("sample_rate", "1");
    d.setString("sample_size", "10");
    w.pressRecord();
    s._addRecordNameTextField->setText("Auto");
    s.addViewSaveButtonAction();
    EXPECT_FALSE(s._cancelButton->isHidden());
    EXPECT_TRUE(s._shareButton->isHidden());
    EXPECT_FALSE(s._record4HBtn->isEnabled());
    s.startAutoRecord();
    EXPECT_TRUE(s._cancelButton->isHidden());
    EXPECT_TRUE(s._record4HBtn->isEnabled());
    EXPECT_EQ(s.detailDataArray.size(), 1u);
    w.timers.advance(1000);
    w.reading("2", "A", "AAC");
    w.timers.advance(1000);
    ASSERT_EQ(w.alerts, QStringList{LiveSupport::text("Warning_swtich_unit")});
    s.alertView(3062, 0);
    EXPECT_FALSE(s.isRecording);
    EXPECT_TRUE(s.detailDataArray.empty());
    EXPECT_TRUE(StoreTestAccess::writer().getAllHistory().empty());
    EXPECT_FALSE(s._tabView->isHidden());
}

// An automatic recording's sample shows in the record bar with the next live reading (one
// repaint for both), or after the bar's wait when none comes; a later sample or a change of
// state never leaves an older one showing, and nothing held shows over a stopped recording.
TEST(MainViewControllerRecordingTest, AutomaticSamplesShowInTheBarWithTheNextReading)
{
    enum class Then { LiveReading, NoReading, AnotherSample, Stop };
    // Ten samples a second come sooner than the bar's wait ends.
    struct Case { const char *what; const char *rate; Then then; QString count; QString value; };
    const Case cases[] = {
        {"a live reading comes", "1", Then::LiveReading, "(1)", "1.5000"},
        {"no reading comes", "1", Then::NoReading, "(1)", "1.5000"},
        {"the next sample comes first", "1/10", Then::AnotherSample, "(2)", "2.2500"},
        {"the recording stops", "1", Then::Stop, "(0)", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RecordingScreen w(568);
        MainViewController &s = *w.screen;
        CountingAlarmOutput alarms;
        s.setAlarmOutput(&alarms);
        UserDefaults &d = UserDefaults::standardUserDefaults();
        d.setString("auto_record", "1");
        d.setString("START_RECORD_MODE", "MANUAL");
        d.setString("RECORDING_TIMER_MODE", "OFF");
        d.setString("sample_rate", c.rate);
        d.setString("sample_size", "100");
        w.pressRecord();
        s._addRecordNameTextField->setText("Auto");
        s.addViewSaveButtonAction();
        w.pressRecord();   // the first sample is taken at once
        ASSERT_EQ(s.recording().state(), RecordingSession::State::RecordingAuto);
        ASSERT_EQ(s.detailDataArray.size(), 1u);
        const QString title = LiveSupport::text("Record_Title");
        EXPECT_NE(s._recordChildLabel->text(), title + "(1)");   // held for the next reading
        switch (c.then) {
        case Then::LiveReading:
            s.receiveDataFromAppDelegate(std::any(meterReading("1.6", "V", "VDC")));
            break;
        case Then::NoReading:
            w.timers.advance(MainViewController::RecordBarWaitMs - 1);
            EXPECT_NE(s._recordChildLabel->text(), title + "(1)");
            w.timers.advance(1);
            break;
        case Then::AnotherSample:
            w.reading("2.25", "V", "VDC");
            w.timers.advance(100);
            ASSERT_EQ(s.detailDataArray.size(), 2u);
            break;
        case Then::Stop:
            s.recording().discard();
            s.receiveDataFromAppDelegate(std::any(meterReading("1.6", "V", "VDC")));
            w.timers.advance(MainViewController::RecordBarWaitMs);
            break;
        }
        EXPECT_EQ(s._recordChildLabel->text(), title + c.count);
        EXPECT_EQ(s._recordValueLabel->text(), c.value);
        if (c.then != Then::Stop) {
            EXPECT_EQ(s._recordCount4HorLabel->text(), title + c.count);
            EXPECT_EQ(s._reEditNoLabel->text(), c.count.mid(1, 1));
            EXPECT_EQ(s._reEditNameLabel->text(), "Auto_" + c.count.mid(1, 1));
            EXPECT_EQ(s._unitKindLabel->text(), "DC");
            EXPECT_EQ(s._unitLabel->text(), "V");
        }
        if (s.recording().state() != RecordingSession::State::Idle)
            s.recording().discard();
    }
}

TEST(MainViewControllerRecordingTest, ScreenshotsOfDialogBarAndConfirmation)
{
    for (bool landscape : {false, true}) {
        RecordingScreen w(568, landscape);
        MainViewController &s = *w.screen;
        const QString suffix = landscape ? "-landscape" : "";
        s._220warningButtonAction();   // the mains notice greets every run
        if (landscape)
            s.shouldAutorotateToInterfaceOrientation(3);
        w.pressRecord();
        s._addRecordNameTextField->setText("Pump 3");
        s._gpsValueLabel->setText("12 Mill Lane, Leeds");
        EXPECT_TRUE(s.grab().save(screenshotPath("recording-dialog" + suffix + ".png")));
        s.addViewSaveButtonAction();
        w.pressRecord();
        w.reading("229.4", "V", "VAC");
        w.pressRecord();
        EXPECT_TRUE(s.grab().save(screenshotPath("recording-bar" + suffix + ".png")));
        s.shareButtonAction();
        EXPECT_TRUE(s.window()->grab().save(screenshotPath("recording-saving" + suffix + ".png")));
        w.waitForSave();
        EXPECT_TRUE(s.grab().save(screenshotPath("recording-saved" + suffix + ".png")));
        w.timers.advance(1500);
        EXPECT_TRUE(s.grab().save(screenshotPath("recording-after" + suffix + ".png")));
    }
}

// Renaming during a manual recording reaches the newest reading through the screen's own
// buttons: OK and Return rename, and so does turning the screen with the bar open (typed text
// is never dropped unasked); Escape and a blank field keep the name.
TEST(MainViewControllerRecordingTest, RenameNewestReadingDuringManualRecording)
{
    enum class End { Ok, Return, Rotate, Escape, ReturnOnBlank };
    struct Case { const char *what; End end; QString expectedName; };
    const Case cases[] = {{"OK", End::Ok, "Tank"},
                          {"Return", End::Return, "Tank"},
                          {"turned to landscape", End::Rotate, "Tank"},
                          {"Escape", End::Escape, "Pump_2"},
                          {"Return with nothing typed", End::ReturnOnBlank, "Pump_2"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RecordingScreen w(568);
        MainViewController &s = *w.screen;
        s._220warningButtonAction(); // the mains notice is acknowledged first, as a person must
        w.pressRecord();
        // Started from the keyboard: the name field is ready for typing, and Return starts like
        // the default button.
        EXPECT_EQ(s.window()->focusWidget(), s._addRecordNameTextField);
        QTest::keyClicks(s._addRecordNameTextField, "Pump");
        QTest::keyClick(s._addRecordNameTextField, Qt::Key_Return);
        ASSERT_TRUE(s.isRecording);
        w.pressRecord();
        w.reading("2.5", "V", "VDC");
        w.pressRecord();
        ASSERT_EQ(s.detailDataArray.size(), 2u);

        QTest::mouseClick(s._modifyNameButton, Qt::LeftButton);
        ASSERT_FALSE(s._editKeyboardView->isHidden());
        EXPECT_EQ(s._editNameConfirmBtn->title(), "OK");
        QTest::keyClicks(s._editKeyboardTextField, c.end == End::ReturnOnBlank ? "   " : "Tank");
        switch (c.end) {
        case End::Ok: QTest::mouseClick(s._editNameConfirmBtn, Qt::LeftButton); break;
        case End::Return:
        case End::ReturnOnBlank: QTest::keyClick(s._editKeyboardTextField, Qt::Key_Return); break;
        case End::Rotate: s.shouldAutorotateToInterfaceOrientation(3); break;
        case End::Escape: // a shortcut: it needs the window active, as it is for a person typing
            s.window()->show();
            s.window()->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(s.window()));
            QTest::keyClick(s._editKeyboardTextField, Qt::Key_Escape);
            break;
        }
        EXPECT_TRUE(s._editKeyboardView->isHidden());
        if (c.end != End::Rotate) {
            EXPECT_EQ(s._reEditNameLabel->text(), c.expectedName);
        }
        EXPECT_EQ(s.detailDataArray[0].valueName.value_or(QString()), "Pump_1");
        EXPECT_EQ(s.detailDataArray[1].valueName.value_or(QString()), c.expectedName);
        if (c.end == End::Rotate)
            s.shouldAutorotateToInterfaceOrientation(1);

        s.shareButtonAction();   // Save
        w.waitForSave();
        const auto headers = StoreTestAccess::writer().getAllHistory();
        ASSERT_FALSE(headers.empty());
        const auto stored = StoreTestAccess::writer().getHistoryDetailByRecordId(headers.back().historyRecordID);
        ASSERT_EQ(stored.size(), 2u);
        EXPECT_EQ(stored[1].valueName.value_or(QString()), c.expectedName);
    }
}

// The portrait title of an 8-character name stays clear of the buttons beside it, and the
// landscape bar counts the readings taken as the portrait record bar does.
TEST(MainViewControllerRecordingTest, LongTitlesFitAndTheLandscapeBarCountsReadings)
{
    const QString names[] = {QStringLiteral("Pump"), QStringLiteral("泵站温度监测记录"), QStringLiteral("WWWWWWWW")};
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        RecordingScreen w(568);
        MainViewController &s = *w.screen;
        w.pressRecord();
        s._addRecordNameTextField->setText(name);
        s.addViewSaveButtonAction();
        ASSERT_TRUE(s.isRecording);
        ImageButton *title = s._topNavigationBgBtn;
        EXPECT_EQ(title->title(), name);
        const int advance = QFontMetrics(title->font()).horizontalAdvance(name);
        const QRect drawn(title->x() + (title->width() - advance) / 2, title->y(), advance, title->height());
        EXPECT_FALSE(drawn.intersects(s._shareButton->geometry()));
        EXPECT_FALSE(drawn.intersects(s._topMenuButton->geometry()));

        // The record bar names the newest reading with its number readable, never under 9 px.
        w.pressRecord();
        w.reading("2.5", "V", "VDC");
        w.pressRecord();
        const FitLabel *newest = s._reEditNameLabel;
        EXPECT_EQ(newest->fullText(), name + QStringLiteral("_2"));
        EXPECT_TRUE(newest->text().endsWith(QStringLiteral("_2"))) << newest->text().toStdString();
        EXPECT_GE(newest->font().pixelSize(), 9);
        EXPECT_LE(QFontMetrics(newest->font()).horizontalAdvance(newest->text()), newest->contentsRect().width());
    }

    RecordingScreen w(568, true);
    MainViewController &s = *w.screen;
    s._220warningButtonAction();
    s.shouldAutorotateToInterfaceOrientation(3);
    s.recordUpAction();
    s._addRecordNameTextField->setText(QStringLiteral("泵站温度监测记录"));
    s.addViewSaveButtonAction();
    ASSERT_TRUE(s.isRecording);
    EXPECT_TRUE(s._recordCount4HorLabel->text().isEmpty());
    for (int n = 1; n <= 2; ++n) {
        s.recordUpAction();
        EXPECT_EQ(s._recordCount4HorLabel->text(), LiveSupport::text("Record_Title") + QStringLiteral("(%1)").arg(n));
    }
    EXPECT_TRUE(s._recordCount4HorLabel->isVisibleTo(&s));
    const QLabel *count = s._recordCount4HorLabel;
    const QLabel *bar = s._naviTopTitleLabel;
    const int countWidth = QFontMetrics(count->font()).horizontalAdvance(count->text());
    const int titleWidth = QFontMetrics(bar->font()).horizontalAdvance(bar->text());
    const int titleLeft = bar->x() + (bar->width() - titleWidth) / 2;
    EXPECT_LT(count->x() + countWidth, titleLeft);
    EXPECT_GT(count->x(), s._naviTopCancelButton->geometry().right());
    EXPECT_TRUE(s.grab().save(screenshotPath("recording-bar-landscape-count.png")));
    s.shareButtonAction();   // Save
    w.waitForSave();
    EXPECT_TRUE(s._recordCount4HorLabel->text().isEmpty());
}

// The rename ✎ shows only while there is a reading to rename: not before the first reading
// of a recording, nor of the project record that follows a recording, in either layout
// and language; a press that comes anyway opens no editor.
TEST(MainViewControllerRecordingTest, RenameShowsOnlyWithAReadingToRename)
{
    struct Case
    {
        const char *language;
        bool landscape;
    };
    const Case cases[] = {{"en", false}, {"en", true}, {"zh-Hans", false}, {"zh-Hans", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.language) + (c.landscape ? " landscape" : " portrait"));
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(c.language));
        RecordingScreen w(568, c.landscape);
        MainViewController &s = *w.screen;
        w.pressRecord();
        s._addRecordNameTextField->setText("Pump");
        s.addViewSaveButtonAction();
        ASSERT_TRUE(s.isRecording);
        EXPECT_TRUE(s._modifyNameButton->isHidden());
        w.pressRecord();
        EXPECT_FALSE(s._modifyNameButton->isHidden());
        s.shareButtonAction();   // Save
        w.waitForSave();
        ASSERT_FALSE(s.isRecording);

        ZOVAEngineerRecordModel record;
        record.engineerRecordName = QStringLiteral("Fan");
        record.engineerID = 4;
        record.engineerRecordID = 8;
        s.engineerDataRecord(std::any(record));
        s.recording().appear();   // as the screen does when it shows again
        ASSERT_TRUE(s.isRecording);
        EXPECT_TRUE(s.detailDataArray.empty());
        EXPECT_TRUE(s._modifyNameButton->isHidden());
        s.modifyNameBtnAction();
        EXPECT_TRUE(s._editKeyboardView->isHidden());
        w.reading("2.5", "V", "VDC");   // a save forgets the last reading
        w.pressRecord();
        EXPECT_FALSE(s._modifyNameButton->isHidden());
        s.modifyNameBtnAction();
        EXPECT_FALSE(s._editKeyboardView->isHidden());
        s._editKeyboardTextField->setText("Inlet");
        s.editKeyboardOKBtnAction();
        ASSERT_EQ(s.detailDataArray.size(), 1u);
        EXPECT_EQ(s.detailDataArray[0].valueName, "Inlet");
    }
    I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
}

// The landscape switch between digits and curve shows what a press turns to, however the
// curve came up: from the portrait panel before the window turned (by View → Rotate or the
// older rotation path), and through the start of a recording in landscape; one press then
// turns to digits.
TEST(MainViewControllerRecordingTest, TheLandscapeSwitchShowsTheModeAfterARecordingStartsFromTheCurve)
{
    enum Turn { ViewRotate, OlderPath };
    struct Case
    {
        int height;
        Turn turn;
    };
    const Case cases[] = {{568, ViewRotate}, {480, ViewRotate}, {568, OlderPath}, {480, OlderPath}};
    const auto shows = [](const ImageButton *b, const char *name) {
        return b->backgroundImage().toImage() == LiveSupport::image(QString::fromLatin1(name)).toImage();
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.height) + (c.turn == ViewRotate ? " rotate" : " older path"));
        RecordingScreen w(c.height);
        MainViewController &s = *w.screen;
        s._220warningButtonAction();
        QTest::mouseClick(s.mainView->mainGraphicView->graphySwitchButton, Qt::LeftButton); // the portrait curve
        ASSERT_TRUE(s.graphyViewMode);
        s.resize(c.height, 320);
        UserDefaults::standardUserDefaults().setString("Interface_Orientation_Mode", "Interface_Landscape");
        if (c.turn == ViewRotate)
            s.willAnimateRotationToInterfaceOrientation(3, 0.5);
        else
            s.shouldAutorotateToInterfaceOrientation(3);
        s.recordUpAction();
        s._addRecordNameTextField->setText(QStringLiteral("Pump"));
        s.addViewSaveButtonAction();
        ASSERT_TRUE(s.isRecording);
        EXPECT_FALSE(s.heartBeatHorView->isHidden());
        EXPECT_TRUE(shows(s._graphySwitch4HBtn, "home_meter_button_digital"));
        QTest::mouseClick(s._graphySwitch4HBtn, Qt::LeftButton);
        EXPECT_FALSE(s.graphyViewMode);
        EXPECT_TRUE(s.heartBeatHorView->isHidden());
        EXPECT_TRUE(shows(s._graphySwitch4HBtn, "home_meter_button_curve"));
    }
}

// A save the store cannot take at once is told as waiting, naming what holds the store: another
// program, or, where the store has no write-ahead log, an export of this app. Either way it
// goes in once the hold ends, and the alert goes by itself.
TEST(MainViewControllerRecordingTest, AWaitingSaveIsToldWithWhatHoldsTheStore)
{
    enum class Hold { AnotherProgram, ExportOfThisApp, Renewal };
    struct Case
    {
        const char *name;
        Hold hold;
        const char *key;
    };
    const Case cases[] = {
        {"another program", Hold::AnotherProgram, "Main_Save_Waiting"},
        {"an export of this app, rollback journal", Hold::ExportOfThisApp, "Main_Save_Waiting_Export"},
        // The writer renews a damaged store (minutes on a large one): the cover goes while it
        // still runs, the recording waits in the outbox.
        {"a renewal of the store", Hold::Renewal, "Main_Save_Waiting_Renewal"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StoreService::instance().shutdown();
        for (const char *side : {"", "-wal", "-shm", "-journal"})
            QFile::remove(DB::databaseFilePath() + QLatin1String(side));
        FaultyVfs vfs;
        if (c.hold == Hold::ExportOfThisApp)
            vfs.set(FaultyVfs::Fault::NoSharedMemory);
        {
            RecordingScreen w(480);
            MainViewController &s = *w.screen;
            sqlite3 *other = nullptr;
            std::promise<void> release;
            const std::shared_future<void> released = release.get_future().share();
            std::atomic<bool> reading{false};
            std::thread renewal;
            std::atomic<bool> renewalEnded{false};
            if (c.hold == Hold::Renewal) {
                // Held within its copy of the rows until the test lets it go.
                renewal = std::thread([&reading, &renewalEnded, released] {
                    int moved = 0;
                    StoreService &service = StoreService::instance();
                    service.renewDamaged(DB::databaseFilePath(), QDateTime::currentDateTime(),
                                         RecordStoreCheck::Problem::Malformed, &moved, service.renewals(), [&] {
                                             reading = true;
                                             released.wait();
                                             return false;
                                         });
                    renewalEnded = true;
                });
                ASSERT_TRUE(QTest::qWaitFor([&] { return reading.load(); }, kEventWaitMs));
            } else if (c.hold == Hold::AnotherProgram) {
                ASSERT_EQ(sqlite3_open(QFile::encodeName(DB::databaseFilePath()).constData(), &other), SQLITE_OK);
                ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
            } else {
                StoreService::instance().read(nullptr, [&reading, released](ZOVADBManager &db) {
                    db.getAllHistory();
                    reading = true;
                    released.wait();
                }, {});
                ASSERT_TRUE(QTest::qWaitFor([&] { return reading.load(); }, kEventWaitMs));
            }
            w.pressRecord();
            s._addRecordNameTextField->setText("Held");
            s.addViewSaveButtonAction();
            w.pressRecord();
            s.shareButtonAction(); // Save
            const bool told = QTest::qWaitFor([&] { return !w.alerts.isEmpty(); }, kEventWaitMs);
            const bool renewalRan = !renewalEnded.load();
            if (renewal.joinable()) {
                // Released before the failure, if any, is reported: the renewal holds the writer.
                release.set_value();
                renewal.join();
                EXPECT_TRUE(renewalRan);
            }
            ASSERT_TRUE(told);
            EXPECT_EQ(w.alerts, QStringList{LiveSupport::text(c.key)});
            EXPECT_EQ(s.recording().state(), RecordingSession::State::Idle);
            if (c.hold != Hold::Renewal) {
                EXPECT_TRUE(StoreTestAccess::writer().getAllHistory().empty());
            }

            if (other) {
                sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
                sqlite3_close(other);
            }
            if (c.hold != Hold::Renewal)
                release.set_value();
            ASSERT_TRUE(QTest::qWaitFor([] { return StoreTestAccess::writer().getAllHistory().size() == 1; }, kEventWaitMs));
            EXPECT_EQ(StoreTestAccess::writer().getAllHistory().front().recordName, "Held");
            StoreService::instance().waitForPendingWork();
        }
        StoreService::instance().shutdown(); // no connection outlives the file system it was opened on
    }
}

// Cancel, or Escape, closes the new-recording dialog and forgets what was in it: the next
// dialog starts with an empty name (no "abcCrash1") and no address line.
TEST(MainViewControllerRecordingTest, CancelOrEscapeEmptiesTheNewRecordingDialog)
{
    enum class Close { Cancel, Escape };
    for (const char *language : {"en", "zh-Hans"}) {
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(language));
        for (const Close close : {Close::Cancel, Close::Escape}) {
            SCOPED_TRACE(std::string(language) + (close == Close::Cancel ? " Cancel" : " Escape"));
            RecordingScreen w(568);
            MainViewController &s = *w.screen;
            s._220warningButtonAction();
            w.pressRecord();
            ASSERT_TRUE(s.addRecordViewShow);
            QTest::keyClicks(s._addRecordNameTextField, "abc");
            s._gpsValueLabel->setText(QStringLiteral("12 Mill Lane, Leeds"));
            if (close == Close::Cancel) {
                QTest::mouseClick(s._canceladdViewButton, Qt::LeftButton);
            } else { // a shortcut: it needs the window active, as it is for a person typing
                s.window()->show();
                s.window()->activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(s.window()));
                QTest::keyClick(s._addRecordNameTextField, Qt::Key_Escape);
            }
            EXPECT_FALSE(s.addRecordViewShow);
            EXPECT_TRUE(s._addRecordView->isHidden());
            EXPECT_FALSE(s.isRecording);
            w.pressRecord();
            ASSERT_TRUE(s.addRecordViewShow);
            EXPECT_TRUE(s._addRecordNameTextField->text().isEmpty()) << s._addRecordNameTextField->text().toStdString();
            EXPECT_TRUE(s._gpsValueLabel->text().isEmpty() || s._gpsValueLabel->text() == s.recording().addressLine());
            QTest::keyClicks(s._addRecordNameTextField, "Crash1");
            s.addViewSaveButtonAction();
            EXPECT_TRUE(s.isRecording);
            EXPECT_EQ(s._topNavigationBgBtn->title(), "Crash1");
            s.cancelButtonAction();
        }
    }
    I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
}

// The screen says when the recording in progress is no longer safe from a crash, takes that
// back once it is again, and tells a file changed under it.
TEST(MainViewControllerRecordingTest, TheScreenTellsWhetherTheRecordingInProgressIsSafeFromACrash)
{
    RecordingScreen w;
    w.pressRecord();
    w.screen->_addRecordNameTextField->setText("Safe");
    w.screen->addViewSaveButtonAction();
    w.pressRecord();
    ASSERT_TRUE(w.screen->recording().isRecording());
    ASSERT_TRUE(w.alerts.isEmpty());
    RecordingReadings &readings = w.screen->detailDataArray;
    emit readings.outboxFailed(QStringLiteral("No space left on device"));
    emit readings.outboxFailed(QStringLiteral("No space left on device"));
    emit readings.outboxSafe();
    emit readings.outboxFileChanged(true, 0);
    emit readings.outboxFileChanged(false, 0); // cut, written again from memory: nothing lost, nothing said
    const QStringList expected = {
        LiveSupport::text(QStringLiteral("Outbox_Unsafe")).arg(QStringLiteral("No space left on device")),
        LiveSupport::text(QStringLiteral("Outbox_Safe_Again")),
        LiveSupport::text(QStringLiteral("Outbox_File_Removed")),
    };
    EXPECT_EQ(w.alerts, expected);
}

// A folder of recordings in progress the start-up report said cannot be written is one
// cause: a recording that then cannot be written raises no second alert for it.
TEST(MainViewControllerRecordingTest, AnOutboxToldUnwritableAtStartIsNotToldAgain)
{
    RecordingScreen w;
    UnwritableFolders::told(QFileInfo(StoreService::keptSavesFolder()).absolutePath());
    w.pressRecord();
    w.screen->_addRecordNameTextField->setText("Told");
    w.screen->addViewSaveButtonAction();
    ASSERT_TRUE(w.screen->recording().isRecording());
    emit w.screen->detailDataArray.outboxFailed(QStringLiteral("Permission denied"));
    emit w.screen->detailDataArray.outboxFailed(QStringLiteral("Permission denied"));
    EXPECT_TRUE(w.alerts.isEmpty()) << w.alerts.join(u'\n').toStdString();
    UnwritableFolders::clear();
}

// Saved before any reading was taken: nothing goes to History, and the screen says so in the
// user's language rather than returning to the meter without a word.
TEST(MainViewControllerRecordingTest, ASaveWithNoReadingSaysNothingWasRecorded)
{
    for (const char *language : {"en", "zh-Hans"}) {
        SCOPED_TRACE(language);
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(language));
        RecordingScreen w;
        w.pressRecord();
        w.screen->_addRecordNameTextField->setText("Empty");
        w.screen->addViewSaveButtonAction();
        ASSERT_TRUE(w.screen->recording().isRecording());
        w.alerts.clear();
        w.screen->stopRecordingAction();
        EXPECT_FALSE(w.screen->recording().isRecording());
        EXPECT_EQ(w.alerts, QStringList{LiveSupport::text(QStringLiteral("Record_Nothing_Taken"))});
        EXPECT_NE(LiveSupport::text(QStringLiteral("Record_Nothing_Taken")), QStringLiteral("Record_Nothing_Taken"));
    }
    I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
}

// A project record whose project went while it was recorded is kept in History: the screen
// says where, by the name History lists, with the count in the language's plural form.
TEST(MainViewControllerRecordingTest, ARecordWhoseProjectWentIsToldWhereItIs)
{
    struct Case
    {
        const char *language;
        quint64 readings;
        const char *countKey;
    };
    for (const Case &c : {Case{"en", 122, "Record_Readings"}, Case{"en", 1, "Record_Readings_One"},
                          Case{"zh-Hans", 122, "Record_Readings"}}) {
        SCOPED_TRACE(testing::Message() << c.language << " " << c.readings);
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(c.language));
        RecordingScreen w;
        w.screen->recording(); // the screen listens once its recording is bound
        emit StoreService::instance().recordInHistoryInstead(QStringLiteral("#1"), c.readings);
        QString count = LiveSupport::text(QString::fromLatin1(c.countKey));
        if (c.readings != 1)
            count = count.arg(c.readings);
        EXPECT_EQ(w.alerts, QStringList{LiveSupport::text(QStringLiteral("Record_In_History_Instead"))
                                            .arg(QStringLiteral("#1"), count)});
        EXPECT_TRUE(w.alerts.value(0).contains(QStringLiteral("#1")));
    }
    I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
}

// The meter's readings at ten a second through the live path while an automatic recording
// samples each one: every reading reaches the panel's digits (the last one shown) and the
// recording (each sample the reading before it, none skipped, none twice), whatever the screen
// does to stay light on a core.
TEST(MainViewControllerRecordingTest, EveryReadingIsShownAndRecordedAtTenASecond)
{
    const struct
    {
        const char *name;
        bool mainsNotice;
        int readings;
    } cases[] = {{"notice dismissed", false, 60}, {"mains notice up", true, 60}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingScreen w(568);
        MainViewController &s = *w.screen;
        CountingAlarmOutput alarms;
        s.setAlarmOutput(&alarms);
        s._warningView->setVisible(c.mainsNotice);
        UserDefaults &d = UserDefaults::standardUserDefaults();
        d.setString("auto_record", "1");
        d.setString("START_RECORD_MODE", "MANUAL");
        d.setString("RECORDING_TIMER_MODE", "OFF");
        d.setString("sample_rate", "1/10");
        d.setString("sample_size", "1000");
        w.pressRecord();
        s._addRecordNameTextField->setText("Every");
        s.addViewSaveButtonAction();
        w.pressRecord();   // the first sample, of the reading at hand
        ASSERT_EQ(s.recording().state(), RecordingSession::State::RecordingAuto);
        ASSERT_EQ(s.detailDataArray.size(), 1u);
        QLabel *digits = s.mainView->mainGraphicView->digitsLabel;
        QStringList sent;
        for (int i = 0; i < c.readings; ++i) {
            const QString value = QString::number(1.0 + i / 1000.0, 'f', 3);
            sent << value;
            s.receiveDataFromAppDelegate(std::any(meterReading(value, "V", "VDC")));
            ASSERT_TRUE(digits->text().contains(value)) << digits->text().toStdString() << " for " << value.toStdString();
            w.timers.advance(100);
            QCoreApplication::processEvents();
        }
        ASSERT_EQ(s.detailDataArray.size(), size_t(c.readings + 1));
        for (int i = 0; i < c.readings; ++i)
            EXPECT_EQ(s.detailDataArray[size_t(i + 1)].valueExtra.value_or(QString()), sent[i]) << i;
        EXPECT_TRUE(digits->text().contains(sent.last()));
        // The last sample's bar waits for a live reading that does not come, then shows (the
        // sampling clock takes the reading at hand again meanwhile).
        w.timers.advance(MainViewController::RecordBarWaitMs);
        EXPECT_EQ(s._recordChildLabel->text(), LiveSupport::text("Record_Title") + QStringLiteral("(%1)").arg(s.detailDataArray.size()));
        EXPECT_EQ(s.detailDataArray.back().valueExtra.value_or(QString()), sent.last());
        s.recording().discard();
    }
}

// What the window shows after the recording's dialog closes, samples change the bar's texts
// and live readings the digits is what a fresh draw of it shows: a widget that promises to cover its area must
// paint all of it, or pieces of the dialog and the old texts stay on screen.
TEST(MainViewControllerRecordingTest, TheShownWindowEqualsAFreshDrawAfterTheBarChanges)
{
    RecordingScreen w(568);
    MainViewController &s = *w.screen;
    s._220warningButtonAction();
    QWidget *window = s.window();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const auto shown = [&] {
        QCoreApplication::processEvents();
        return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    const auto fresh = [&] { return window->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    // Where two pictures differ, as a rectangle a failure can name.
    const auto differs = [](const QImage &a, const QImage &b) {
        if (a.size() != b.size())
            return QStringLiteral("sizes %1x%2 and %3x%4").arg(a.width()).arg(a.height()).arg(b.width()).arg(b.height()).toStdString();
        QRect r;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y))
                    r |= QRect(x, y, 1, 1);
        return r.isNull() ? std::string()
                          : QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    };
    w.pressRecord();
    shown();
    s._addRecordNameTextField->setText("Pump");
    s.addViewSaveButtonAction();
    ASSERT_TRUE(s.isRecording);
    EXPECT_EQ(differs(shown(), fresh()), "") << "after the dialog closed";
    // The bar's texts fill their own ground: once the unit shows, a sample repaints them, not
    // the bar beneath.
    struct BarPaints : QObject
    {
        bool eventFilter(QObject *, QEvent *event) override
        {
            count += event->type() == QEvent::Paint;
            return false;
        }
        int count = 0;
    } barPaints;
    s._recordEditView->installEventFilter(&barPaints);
    for (const char *value : {"2.5", "13.25", "7.75"}) {
        w.reading(value, "V", "VDC");
        w.pressRecord();
        const QImage now = shown();
        if (std::string_view(value) != "2.5") {
            EXPECT_EQ(barPaints.count, 0) << "the sample " << value;
        }
        EXPECT_EQ(differs(now, fresh()), "") << "after the sample " << value;
        barPaints.count = 0;   // the fresh draw paints it all
    }
    s._recordEditView->removeEventFilter(&barPaints);
    for (const char *value : {"3.125", "-0.5"}) {
        s.receiveDataFromAppDelegate(std::any(meterReading(value, "V", "VDC")));
        EXPECT_EQ(differs(shown(), fresh()), "") << "after the live reading " << value;
    }
    s.recording().discard();
}
