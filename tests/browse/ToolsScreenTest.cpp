/*
 * Runs the tools screen and its preset editor with clicks, wheel turns and a timer advanced by
 * hand, and checks the outcome on screen, in the settings and in the store. Tests that need
 * presets or settings write them first; open() then builds the screen and lets the store's answer
 * arrive. Tapping an icon changes the in-use list, which also fills the table of rows. The editor
 * stores a new preset, and AlarmChecker later loads it to judge readings.
 */
#include "StoreTestAccess.h"
#include "StoreService.h"
#include "AlarmChecker.h"
#include "WidgetTestSupport.h"
#include "AlarmOutput.h"
#include "AppStyle.h"
#include "BrowseTestSupport.h"
#include "I18NDriver.h"
#include "ImageButton.h"
#include "MainScreen.h"
#include "ManualTimerService.h"
#include "ScreenHost.h"
#include "UISwitch.h"
#include "WheelPicker.h"
#include "FitLabel.h"
#include "ZOVAAlarmCell.h"
#include "ZOVAToolAddController.h"
#include "ZOVAToolController.h"
#include "NavigationStack.h"
#include "ZOVACustomTabBar.h"
#include "ZOVATabBarController.h"
#include "ZOVAToolIconView.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// Counts the alarms it is asked to play, so a test can tell how often one sounded.
struct CountingOutput : AlarmOutput
{
    void play() override { ++plays; }
    int plays = 0;
};

struct ToolsScreenFixture : ::testing::Test
{
    void SetUp() override
    {
        // The tables have to exist before a test adds its first preset.
        ASSERT_TRUE(StoreTestAccess::writer().createAllTableNeeded());
        ZOVAToolController::setTimerService(&timers);
    }
    // The timer service is set on the class and not on one screen, so it would outlive this
    // fixture; the pointer is cleared while timers still exists.
    void TearDown() override { ZOVAToolController::setTimerService(nullptr); }

    // A height of 568 builds the screen with true, any other, such as 480, with false. The call
    // returns once the store has answered, so the icons can be looked up straight away.
    void open(int height = 568)
    {
        host.resize(320, height);
        tools = new ZOVAToolController(height == 568);
        host.setRootScreen(tools);
        host.show();
        QCoreApplication::processEvents();
        storeAnswered();
    }
    ZOVAToolIconView *icon(int id) const { return tools->iconForAlarmID(id); }
    // Press and release are separate so that a test can advance the timer between them.
    void press(ZOVAToolIconView *i) { QTest::mousePress(i->iconButton(), Qt::LeftButton); }
    void release(ZOVAToolIconView *i) { QTest::mouseRelease(i->iconButton(), Qt::LeftButton); }
    std::vector<int> inUse() const
    {
        std::vector<int> ids;
        for (const auto &t : tools->model().toolInUseArray())
            ids.push_back(t.alarmID);
        return ids;
    }

    // Members are destroyed in reverse order, so host and its screens go before the timers
    // declared here.
    ManualTimerService timers;
    ScreenHost host;
    ZOVAToolController *tools = nullptr;
};
} // namespace

TEST_F(ToolsScreenFixture, TapSwitchesOnReleaseAndAHoldSwitchesOnceAtTwoSeconds)
{
    const int a = addPreset("A", "DC V", 0, 10);
    open();
    // Created after open(), so updates made while the screen loads are not counted.
    UpdateAlarmsSpy spy;

    // Released before 2.0 s: one switch, on release; the hold never follows.
    press(icon(a));
    // One millisecond short of the 2000 ms hold, so nothing has switched yet and the release
    // counts as the tap. The later 5000 ms prove that the release also ended the hold; otherwise
    // the count would reach 2.
    timers.advance(1999);
    EXPECT_EQ(spy.count, 0);
    release(icon(a));
    EXPECT_EQ(spy.count, 1);
    EXPECT_EQ(inUse(), std::vector<int>({a}));
    EXPECT_TRUE(icon(a)->iconButton()->isSelected());
    timers.advance(5000);
    EXPECT_EQ(spy.count, 1);

    // Held: switches at 2.0 s without waiting, the release adds nothing.
    press(icon(a));
    // The preset was put in use by the tap above, so this hold takes it out again: the count goes
    // from 1 to 2 and the in-use list becomes empty.
    timers.advance(2000);
    EXPECT_EQ(spy.count, 2);
    EXPECT_TRUE(inUse().empty());
    release(icon(a));
    timers.advance(5000);
    EXPECT_EQ(spy.count, 2);
    EXPECT_FALSE(icon(a)->iconButton()->isSelected());

    // A touch that leaves the icon before 2.0 s is no tap and no hold either.
    press(icon(a));
    timers.advance(500);
    // The point (-20, -20) lies above and to the left of the button, so the finger is lifted
    // outside it. The count stays at 2 even after the hold time has passed.
    QTest::mouseRelease(icon(a)->iconButton(), Qt::LeftButton, {}, QPoint(-20, -20));
    timers.advance(5000);
    EXPECT_EQ(spy.count, 2);
}

TEST_F(ToolsScreenFixture, RowsShowTheInUseListAndTheirDeleteTakesAPresetOutOfUse)
{
    const int a = addPreset("volts", "DC V", -5, 12);
    const int b = addPreset("ohms", " Ω", 0, 100);
    // Written before open() so that the screen loads it. The ids are separated by spaces after two
    // leading ones, and 77 belongs to neither preset; its row shows a number and no texts.
    UserDefaults::standardUserDefaults().setString("ALARM_ARRAY", QStringLiteral("  %1 77 %2").arg(a).arg(b));
    open(480);
    ASSERT_EQ(tools->alarmTableView()->count(), 3);
    struct Row { QString id, unit, name, range; };
    // The unit text is split at its space: "DC V" with -5 and 12 gives "DC -5V - DC 12V". For " Ω"
    // the part before the space is empty but the space stays, hence the leading blank and the two
    // blanks before 100.
    const Row rows[] = {{"1.", "V", "volts", "DC -5V - DC 12V"}, {"2.", "", "", ""}, {"3.", "Ω", "ohms", " 0Ω -  100Ω"}};
    for (int r = 0; r < 3; ++r) {
        ZOVAAlarmCell *cell = tools->cellAt(r);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->idLabel()->text(), rows[r].id);
        EXPECT_EQ(cell->unitLabel()->text(), rows[r].unit);
        EXPECT_EQ(cell->nameLabel()->text(), rows[r].name);
        EXPECT_EQ(cell->rangeLabel()->text(), rows[r].range);
        EXPECT_EQ(cell->tag(), r);
    }
    EXPECT_TRUE(icon(a)->iconButton()->isSelected());
    tools->grab().save(screenshotPath("tools-480.png"));

    UpdateAlarmsSpy spy;
    QTest::mouseClick(tools->cellAt(0)->delButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count, 1);
    // Of a, 77 and b the first is removed, and the unknown 77 is written back as 0. Two rows
    // remain, while both presets are still in the store.
    EXPECT_EQ(setting("ALARM_ARRAY"), QStringLiteral("  0 %1").arg(b));
    EXPECT_FALSE(icon(a)->iconButton()->isSelected());
    EXPECT_EQ(tools->alarmTableView()->count(), 2);
    EXPECT_EQ(StoreTestAccess::writer().getAllTools().size(), 2u);
}

TEST_F(ToolsScreenFixture, EditModeHidesMarkedIconsAndCancelBringsThemBack)
{
    const int a = addPreset("A", "DC V", 0, 1);
    const int b = addPreset("B", "AC V", 0, 1);
    addPreset("C", "DC A", 0, 1);
    open();
    ASSERT_NE(tools->addButton(), nullptr);
    EXPECT_EQ(tools->addButton()->geometry(), QRect(83, 116, 75, 89));
    tools->editButtonAction();
    QCoreApplication::processEvents();
    EXPECT_EQ(tools->addButton(), nullptr);
    for (ZOVAToolIconView *i : tools->iconViews()) {
        EXPECT_FALSE(i->iconButton()->isEnabled());
        EXPECT_TRUE(i->delButton()->isVisible());
        EXPECT_TRUE(i->rect().contains(i->delButton()->geometry())); // not clipped by the icon view
    }
    // Marking only hides an icon: three less two leaves one on screen, and after Cancel all three
    // are back because the store was never changed.
    QTest::mouseClick(icon(a)->delButton(), Qt::LeftButton);
    QTest::mouseClick(icon(b)->delButton(), Qt::LeftButton);
    EXPECT_EQ(tools->iconViews().size(), 1);
    tools->grab().save(screenshotPath("tools-edit-568.png"));
    tools->cancelButtonAction();
    QCoreApplication::processEvents();
    EXPECT_EQ(tools->iconViews().size(), 3);
    EXPECT_EQ(StoreTestAccess::writer().getAllTools().size(), 3u);

    tools->editButtonAction();
    QTest::mouseClick(icon(a)->delButton(), Qt::LeftButton);
    tools->doneButtonAction();
    QCoreApplication::processEvents();
    EXPECT_EQ(tools->iconViews().size(), 2);   // at once, before the store answers
    EXPECT_NE(tools->addButton(), nullptr);
    // Letting the answer in must not bring the deleted icon back, so the count of two is checked
    // again.
    storeAnswered();
    EXPECT_EQ(tools->iconViews().size(), 2);
    EXPECT_EQ(StoreTestAccess::writer().getAllTools().size(), 2u);

    // A list that arrives in edit mode keeps the marked icons hidden.
    tools->editButtonAction();
    QTest::mouseClick(icon(b)->delButton(), Qt::LeftButton);
    // Appearing again brings the icon of b back, so it is marked a second time before the store's
    // answer is let in. The answer holds two presets, and only one may show.
    tools->viewWillAppear(false);
    tools->editButtonAction();
    QTest::mouseClick(icon(b)->delButton(), Qt::LeftButton);
    storeAnswered();
    EXPECT_EQ(tools->iconViews().size(), 1);
}

TEST_F(ToolsScreenFixture, SwitchFollowsTheStoreAndOnlyUserFlipsWrite)
{
    UserDefaults::standardUserDefaults().setString("ZOVA_MULTIP_ALARM", "1");
    open();
    EXPECT_TRUE(tools->alarmSwitch()->isOn());
    EXPECT_FALSE(setting("ZOVA_ALARM_ON")); // showing the stored state writes nothing
    // The switch started on from the stored "1", so one click turns it off and writes "0" under
    // both keys.
    QTest::mouseClick(tools->alarmSwitch(), Qt::LeftButton);
    EXPECT_EQ(setting("ZOVA_MULTIP_ALARM"), "0");
    EXPECT_EQ(setting("ZOVA_ALARM_ON"), "0");
}

// A preset made in the editor and put in use sounds the live alarm for a reading outside it.
TEST_F(ToolsScreenFixture, PresetMadeInTheEditorAndPutInUseSoundsTheAlarm)
{
    open(480);
    QTest::mouseClick(tools->addButton(), Qt::LeftButton);
    auto *editor = qobject_cast<ZOVAToolAddController *>(host.topScreen());
    ASSERT_NE(editor, nullptr);
    WheelPicker *picker = editor->toolPicker();

    // Type: AC voltage, unit V (clicks on the rows below the band).
    editor->typeBtnAction();
    ASSERT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->selectedRowInComponent(0), 0);
    // The first wheel chooses the type and the second the unit. Row 1 in each gives AC and V, and
    // the upper limit label follows at once with its initial 999.
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->rowCentre(0, 1));
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->rowCentre(1, 1));
    EXPECT_EQ(editor->toolTypeLabel()->text(), "V");
    EXPECT_EQ(editor->maxValueLabel()->text(), "AC 999 V");
    editor->grab().save(screenshotPath("editor-type-wheels-480.png"));
    editor->typeBtnAction();
    EXPECT_FALSE(picker->isVisible());

    // Upper limit 230: hundreds 2, tens 3, units 0.
    editor->maxBtnAction();
    // One wheel for the sign and three for the digits. On a digit wheel the row equals the digit,
    // so rows 2, 3 and 0 read 230; the units wheel has to be turned as well because the limit
    // started at 999.
    EXPECT_EQ(picker->numberOfComponents(), 4);
    EXPECT_EQ(picker->selectedRowInComponent(0), 0);
    for (auto [component, row] : {std::pair{1, 2}, std::pair{2, 3}, std::pair{3, 0}})
        turnTo(picker, component, row);
    EXPECT_EQ(editor->maxValueLabel()->text(), "AC 230 V");
    editor->grab().save(screenshotPath("editor-value-wheels-480.png"));
    // The same button closes the wheels again, as the type button did above.
    editor->maxBtnAction();

    // Lower limit 0: opens on "+".
    editor->minBtnAction();
    EXPECT_EQ(picker->selectedRowInComponent(0), 0);
    editor->minBtnAction();

    // Has to exist before Done is pressed, since the missing name is reported through an alert.
    // The count stays at 1 to the end, so saving with a name raises no further one.
    AlertRecorder alerts;
    editor->doneButtonAction();
    EXPECT_EQ(alerts.requests.size(), 1); // no name yet
    EXPECT_EQ(host.topScreen(), editor);
    editor->nameTextField()->setText("mains");
    editor->doneButtonAction();
    editor->doneButtonAction();   // pressed again while the store answers: stored once
    EXPECT_EQ(host.topScreen(), editor);
    storeAnswered();
    EXPECT_EQ(alerts.requests.size(), 1);
    // The editor is still on top after the first answer; it leaves once the pending events have
    // run, and the tools screen then needs an answer of its own before its icons can be used.
    QCoreApplication::processEvents();
    storeAnswered();
    ASSERT_EQ(host.topScreen(), tools);
    // The setting keeps the text of the label, type and unit included, and not just the number.
    EXPECT_EQ(setting("Alarm_max"), "AC 230 V");

    const auto presets = StoreTestAccess::writer().getAllTools();
    ASSERT_EQ(presets.size(), 1u);
    // The preset is put in use and the alarm switch flipped before the checker loads its list
    // below.
    QTest::mouseClick(icon(presets[0].alarmID)->iconButton(), Qt::LeftButton);
    QTest::mouseClick(tools->alarmSwitch(), Qt::LeftButton);

    CountingOutput output;
    AlarmChecker checker(&output);
    bool arrived = false;
    // The presets arrive later through the callback, so the test waits for it before it checks a
    // reading.
    checker.updateAlarmModelArray([&] { arrived = true; });
    ASSERT_TRUE(storeAnswers([&] { return arrived; }));
    // The limits are 0 and 230: 229.5 lies inside, 231 lies outside and sounds, and the same 231
    // as DC does not match an AC preset. One play in all.
    EXPECT_EQ(checker.check(229.5f, "V", "AC"), 0);
    EXPECT_EQ(checker.check(231.0f, "V", "AC"), 1);
    EXPECT_EQ(checker.check(231.0f, "V", "DC"), 0);
    EXPECT_EQ(output.plays, 1);
}

// Inside the tab container the editor's wheels sit above the tab bar, every row in reach,
// on both screen heights.
TEST_F(ToolsScreenFixture, EditorWheelsLieAboveTheTabBar)
{
    for (const int height : {480, 568}) {
        SCOPED_TRACE(height);
        ScreenHost window;
        window.resize(320, height);
        window.setRootScreen(new HostedScreen);
        window.show();
        auto *tabs = new ZOVATabBarController;
        tabs->resize(320, height);
        auto *list = new ZOVAToolController(height == 568);
        QList<NavigationStack *> stacks;
        // Four tabs with the tools screen in the third; the others hold blank screens.
        for (int t = 0; t < 4; ++t)
            stacks << new NavigationStack(t == 2 ? static_cast<HostedScreen *>(list) : new HostedScreen);
        tabs->setViewControllers(stacks);
        tabs->setselectedBarIndex(2);
        window.presentScreen(tabs, false);
        QCoreApplication::processEvents();

        QTest::mouseClick(list->addButton(), Qt::LeftButton);
        QCoreApplication::processEvents();
        auto *editor = qobject_cast<ZOVAToolAddController *>(stacks.at(2)->topViewController());
        ASSERT_NE(editor, nullptr);
        editor->typeBtnAction();
        WheelPicker *picker = editor->toolPicker();
        ASSERT_TRUE(picker->isVisible());
        // Wheels and bar sit in different parents, so both are mapped to the window before their
        // edges are compared.
        const QRect bar(tabs->customTabBar()->mapTo(&window, QPoint(0, 0)), tabs->customTabBar()->size());
        const QRect wheels(picker->mapTo(&window, QPoint(0, 0)), picker->size());
        EXPECT_LE(wheels.bottom(), bar.top()) << "wheels end at " << wheels.bottom() << ", the bar starts at " << bar.top();
        EXPECT_GE(wheels.top(), 0);
    }
}

// A tile's unit is drawn whole inside it, however wide ("mV", "kHz"), as large as it fits;
// in Edit mode the icons that do nothing look so: their labels dimmed with the picture.
TEST_F(ToolsScreenFixture, TileUnitsFitAndEditModeDimsTheIcons)
{
    const int volts = addPreset("V", "DC V", 0, 1);
    const int millivolts = addPreset("mV", "DC mV", 0, 1);
    const int kilohertz = addPreset("kHz", "AC kHz", 0, 1);
    open();
    for (const int id : {volts, millivolts, kilohertz}) {
        const QLabel *flag = icon(id)->iconFlagLabel();
        SCOPED_TRACE(flag->text().toStdString());
        EXPECT_FALSE(flag->text().isEmpty());
        // The text has to leave at least 4 pixels of the label's width free. The 16 pixel floor
        // below keeps a wide unit readable, so it cannot pass by shrinking without end.
        EXPECT_LE(QFontMetricsF(flag->font()).horizontalAdvance(flag->text()), flag->width() - 4);
        EXPECT_GE(flag->font().pixelSize(), 16);
    }
    // A single letter fits as it is and keeps the full size.
    EXPECT_EQ(icon(volts)->iconFlagLabel()->font().pixelSize(), ZOVAToolIconView::FlagPixelSize);
    // A colour set by a style sheet reaches the palette only when the label is polished, so that
    // is forced before the colour is read.
    const auto colour = [](const QLabel *label) {
        label->ensurePolished();
        return label->palette().color(label->foregroundRole());
    };
    // Taken before Edit mode, to show that the names change colour there and get the same one back
    // after Cancel.
    const QColor enabled = colour(icon(volts)->iconNameLabel());
    tools->editButtonAction();
    QCoreApplication::processEvents();
    for (ZOVAToolIconView *i : tools->iconViews()) {
        EXPECT_EQ(i->iconButton()->currentState(), ImageButton::Disabled);
        EXPECT_EQ(colour(i->iconNameLabel()), AppStyle::color(AppStyle::Disabled));
        EXPECT_EQ(colour(i->iconFlagLabel()), AppStyle::color(AppStyle::Disabled));
        EXPECT_NE(colour(i->iconNameLabel()), enabled);
    }
    tools->cancelButtonAction();
    QCoreApplication::processEvents();
    for (ZOVAToolIconView *i : tools->iconViews())
        EXPECT_EQ(colour(i->iconNameLabel()), enabled);
    // Saves pictures of both modes in each language and checks nothing. The first two letters name
    // the file, so "zh-Hans" gives tools-tiles-zh.
    for (const char *language : {"en", "zh-Hans"}) {
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(language));
        ScreenHost screens;
        screens.resize(320, 568);
        auto *shown = new ZOVAToolController(true);
        screens.setRootScreen(shown);
        screens.show();
        QCoreApplication::processEvents();
        storeAnswered();
        keepShot(&screens, QStringLiteral("tools-tiles-%1").arg(QString::fromLatin1(language).left(2)));
        shown->editButtonAction();
        QCoreApplication::processEvents();
        keepShot(&screens, QStringLiteral("tools-edit-%1").arg(QString::fromLatin1(language).left(2)));
    }
    // The driver is shared by the whole program, so English is restored for the tests that follow.
    I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
}

// A row with a long range reads whole beside its delete button: drawn smaller, never under it
// (its texts are the same in every language).
TEST_F(ToolsScreenFixture, ALongRowReadsWholeBesideItsDeleteButton)
{
    // By the range format this reads "DC 5mV - DC 999mV", a long text for a row that also holds a
    // name and a button.
    const int a = addPreset("Bat12", "DC mV", 5, 999);
    UserDefaults::standardUserDefaults().setString("ALARM_ARRAY", QStringLiteral("  %1").arg(a));
    open(568);
    ZOVAAlarmCell *cell = tools->cellAt(0);
    ASSERT_NE(cell, nullptr);
    for (FitLabel *label : {cell->nameLabel(), cell->rangeLabel()}) {
        SCOPED_TRACE(label->fullText().toStdString());
        // fullText is what the label was given and text what it draws, so equality rules out a
        // shortened text; the width check then rules out a clipped one.
        EXPECT_EQ(label->text(), label->fullText()) << "shown whole";
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width());
        EXPECT_LT(label->geometry().right(), cell->delButton()->geometry().left());
    }
    EXPECT_EQ(cell->nameLabel()->fullText(), QStringLiteral("Bat12"));
    EXPECT_TRUE(cell->rangeLabel()->fullText().endsWith(QStringLiteral("999mV"))) << cell->rangeLabel()->fullText().toStdString();
    // The row's right end, its delete button, is in the list's sight.
    const QRect button(cell->delButton()->mapTo(tools->alarmTableView()->viewport(), QPoint(0, 0)),
                       cell->delButton()->size());
    EXPECT_TRUE(tools->alarmTableView()->viewport()->rect().contains(button));
    keepShot(&host, QStringLiteral("tools-in-use-row"));
}
