// A project record made in the Projects tab is handed to the real live screen, which
// records the next readings of a simulated meter into exactly that record.
#include "StoreTestAccess.h"
#include "EventWait.h"
#include "StoreService.h"
#include "AppFixture.h"

#include "MainViewController.h"
#include "NavigationStack.h"
#include "ProjectRules.h"
#include "RecordingSession.h"
#include "ScreenHost.h"
#include "UserDefaults.h"
#include "ZOVADBManager.h"
#include "ZOVAEngineerController.h"
#include "ZOVAEngineerDetailContoller.h"
#include "ZOVAEngineerRecordPanel.h"
#include "ZOVATabBarController.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QTest>

namespace {
// Drives the whole way from a project's add-record button to stored readings, with a simulated
// meter supplying the values. The store and the settings are filled before the launch, then the
// test works the screens' own methods and waits on state after each asynchronous step. What the
// screens did is read back from the same store, by project id and record id.
class ProjectRecordHandOverTest : public AppFixture
{
};
} // namespace

TEST_F(ProjectRecordHandOverTest, TheLiveScreenRecordsIntoTheInsertedRecordPastTenThousand)
{
    if (!MeterSimProcess::available())
        GTEST_SKIP() << "meter-sim was not built";
    ZOVADBManager &store = StoreTestAccess::writer();
    ASSERT_TRUE(store.createAllTableNeeded());
    // Another project's 10,001 records come first, so "the newest listed record" would be wrong.
    const int32_t other = store.addEngineerWithModel(ProjectRules::newProject("Other", "", "", "2014-01-01 00:00:00"));
    // These rows push the next record id past 10,000 and give the hand-over plenty of wrong
    // records to pick from.
    std::vector<ZOVAEngineerRecordModel> many(10001);
    for (ZOVAEngineerRecordModel &r : many) {
        r.engineerID = other;
        r.engineerRecordName = QStringLiteral("old");
    }
    ASSERT_TRUE(store.addEngineerRecordWithArray(many));
    const int32_t project = store.addEngineerWithModel(ProjectRules::newProject("Site", "", "", "2014-01-01 00:00:00"));

    UserDefaults &d = UserDefaults::standardUserDefaults();
    d.setString(QStringLiteral("auto_record"), QStringLiteral("1"));
    // MANUAL goes with the wait for the record key further down; the sample size of 3 is the
    // number of readings expected at the end.
    d.setString(QStringLiteral("START_RECORD_MODE"), QStringLiteral("MANUAL"));
    d.setString(QStringLiteral("sample_rate"), QStringLiteral("1/5"));
    d.setString(QStringLiteral("sample_size"), QStringLiteral("3"));

    MeterSimProcess meter;
    ASSERT_TRUE(plugMeter(meter, 7370, QStringLiteral("VK-7370")));
    launch();
    auto *screen = app->window()->findChild<MainViewController *>();
    ASSERT_TRUE(screen);
    // A connection alone is not enough: the test goes on only once a reading has also been
    // decoded.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return screen->bluetoothConnect && screen->readingModel().dataInfoDictionary.has_value(); }, Timeout));

    // Projects tab -> the project -> the add-record button -> Save.
    screen->engineerButtonAction();
    auto *tabs = qobject_cast<ZOVATabBarController *>(app->screenHost()->presentedScreen());
    ASSERT_TRUE(tabs);
    auto *list = qobject_cast<ZOVAEngineerController *>(tabs->viewControllers().at(1)->rootViewController());
    ASSERT_TRUE(list);
    // Both projects must be listed before a row is chosen; row 1 has to be "Site", since the new
    // record is later looked up under that project's id.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->isLoading() && list->engineerArray().size() == 2; }, Timeout));
    list->tableViewDidSelectRow(1);
    auto *detail = qobject_cast<ZOVAEngineerDetailContoller *>(tabs->viewControllers().at(1)->topViewController());
    ASSERT_TRUE(detail);
    detail->addEngineerRecBtnAction();
    ASSERT_TRUE(detail->panel() && detail->panel()->isOpen());
    detail->panel()->newRecordNameTextField->setText(QStringLiteral("Valve"));
    detail->addViewSaveBtnAction();
    // Handed over once the store has answered.
    RecordingSession &recording = screen->recording();
    // Saving returns before the store has answered, so reading the records without this wait could
    // find none.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recording.isEngineerRecord(); }, Timeout));

    const auto records = store.getEngineerRecordsByEngineerID(project);
    ASSERT_EQ(records.size(), 1u);
    const int32_t id = records[0].engineerRecordID;
    EXPECT_GT(id, 10000);
    // The session must hold the very id the store gave the new row, not merely some record of the
    // project.
    EXPECT_EQ(recording.engineerRecordModel().engineerRecordID, id);
    // No presented screen means the tab container has closed and the live screen is in front
    // again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->screenHost()->presentedScreen() == nullptr; }, Timeout));
    const ZOVAEngineerModel site = store.getEngineerByEngineerID(project);
    // Adding a record also updates its project: the modify time becomes the record's time and the
    // count, kept as text, becomes "1".
    EXPECT_EQ(site.engineerModifyTime, records[0].engineerRecTime);
    EXPECT_EQ(site.projectRecordCount, QStringLiteral("1"));

    // Back on the live screen the record waits for the record key; three samples follow.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recording.state() == RecordingSession::State::WaitingForKey; }, Timeout));
    recording.recordKey(RecordingSession::Key::Portrait, true);
    // Idle is reached without a second key press, as the session ends itself after the third
    // sample.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recording.state() == RecordingSession::State::Idle; }, kEventWaitMs));
    const auto readings = store.getHistoryDetailByEngineerID(project, id);
    EXPECT_EQ(readings.size(), 3u);
    for (const ZOVAHistoryDetailModel &r : readings)
        EXPECT_TRUE(r.valueExtra.has_value());
    EXPECT_EQ(store.getEngineerRecordsByEngineerID(project)[0].engineerRecordCount, QStringLiteral("3"));
    // The id just below belongs to the last "old" record, for example 10001 when the new one is
    // 10002; a reading there would mean an off-by-one hand-over.
    EXPECT_TRUE(store.getHistoryDetailByEngineerID(other, id - 1).empty());
    meter.stop();
}
