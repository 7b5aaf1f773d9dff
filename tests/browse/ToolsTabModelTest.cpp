#include "ReadOnlyStore.h"
#include "ZOVADBManager.h"
#include "StoreService.h"
#include "AlarmPresetEditorModel.h"
#include "BaseDao.h"
#include "BrowseTestSupport.h"
#include "FMDatabase.h"
#include "StoreWorkerLatch.h"
#include "ToolsTabModel.h"
#include "ZOVAToolDAO.h"

#include <QSignalSpy>
#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {
struct ToolsFixture : ::testing::Test
{
    void SetUp() override { ASSERT_TRUE(StoreService::instance().writer().createAllTableNeeded()); }
    // A case may put a read-only connection in place: the next one opens the store afresh.
    void TearDown() override
    {
        StoreService::instance().waitForPendingWork();
        StoreService::instance().closeConnections();
    }

    std::vector<int> inUseIds() const
    {
        std::vector<int> ids;
        for (const auto &t : model.toolInUseArray())
            ids.push_back(t.alarmID);
        return ids;
    }
    // Asks for every preset and the in-use list, and waits for both answers.
    void load()
    {
        QSignalSpy answers(&model, &ToolsTabModel::changed);
        model.loadAlarmDataFromLocal();
        model.reloadTools();
        ASSERT_TRUE(storeAnswers([&] { return answers.count() == 2; }));
    }
    int positionOf(int id) const
    {
        const auto &tools = model.toolsArray();
        for (size_t i = 0; i < tools.size(); ++i) {
            if (tools[i].alarmID == id)
                return int(i);
        }
        return -1;
    }
    ToolsTabModel model;
};
} // namespace

TEST_F(ToolsFixture, OnePresetPerTypeTextAndEveryChangeSavedBeforeItIsPosted)
{
    const int p1 = addPreset("P1", "DC mV", 0, 10);
    const int p2 = addPreset("P2", "DC mV", 0, 20);
    const int p3 = addPreset("P3", "AC mV", 0, 30);
    load();
    UpdateAlarmsSpy spy;

    struct Step { int tap; std::vector<int> after; };
    const Step steps[] = {
        {p1, {p1}},         // [] tap P1
        {p2, {p2}},         // same type: P2 replaces P1
        {p3, {p2, p3}},     // AC and DC differ
        {p2, {p3}},         // tapping an in-use preset takes it out
        {p1, {p3, p1}},
        {p2, {p3, p2}},     // the replacing preset goes to the end
    };
    for (const Step &s : steps) {
        model.buttonClickAction(positionOf(s.tap));
        EXPECT_EQ(inUseIds(), s.after) << "after tapping " << s.tap;
    }
    EXPECT_EQ(spy.count, 6);
    EXPECT_EQ(spy.arrayAtPost.last(), QStringLiteral("  %1 %2").arg(p3).arg(p2));
    EXPECT_TRUE(model.isInUse(p2));
    EXPECT_FALSE(model.isInUse(p1));

    // A row's delete takes its preset out of use; the store keeps it.
    model.deleteInUseRow(0);
    model.deleteInUseRow(5); // no such row: nothing
    EXPECT_EQ(inUseIds(), std::vector<int>({p2}));
    model.deleteInUseRow(0);
    EXPECT_EQ(setting("ALARM_ARRAY"), " ");
    EXPECT_EQ(spy.count, 8);
    EXPECT_EQ(StoreService::instance().writer().getAllTools().size(), 3u);
}

TEST_F(ToolsFixture, InUseListIsReadOnceAndUnknownIdsStayAsZero)
{
    const int p1 = addPreset("P1", "DC V", -5, 5);
    struct Case { std::optional<QString> stored; std::vector<int> ids; };
    const Case cases[] = {
        {std::nullopt, {}},
        {" ", {}},
        {" \n", {}},
        {QStringLiteral("  %1 99").arg(p1), {p1, 0}},
    };
    for (const Case &c : cases) {
        if (c.stored)
            UserDefaults::standardUserDefaults().setString("ALARM_ARRAY", *c.stored);
        else
            UserDefaults::standardUserDefaults().remove("ALARM_ARRAY");
        load();
        EXPECT_EQ(inUseIds(), c.ids) << c.stored.value_or("<absent>").toStdString();
    }
    model.saveAlarmDataToLocal();
    EXPECT_EQ(setting("ALARM_ARRAY"), QStringLiteral("  %1 0").arg(p1));
}

TEST_F(ToolsFixture, EditCancelDeletesNothingAndDoneDeletesMarkedPresets)
{
    const int p5 = addPreset("five", "DC V", 0, 5);
    const int p7 = addPreset("seven", "AC V", 0, 7);
    const int p9 = addPreset("nine", " Ω", 0, 9);
    load();
    model.buttonClickAction(positionOf(p5));
    model.buttonClickAction(positionOf(p9));
    UpdateAlarmsSpy spy;

    model.editButtonAction();
    model.delButtonClick(p5);
    model.delButtonClick(p7);
    EXPECT_EQ(model.tempDelArray(), std::vector<int>({p5, p7}));
    model.cancelButtonAction();
    EXPECT_FALSE(model.isEditStatus());
    EXPECT_TRUE(model.tempDelArray().empty());
    EXPECT_EQ(StoreService::instance().writer().getAllTools().size(), 3u);
    EXPECT_EQ(spy.count, 0);

    model.editButtonAction();
    model.delButtonClick(p5);
    QSignalSpy answers(&model, &ToolsTabModel::changed);
    EXPECT_FALSE(model.doneButtonAction()); // the cloud switch is off
    // Gone from both lists at once; the store's answer confirms.
    EXPECT_EQ(inUseIds(), std::vector<int>({p9}));
    EXPECT_EQ(setting("ALARM_ARRAY"), QStringLiteral("  %1").arg(p9));
    ASSERT_EQ(model.toolsArray().size(), 2u);
    EXPECT_EQ(model.toolsArray()[0].alarmID, p7);
    EXPECT_EQ(spy.count, 1);
    ASSERT_TRUE(storeAnswers([&] { return answers.count() == 1; }));
    EXPECT_EQ(StoreService::instance().writer().getAllTools().size(), 2u);
    EXPECT_EQ(model.toolsArray().size(), 2u);

    // Done with nothing marked still saves and posts; with the cloud switch on it asks for a backup.
    UserDefaults::standardUserDefaults().setBool("iCouldOn", true);
    model.editButtonAction();
    EXPECT_TRUE(model.doneButtonAction());
    EXPECT_EQ(spy.count, 2);
    ASSERT_TRUE(storeAnswers([&] { return answers.count() == 2; }));
}

// A preset the store keeps (here: the store is read-only) comes back to both lists, in use
// again, and the screen is told.
TEST_F(ToolsFixture, APresetTheStoreKeepsComesBackAndIsTold)
{
    const int a = addPreset("A", "DC V", 0, 5);
    const int b = addPreset("B", "AC V", 0, 5);
    load();
    model.buttonClickAction(positionOf(a));
    model.buttonClickAction(positionOf(b));
    StoreService::instance().waitForPendingWork();
    ASSERT_TRUE(reopenWriterReadOnly());

    QSignalSpy failed(&model, &ToolsTabModel::deleteFailed);
    model.editButtonAction();
    model.delButtonClick(a);
    model.doneButtonAction();
    EXPECT_EQ(inUseIds(), std::vector<int>({b}));
    ASSERT_TRUE(storeAnswers([&] { return failed.count() == 1; }));
    EXPECT_EQ(model.toolsArray().size(), 2u);
    EXPECT_EQ(inUseIds(), std::vector<int>({b, a}));
    EXPECT_EQ(setting("ALARM_ARRAY"), QStringLiteral("  %1 %2").arg(b).arg(a));
}

// The main thread never waits for the store: with the store worker busy (a long export),
// every preset call returns at once and shows nothing new; the answers come once the
// worker is free.
TEST_F(ToolsFixture, PresetCallsReturnAtOnceWhileTheStoreIsBusy)
{
    const int p = addPreset("P", "DC V", 0, 5);
    UserDefaults::standardUserDefaults().setString("ALARM_ARRAY", QStringLiteral(" %1").arg(p));
    AlarmPresetEditorModel editor;
    QObject editorScreen;
    std::optional<bool> saved;
    QSignalSpy answers(&model, &ToolsTabModel::changed);
    {
        StoreWorkerLatch busy;
        model.loadAlarmDataFromLocal();
        model.reloadTools();
        editor.save("new", &editorScreen, [&](bool ok) { saved = ok; });
        QCoreApplication::processEvents();
        EXPECT_TRUE(model.toolsArray().empty());
        EXPECT_TRUE(model.toolInUseArray().empty());
        EXPECT_FALSE(saved);
        EXPECT_EQ(answers.count(), 0);
        busy.open();
        ASSERT_TRUE(storeAnswers([&] { return answers.count() == 2 && saved; }));
    }
    EXPECT_EQ(inUseIds(), std::vector<int>({p}));
    // Asked for before the new preset: a read sees every write asked before it, and may see
    // one asked after it (it runs on a reader beside the writer).
    EXPECT_GE(model.toolsArray().size(), 1u);
    EXPECT_TRUE(*saved);
    model.reloadTools();
    ASSERT_TRUE(storeAnswers([&] { return answers.count() == 3; }));
    EXPECT_EQ(model.toolsArray().size(), 2u);

    // A screen closed before the answer gets none.
    bool late = false;
    {
        StoreWorkerLatch busy;
        auto gone = std::make_unique<QObject>();
        editor.save("late", gone.get(), [&](bool) { late = true; });
        gone.reset();
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(late);
    EXPECT_EQ(StoreService::instance().writer().getAllTools().size(), 3u);   // stored all the same
}

TEST_F(ToolsFixture, MultipleAlarmSwitchWrites)
{
    auto &d = UserDefaults::standardUserDefaults();
    d.setString("ZOVA_SINGLE_ALARM", "1");
    ToolsTabModel::switchValueChange(true);
    EXPECT_EQ(setting("ZOVA_MULTIP_ALARM"), "1");
    EXPECT_EQ(setting("ZOVA_SINGLE_ALARM"), "0");
    EXPECT_EQ(setting("ZOVA_ALARM_ON"), "1");
    EXPECT_TRUE(ToolsTabModel::multipleAlarmOn());
    d.setString("ZOVA_SINGLE_ALARM", "1");
    ToolsTabModel::switchValueChange(false);
    EXPECT_EQ(setting("ZOVA_MULTIP_ALARM"), "0");
    EXPECT_EQ(setting("ZOVA_ALARM_ON"), "0");
    EXPECT_EQ(setting("ZOVA_SINGLE_ALARM"), "1"); // left as it was
    EXPECT_FALSE(ToolsTabModel::multipleAlarmOn());
}

TEST(ToolsTabGeometryTest, GridAddButtonAndRowTexts)
{
    struct Grid { int n; QRect add; int width; };
    for (const Grid &g : {Grid{0, {3, 10, 75, 89}, 80}, Grid{1, {3, 116, 75, 89}, 80}, Grid{3, {83, 116, 75, 89}, 160},
                          Grid{4, {163, 10, 75, 89}, 240}}) {
        EXPECT_EQ(ToolsTabModel::addButtonFrame(g.n), g.add) << g.n;
        EXPECT_EQ(ToolsTabModel::contentSize(g.n), QSize(g.width, 212)) << g.n;
    }
    EXPECT_EQ(ToolsTabModel::iconFrame(0), QRect(3, 0, 80, 106));
    EXPECT_EQ(ToolsTabModel::iconFrame(1), QRect(3, 106, 80, 106));
    EXPECT_EQ(ToolsTabModel::iconFrame(2), QRect(83, 0, 80, 106));

    struct Row { std::optional<QString> type; int min, max; QString unit, range; };
    const Row rows[] = {
        {QStringLiteral("DC mV"), -45, 100, "mV", "DC -45mV - DC 100mV"},
        {QStringLiteral(" Ω"), 0, 100, "Ω", " 0Ω -  100Ω"},
        {QStringLiteral("%1 %2"), 1, 2, "%2", "%1 1%2 - %1 2%2"}, // texts are not format strings
        {QStringLiteral("V"), 0, 1, "", ""},                      // fewer than two words
        {std::nullopt, 0, 0, "", ""},
    };
    for (const Row &r : rows) {
        ZOVAToolModel t;
        t.alarmType = r.type;
        t.alarmMin = r.min;
        t.alarmMax = r.max;
        EXPECT_EQ(ToolsTabModel::unitText(t), r.unit);
        EXPECT_EQ(ToolsTabModel::rangeText(t), r.range);
    }
}
