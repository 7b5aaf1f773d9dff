/*
 * Runs the history screen in a host widget against the test store: recordings are written through
 * the store's writer, the screen is opened, and mouse events or direct calls act on it before
 * names, alerts and stored rows are checked. Store work runs in three ways. Usually the answer is
 * there when the call returns; HeldRunner keeps tasks back until a case releases them; holdStore
 * returns the work to the service's own threads while a second connection locks the file. The
 * cases that change the language or the menu hook put them back at their end, since both outlive a
 * case.
 */
#include "StoreTestAccess.h"
#include "EventWait.h"
#include "StoreService.h"
#include "ZOVADBManager.h"
#include "HistoryTestSupport.h"
#include "WidgetTestSupport.h"
#include "BaseDao.h"
#include "FMDatabase.h"
#include "CompareChartView.h"
#include "HistoryListModel.h"
#include "HistoryRowDelegate.h"
#include "BusyOverlay.h"
#include "ImageButton.h"
#include "ScreenHost.h"
#include "RowDeleteActions.h"
#include "ZOVAHistoryChangeColorView.h"
#include "ZOVAHistoryCompareControllerViewController.h"
#include "ZOVAHistoryController.h"
#include "ZOVAHistoryDetailController.h"
#include "ZOVANavigationBar.h"
#include "AlarmChecker.h"
#include "DB.h"
#include "SettingManager.h"
#include "RecordingSave.h"
#include "I18NDriver.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <future>

using namespace HistoryTest;

namespace {
// Gives each case an empty history, a 320 by 568 host and helpers that turn rows into positions
// and gestures. The ids are kept in seeding order, so ids[0] belongs to "#1".
class HistoryScreenTest : public HistoryFixture
{
protected:
    void SetUp() override
    {
        HistoryFixture::SetUp();
        // Every case lists only the recordings it seeds, whatever ran before it.
        for (const char *table : {"tb_History_detail", "tb_History"})
            ASSERT_TRUE(StoreTestAccess::writer().database()->executeUpdate(QStringLiteral("DELETE FROM %1").arg(QLatin1StringView(table))));
        // With the hold at 0 a case can check right after opening the compare screen that it is no
        // longer waiting.
        ZOVAHistoryCompareControllerViewController::setHoldMilliseconds(0);
    }
    // {#1 V, #2 A, #3 N, #4 Ω, #5 "", #6 " "}, #1 with 12 readings.
    void seed()
    {
        // "N", the empty type and the blank match none of the filters, so those three rows are
        // listed under All only.
        const QStringList types{"V", "A", "N", QString(QChar(0x03A9)), "", " "};
        for (int i = 0; i < types.size(); ++i) {
            std::vector<ZOVAHistoryDetailModel> list;
            if (i == 0) {
                for (int k = 0; k < 12; ++k)
                    list.push_back(reading(float(k), QStringLiteral("V")));
            }
            ZOVAHistoryModel m = recording(QStringLiteral("#%1").arg(i + 1), types[i]);
            // The count is a text of its own in the header, so it has to be set to agree with the
            // readings stored beside it.
            m.historyRecordCount = QString::number(list.size());
            ids << StoreTestAccess::writer().addHistoryWithDetails(m, list);
        }
    }
    ZOVAHistoryController *open() { return openIn(host); }
    static ZOVAHistoryController *openIn(ScreenHost &screens)
    {
        auto *list = new ZOVAHistoryController;
        // The offsets used by the gestures rely on this width; x = 290, for example, has to land
        // on the delete button.
        screens.resize(320, 568);
        screens.setRootScreen(list);
        screens.show();
        return list;
    }
    QStringList names(ZOVAHistoryController *list)
    {
        QStringList out;
        for (int r = 0; r < list->model()->rowCount(); ++r)
            out << list->model()->data(list->model()->index(r, 0)).toString();
        return out;
    }
    QString rightButton(ZOVAHistoryController *list)
    {
        // An absent item and one that is no button both give an empty text, which the cases read
        // as no button being there.
        auto *b = qobject_cast<QAbstractButton *>(list->navigationBar()->rightItem());
        return b ? b->text() : QString();
    }
    QPoint rowPoint(ZOVAHistoryController *list, int row, QPoint inRow)
    {
        // The position is in viewport coordinates, so the same offset hits the same spot in
        // whichever row is asked for.
        return list->historyTableView()->visualRect(list->model()->index(row, 0)).topLeft() + inRow;
    }
    void drag(ZOVAHistoryController *list, QPoint from, QPoint to)
    {
        // A list view takes its mouse events on the viewport, so the gesture goes there and not to
        // the view itself.
        QWidget *vp = list->historyTableView()->viewport();
        QTest::mousePress(vp, Qt::LeftButton, {}, from);
        QTest::mouseMove(vp, to);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, to);
    }
    // Whether a waiting cover is over the screens.
    static bool covered(const ScreenHost &screens)
    {
        // The search starts at the window, so a cover laid over the whole host is found as well as
        // one inside a screen. Without any cover the answer is false.
        const auto covers = screens.window()->findChildren<BusyOverlay *>();
        return std::any_of(covers.begin(), covers.end(), [](const BusyOverlay *c) { return c->isShowing(); });
    }
    // Store work on its own threads, and another program holding the store (nullptr where it
    // cannot): the writer opens the file again beside it, as at a start.
    static sqlite3 *holdStore()
    {
        // Synchronous work would wait for the lock on the test's own thread, which is the one that
        // has to release it.
        TaskRunner::setCurrent(nullptr);
        StoreService::instance().closeConnections();
        sqlite3 *other = nullptr;
        if (sqlite3_open(QFile::encodeName(DB::databaseFilePath()).constData(), &other) != SQLITE_OK
            || sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) {
            // SQLite can hand out a handle even when opening fails, so it is closed on both kinds
            // of failure; closing a null handle does nothing.
            sqlite3_close(other);
            return nullptr;
        }
        // The caller owns this connection. It has to commit and close it, and until then other
        // writers are kept out.
        return other;
    }
    ScreenHost host;
    QList<int32_t> ids;
};
} // namespace

TEST_F(HistoryScreenTest, FiltersListTheirTypesWithCountsAndTheCompareButton)
{
    seed();
    auto *list = open();
    EXPECT_EQ(names(list), (QStringList{"#1", "#2", "#3", "#4", "#5", "#6"}));
    EXPECT_EQ(list->model()->countText(0), QStringLiteral("(12)"));
    EXPECT_EQ(list->model()->dateText(0), QStringLiteral("May 06,2014 10:11:12 AM"));
    EXPECT_EQ(rightButton(list), QString());

    struct Case
    {
        HistoryListState::Filter filter;
        QStringList shown;
    };
    // The list ends with All, so the cases also check that every row returns and the Compare
    // button goes away after filtering.
    const Case cases[] = {
        {HistoryListState::Ohm, {"#4"}}, {HistoryListState::Amp, {"#2"}}, {HistoryListState::Volt, {"#1"}},
        {HistoryListState::Cap, {}},     {HistoryListState::Tem, {}},     {HistoryListState::Hz, {}},
        {HistoryListState::All, {"#1", "#2", "#3", "#4", "#5", "#6"}},
    };
    for (const Case &c : cases) {
        QTest::mouseClick(list->filterButton(c.filter), Qt::LeftButton);
        EXPECT_EQ(names(list), c.shown) << int(c.filter);
        EXPECT_TRUE(list->filterButton(c.filter)->isChecked());
        EXPECT_EQ(rightButton(list), c.filter == HistoryListState::All ? QString() : QStringLiteral("Compare"));
        EXPECT_FALSE(list->isLoading());
    }
    QTest::mouseClick(list->filterButton(HistoryListState::Volt), Qt::LeftButton);
    EXPECT_EQ(list->model()->countText(0), QStringLiteral("(12)")); // from the grouped count
}

// A recording the store took once another program let it go appears in the open list, under
// the filter the user chose, without reopening History.
TEST_F(HistoryScreenTest, HeldRecordingsThatLandAreListedAtOnce)
{
    seed();
    auto *list = open();
    QTest::mouseClick(list->filterButton(HistoryListState::Volt), Qt::LeftButton);
    ASSERT_EQ(names(list), QStringList{"#1"});
    ZOVAHistoryModel landed = recording(QStringLiteral("landed"), QStringLiteral("V"));
    landed.historyRecordCount = QStringLiteral("0");
    // Written past the screen, which hears nothing of it; the list therefore still shows one row
    // until the signal is sent.
    ASSERT_GT(StoreTestAccess::writer().addHistoryWithDetails(landed, {}), 0);
    EXPECT_EQ(names(list), QStringList{"#1"});
    HeldSaveNote note;
    note.name = QStringLiteral("landed");
    note.waited = true;
    // The signal alone has to make the screen read again, with the Volt filter still in force.
    emit StoreService::instance().heldSavesStored({note});
    EXPECT_EQ(names(list), (QStringList{"#1", "landed"}));
    EXPECT_TRUE(list->filterButton(HistoryListState::Volt)->isChecked());
}

TEST_F(HistoryScreenTest, SwipeRevealsDeleteAndDeleteGoesBackToAll)
{
    seed();
    auto *list = open();
    QTest::mouseClick(list->filterButton(HistoryListState::Amp), Qt::LeftButton);
    QTest::mouseClick(list->filterButton(HistoryListState::All), Qt::LeftButton);

    // Too short or too steep a drag is no swipe.
    drag(list, rowPoint(list, 1, {200, 38}), rowPoint(list, 1, {165, 38}));
    // The drag above goes 35 pixels left; this one goes 50 left but also 40 down. The one that
    // counts further below goes 100 left and 2 down.
    drag(list, rowPoint(list, 1, {200, 20}), rowPoint(list, 1, {150, 60}));
    EXPECT_FALSE(list->state().reveal().isDelCellStatus());

    host.grab().save(screenshotFile(QStringLiteral("history-list.png")));
    drag(list, rowPoint(list, 1, {220, 38}), rowPoint(list, 1, {120, 40}));
    // A cell's tag is 100 plus its row, so row 1 has the tag 101.
    EXPECT_TRUE(list->state().reveal().isRevealed(101));
    host.grab().save(screenshotFile(QStringLiteral("history-list-revealed.png")));
    // A tap on another row does nothing while the button shows.
    QTest::mouseClick(list->historyTableView()->viewport(), Qt::LeftButton, {}, rowPoint(list, 3, {100, 38}));
    EXPECT_EQ(host.topScreen(), list);

    // With the row swiped open, x = 290 lands on its delete button, so this click deletes instead
    // of being ignored like the one above.
    QTest::mouseClick(list->historyTableView()->viewport(), Qt::LeftButton, {}, rowPoint(list, 1, {290, 38}));
    EXPECT_EQ(names(list), (QStringList{"#1", "#3", "#4", "#5", "#6"}));
    EXPECT_TRUE(list->filterButton(HistoryListState::All)->isChecked());
    EXPECT_FALSE(list->state().reveal().isDelCellStatus());
    // An id that is not in the store comes back as a blank model, so a record id of 0 means the
    // recording is gone.
    EXPECT_EQ(StoreTestAccess::writer().getHistoryByHistoryRecordID(ids[1]).historyRecordID, 0);
    // The readings of another recording must survive the delete.
    EXPECT_TRUE(StoreTestAccess::writer().getHistoryDetailByRecordId(ids[0]).size() == 12);

    // Back while a button shows only hides it.
    drag(list, rowPoint(list, 0, {220, 38}), rowPoint(list, 0, {120, 38}));
    list->backToMainView();
    EXPECT_FALSE(list->state().reveal().isDelCellStatus());
    EXPECT_EQ(host.topScreen(), list);
}

TEST_F(HistoryScreenTest, RowTapOpensTheViewerAndCompareDoneOpensTheCompareScreen)
{
    seed();
    std::vector<ZOVAHistoryDetailModel> more{reading(100, QStringLiteral("mV")), reading(200, QStringLiteral("mV"))};
    // Created without a type, this recording is listed under Volt beside "#1", but its readings
    // are in mV, so comparing the two mixes units.
    ids << StoreTestAccess::writer().addHistoryWithDetails(recording(QStringLiteral("#7")), more);
    auto *list = open();
    QTest::mouseClick(list->historyTableView()->viewport(), Qt::LeftButton, {}, rowPoint(list, 0, {100, 38}));
    auto *viewer = qobject_cast<ZOVAHistoryDetailController *>(host.topScreen());
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->title(), QStringLiteral("#1"));
    EXPECT_EQ(viewer->readings()->size(), 12u);
    host.popScreen(false);

    QTest::mouseClick(list->filterButton(HistoryListState::Volt), Qt::LeftButton);
    list->doneButtonAction(); // not in compare mode: nothing selected
    list->compareButtonAction();
    // The button counts as usable only if it is enabled, visible and inside an enabled parent, so
    // locking the whole filter bar is enough to pass.
    EXPECT_FALSE(list->filterButton(HistoryListState::Amp)->isEnabled() && list->filterButton(HistoryListState::Amp)->isVisible()
                 && list->filterButton(HistoryListState::Amp)->parentWidget()->isEnabled());
    // In compare mode with nothing picked, Done shows an alert and opens no screen.
    list->doneButtonAction();
    EXPECT_EQ(alertMessages().last(), QStringLiteral("Select at least one recording."));
    // Under Volt, row 0 is "#1" and row 1 is "#7". Tapping the lower one first makes the tap order
    // differ from the list order.
    QTest::mouseClick(list->historyTableView()->viewport(), Qt::LeftButton, {}, rowPoint(list, 1, {100, 38}));
    QTest::mouseClick(list->historyTableView()->viewport(), Qt::LeftButton, {}, rowPoint(list, 0, {100, 38}));
    host.grab().save(screenshotFile(QStringLiteral("history-list-compare.png")));
    list->doneButtonAction();
    auto *compare = qobject_cast<ZOVAHistoryCompareControllerViewController *>(host.topScreen());
    ASSERT_TRUE(compare);
    EXPECT_FALSE(compare->isWaiting());
    ASSERT_EQ(compare->legendRows().size(), 2);
    EXPECT_EQ(compare->legendRows()[0]->nameLabel()->text(), QStringLiteral("#7")); // tap order
    EXPECT_EQ(compare->legendRows()[1]->nameLabel()->text(), QStringLiteral("#1"));
    EXPECT_EQ(compare->legendRows()[0]->dateLabel()->text(), QStringLiteral("14-05-06 10:11"));
    ASSERT_TRUE(compare->compareView());
    // "#1" runs from 0 to 11 V and "#7" comes to 0.1 and 0.2 V once scaled, so "#1" sets both ends
    // of the range.
    EXPECT_FLOAT_EQ(compare->data().max, 11.0f);
    EXPECT_FLOAT_EQ(compare->data().min, 0.0f);
    ASSERT_TRUE(compare->data().readings && !compare->data().readings->empty()
                && (*compare->data().readings)[0].size() >= 2u);
    EXPECT_FLOAT_EQ((*compare->data().readings)[0].value(1), 0.2f); // mV on the V scale

    host.grab().save(screenshotFile(QStringLiteral("history-compare.png")));
    // The colour buttons are numbered from 50, so 51 belongs to the second legend row. The choice
    // has to reach both the screen's own colours and those of the chart.
    compare->colorChangeButtonAction(51);
    EXPECT_TRUE(compare->isPickerShown());
    compare->selectedButtonAction(9);
    EXPECT_FALSE(compare->isPickerShown());
    EXPECT_EQ(compare->colorArray()[1], QStringLiteral("175 0 254"));
    EXPECT_EQ(compare->compareView()->selectedColors()[1], QStringLiteral("175 0 254"));
    compare->colorChangeButtonAction(50);
    // A tap beside the colours closes the picker without a choice, so the first row keeps its
    // starting colour.
    compare->colorSelectBgBtnAction();
    EXPECT_EQ(compare->colorArray()[0], QStringLiteral("38 190 255"));

    compare->shareButtonAction();
    EXPECT_EQ(share.inViewSheets, 1);
    EXPECT_LE(compare->viewImage().width(), 768);
    // Type 0 makes a mail with the picture attached as data; there is no CSV file, so that path
    // stays empty.
    compare->societyLoginInWithType(0, {});
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_TRUE(mails[0].draft.csvPath.isEmpty());
    ASSERT_EQ(mails[0].dataAttachments.size(), 1);
    EXPECT_EQ(mails[0].dataAttachments[0].fileName, QStringLiteral("photo.png"));
    // This type adds no mail: the count stays at the one made above.
    compare->societyLoginInWithType(5, {});
    EXPECT_EQ(mails.size(), 1u);
    EXPECT_TRUE(share.composerTitles.isEmpty());

    host.popScreen(false);
    EXPECT_FALSE(list->state().isCompareStatus()); // reset on reappearing
}

TEST_F(HistoryScreenTest, CompareShowsLegendWithoutChartWhenEveryRecordingIsEmpty)
{
    ZOVAHistoryModel a = recording(QStringLiteral("a"));
    a.historyRecordID = StoreTestAccess::writer().addHistoryWithDetails(a, {});
    ZOVAHistoryModel gone = recording(QStringLiteral("gone"));
    // No stored recording has this id, so there are no readings to find for it. With the other one
    // empty there is nothing to draw, yet both keep their legend row.
    gone.historyRecordID = 424242;
    auto *compare = new ZOVAHistoryCompareControllerViewController({a, gone});
    host.resize(320, 568);
    host.setRootScreen(compare);
    EXPECT_EQ(compare->legendRows().size(), 2);
    EXPECT_FALSE(compare->compareView());
    compare->pointButtonAction(); // no chart: nothing to do, nothing breaks
    compare->zoomInAction();
}

// Beside the swipe and its button, a row deletes through its context menu (the Delete key:
// RowKeySelectionTest).
TEST_F(HistoryScreenTest, RowsDeleteBySwipeAndContextMenu)
{
    // Chooses the first action at once instead of showing the menu, which would wait for a person.
    // A menu without actions gives a null choice.
    RowDeleteActions::setMenuRunner([](QMenu &menu, const QPoint &) { return menu.actions().value(0); });
    enum class Gesture { SwipeAndButton, ContextMenu };
    const Gesture gestures[] = {Gesture::SwipeAndButton, Gesture::ContextMenu};
    seed();
    auto *list = open();
    QWidget *vp = list->historyTableView()->viewport();
    QStringList expected = names(list);
    for (Gesture g : gestures) {
        SCOPED_TRACE(int(g));
        // Takes row 1 out of the expected names, which then describe the list as it must look
        // after this round's delete.
        const QString gone = expected.takeAt(1);
        // The id has to be read before the gesture, because the row is gone afterwards. This
        // relies on the store returning recordings in the order the list shows them.
        const int32_t id = StoreTestAccess::writer().getAllHistory().at(1).historyRecordID;
        switch (g) {
        case Gesture::SwipeAndButton:
            drag(list, rowPoint(list, 1, {220, 38}), rowPoint(list, 1, {120, 40}));
            QTest::mouseClick(vp, Qt::LeftButton, {}, rowPoint(list, 1, {290, 38}));
            break;
        case Gesture::ContextMenu: {
            const QPoint at = rowPoint(list, 1, {100, 38});
            // The event carries the position, and the position decides which row the menu is for.
            QContextMenuEvent menu(QContextMenuEvent::Mouse, at, vp->mapToGlobal(at));
            QCoreApplication::sendEvent(vp, &menu);
            break;
        }
        }
        EXPECT_EQ(names(list), expected) << gone.toStdString();
        EXPECT_EQ(StoreTestAccess::writer().getHistoryByHistoryRecordID(id).historyRecordID, 0);
        EXPECT_EQ(host.topScreen(), list);
    }
    // A menu away from any row deletes nothing.
    const QPoint below(100, vp->height() - 2);
    QContextMenuEvent nowhere(QContextMenuEvent::Mouse, below, vp->mapToGlobal(below));
    QCoreApplication::sendEvent(vp, &nowhere);
    EXPECT_EQ(names(list), expected);
    // The runner is set statically and would otherwise still choose menu actions in later cases.
    RowDeleteActions::setMenuRunner({});
}

// Names of up to 8 characters, wide Latin or Chinese, fit whole beside the count, which
// stays clear of the delete button.
TEST_F(HistoryScreenTest, EightCharacterNamesFitTheirRow)
{
    auto *list = open();
    const QFont base = list->historyTableView()->font();
    const QString names[] = {QStringLiteral("WWWWWWWW"), QStringLiteral("Feeder12"), QStringLiteral("泵站温度监测记录"),
                             QStringLiteral("MMMMMMMM")};
    // The name and delete areas are asked for separately with and without compare mode, so both
    // layouts are measured.
    for (bool compare : {false, true}) {
        const QRect name = HistoryRowDelegate::nameRect(compare);
        // To the right of the name there must be room for 5 and another 53 pixels before the
        // delete button begins.
        EXPECT_LE(name.right() + 5 + 53, HistoryRowDelegate::deleteRect(compare).left());
        for (const QString &n : names) {
            SCOPED_TRACE(n.toStdString());
            // The font is chosen for each name and may be smaller for a wide one, but 13 pixels is
            // the least that is accepted.
            const QFont f = HistoryRowDelegate::nameFont(base, n, compare);
            EXPECT_LE(QFontMetrics(f).horizontalAdvance(n), name.width());
            EXPECT_GE(f.pixelSize(), 13);
        }
    }
}

// A count of a million shows whole beside the name, drawn smaller rather than cut: its ink
// stays clear of its box's sides.
TEST_F(HistoryScreenTest, AMillionReadingsCountShowsWhole)
{
    ZOVAHistoryModel m = recording(QStringLiteral("Feeder_12"));
    // Only the count text says a million; no readings are stored, since the row shows the header's
    // count.
    m.historyRecordCount = QStringLiteral("1000000");
    StoreTestAccess::writer().addHistoryWithDetails(m, {});
    auto *list = open();
    ASSERT_EQ(list->model()->countText(0), QStringLiteral("(1000000)"));
    // The delegate paints into an image as wide as the screen, so the drawn pixels can be examined
    // one by one.
    QImage row(320, HistoryRowDelegate::RowHeight, QImage::Format_RGB32);
    QPainter p(&row);
    QStyleOptionViewItem option;
    option.initFrom(list->historyTableView()->viewport());
    option.rect = row.rect();
    list->historyTableView()->itemDelegate()->paint(&p, option, list->model()->index(0, 0));
    p.end();
    const QRect box = HistoryRowDelegate::countRect(false);
    // Taken 2 pixels left of the box, where no digit belongs, as the colour to compare the ink
    // with.
    const QColor background = row.pixelColor(box.left() - 2, box.top() + 1);
    // Both start beyond the opposite end. If no ink is found, right stays at -1 and the assertion
    // after the loop stops the case.
    int left = row.width(), right = -1;
    // The scan reaches 3 pixels past each side, so digits that spill over are found too; ink in
    // the box's outermost columns already counts as cut.
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left() - 3; x <= box.right() + 3; ++x)
            if (contrastRatio(row.pixelColor(x, y), background) > 2.0) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GE(right, 0) << "no count drawn";
    EXPECT_GT(left, box.left()) << "cut at the left";
    EXPECT_LT(right, box.right()) << "cut at the right";
    // Shrinking the text must not go too far either: the digits have to span more than half of the
    // box.
    EXPECT_GT(right - left, box.width() / 2) << "drawn too small to read";
}

namespace {
// Holds every store task until the test lets one go, in any order, as readers answer.
class HeldRunner : public TaskRunner
{
public:
    void run(Work work, QObject *context, std::function<void()> done) override
    {
        // The context is held as a QPointer, so a screen destroyed while its task waits here reads
        // as null instead of leaving a dangling pointer.
        held.push_back({std::move(work), QPointer<QObject>(context), std::move(done)});
    }
    // Runs the task held at `index` as the store would, and answers it.
    void release(size_t index)
    {
        // The task leaves the queue before it runs, because its answer may ask for more work; that
        // adds to this vector and could move its elements.
        Task task = std::move(held.at(index));
        held.erase(held.begin() + std::ptrdiff_t(index));
        // The synchronous runner works on the calling thread, so the answer has been delivered
        // when this returns.
        TaskRunner::synchronous().run(std::move(task.work), task.context, std::move(task.done));
    }
    struct Task
    {
        Work work;
        QPointer<QObject> context;
        std::function<void()> done;
    };
    std::vector<Task> held;
};
} // namespace

// A long list shows its first screen as soon as that is read, with nothing over it, and then
// every row; a short one is read once. An answer to an older asking never replaces the list a
// later one showed.
TEST_F(HistoryScreenTest, ALongListShowsItsFirstScreenThenEveryRow)
{
    constexpr int first = ZOVAHistoryController::FirstScreenRows;
    // More rows than the tallest screen shows.
    EXPECT_GE(first * HistoryRowDelegate::RowHeight, 568);
    HeldRunner runner;
    TaskRunner::setCurrent(&runner);
    struct Case
    {
        int recordings;
        size_t reads; // asked of the store to list them all
    };
    // A first read that brings fewer rows than it asked for is known to be the whole list. One
    // that brings exactly that many cannot tell whether more follow, so it needs a second read:
    // first - 1 recordings take one read, first recordings take two.
    for (const Case c : {Case{0, 1}, Case{first - 1, 1}, Case{first, 2}, Case{2 * first + 3, 2}}) {
        SCOPED_TRACE(c.recordings);
        for (const char *table : {"tb_History_detail", "tb_History"})
            ASSERT_TRUE(StoreTestAccess::writer().database()->executeUpdate(QStringLiteral("DELETE FROM %1").arg(QLatin1StringView(table))));
        QStringList all;
        for (int i = 0; i < c.recordings; ++i) {
            all << QStringLiteral("r%1").arg(i, 3, 10, QLatin1Char('0'));
            ASSERT_GT(StoreTestAccess::writer().addHistoryWithDetails(recording(all.back()), {}), 0);
        }
        // Each round has a host of its own, which takes the previous round's screen away with it.
        ScreenHost screens;
        auto *list = openIn(screens);
        ASSERT_EQ(runner.held.size(), 1u);
        runner.release(0);
        // For a short list mid() returns all of it, so the same check covers both kinds.
        EXPECT_EQ(names(list), all.mid(0, first));
        EXPECT_FALSE(covered(screens));
        // One task has been answered; a long list has by now asked for its second read, a short
        // one has nothing left to ask.
        ASSERT_EQ(runner.held.size(), c.reads - 1);
        EXPECT_EQ(list->isLoading(), c.reads > 1);
        if (c.reads > 1)
            runner.release(0);
        EXPECT_EQ(names(list), all);
        EXPECT_FALSE(list->isLoading());
    }

    // The rest of the list still on its way when the user picks a filter that answers first.
    ASSERT_GT(StoreTestAccess::writer().addHistoryWithDetails(recording(QStringLiteral("amps"), QStringLiteral("A")), {}), 0);
    // The last round left 2 * first + 3 recordings, so opening again takes two reads, and the
    // second is still held after the release.
    auto *list = open();
    runner.release(0);
    ASSERT_EQ(runner.held.size(), 1u);
    QTest::mouseClick(list->filterButton(HistoryListState::Amp), Qt::LeftButton);
    ASSERT_EQ(runner.held.size(), 2u);
    // Index 1 is the filter's read, asked later but answered first. The older read for the whole
    // list is then alone at index 0, and its late answer must not replace the filtered rows.
    runner.release(1);
    EXPECT_EQ(names(list), QStringList{"amps"});
    runner.release(0);
    EXPECT_EQ(names(list), QStringList{"amps"});
    EXPECT_FALSE(list->isLoading());
    // The runner is a local of this case, so the process-wide pointer has to stop referring to it
    // before it goes.
    TaskRunner::setCurrent(&TaskRunner::synchronous());
}

// Another program holds the store (BEGIN EXCLUSIVE on its write-ahead log, as on any home with
// shared memory maps) from before the start, and the store's writer waits behind it, busy with
// the service's own work, until the test lets it go. The live screen asks its presets, History
// is opened (a list longer than its first screen: both of its reads) and a recording tapped:
// each is answered from a reader while the writer still waits.
TEST_F(HistoryScreenTest, AHeldStoreListsEveryRowAndOpensARecordingWhileTheWriterWaits)
{
    // Five rows more than the first screen, so the list needs its second read as well.
    constexpr int count = ZOVAHistoryController::FirstScreenRows + 5;
    QStringList all;
    for (int i = 0; i < count; ++i) {
        all << QStringLiteral("r%1").arg(i, 3, 10, QLatin1Char('0'));
        std::vector<ZOVAHistoryDetailModel> list;
        // The loop condition includes i, so only the first recording gets its 12 readings; that is
        // the one opened later.
        for (int k = 0; i == 0 && k < 12; ++k)
            list.push_back(reading(float(k), QStringLiteral("V")));
        ZOVAHistoryModel m = recording(all.back());
        m.historyRecordCount = QString::number(list.size());
        ASSERT_GT(StoreTestAccess::writer().addHistoryWithDetails(m, list), 0);
    }
    ZOVAToolModel preset;
    preset.alarmName = QStringLiteral("in use");
    const int presetId = StoreTestAccess::writer().addToolByToolModel(preset);
    ASSERT_GT(presetId, 0);
    // The checker finds its presets through the ids in this setting, so the setting is written
    // before the checker is asked.
    SettingManager::saveSettringData(AlarmChecker::formatAlarmArray({presetId}), SettingKeys::AlarmArray);

    StoreService &service = StoreService::instance();
    sqlite3 *other = holdStore();
    ASSERT_TRUE(other);
    auto release = std::make_shared<std::promise<void>>();
    // Unlike a plain future, a shared one can be copied, so the writer's step holds a copy of its
    // own.
    std::shared_future<void> released = release->get_future().share();
    bool writerFree = false;
    // Keeps the writer busy until the promise is set. Whatever is answered before that cannot have
    // come from the writer.
    service.writeInSteps(nullptr, {[released](ZOVADBManager &) { released.wait(); }}, [&writerFree] { writerFree = true; });

    AlarmChecker checker;
    bool presetsIn = false;
    checker.updateAlarmModelArray([&presetsIn] { presetsIn = true; });
    auto *list = open();
    // Results are collected in flags instead of being asserted here: leaving the case early would
    // keep the writer waiting and the store locked.
    const bool listedWhileHeld =
        QTest::qWaitFor([&] { return presetsIn && names(list) == all && !list->isLoading(); }, kEventWaitMs);
    bool openedWhileHeld = false;
    if (listedWhileHeld) {
        QTest::mouseClick(list->historyTableView()->viewport(), Qt::LeftButton, {}, rowPoint(list, 0, {100, 38}));
        auto *viewer = qobject_cast<ZOVAHistoryDetailController *>(host.topScreen());
        // The null check comes first, as a tap that opened no viewer must end as false and not
        // reach the wait.
        openedWhileHeld = viewer && QTest::qWaitFor([&] { return viewer->readings() && !viewer->isWaiting(); }, kEventWaitMs)
                          && viewer->readings()->size() == 12u;
    }
    // Read before the release, since it shows that the answers above came while the writer was
    // still waiting.
    const bool writerWasHeld = !writerFree;
    // The writer's step is let go first and the file lock after it; only with both gone can the
    // writer finish.
    release->set_value();
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // The writer's answer sets a local flag by reference, so the case has to wait for it before it
    // may end.
    EXPECT_TRUE(QTest::qWaitFor([&] { return writerFree; }, kEventWaitMs));

    EXPECT_TRUE(writerWasHeld);
    EXPECT_TRUE(presetsIn);
    ASSERT_EQ(checker.alarmModelArray().size(), 1u);
    EXPECT_EQ(checker.alarmModelArray()[0].alarmName.value_or(QString()), QStringLiteral("in use"));
    EXPECT_TRUE(listedWhileHeld) << names(list).size();
    EXPECT_TRUE(openedWhileHeld);
    EXPECT_TRUE(alerts.empty());
    // Empties the alarm list again, so that no later case looks for this preset.
    SettingManager::saveSettringData(QString(), SettingKeys::AlarmArray);
}

// A recording saved while another program holds the store waits in the outbox: History lists
// it at once as waiting (in the user's language), not openable, and once the store is free
// and has it, lists it once, as stored.
TEST_F(HistoryScreenTest, ASaveWaitingForAHeldStoreIsListedAsWaitingThenOnceAsStored)
{
    const struct
    {
        const char *language;
        QString waitingText;
    } cases[] = {{"en", QStringLiteral("Waiting to be saved")}, {"zh-Hans", QStringLiteral("等待保存")}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        ASSERT_TRUE(StoreTestAccess::writer().database()->executeUpdate(QStringLiteral("DELETE FROM tb_History")));
        ZOVAHistoryModel stored = recording(QStringLiteral("before"));
        stored.historyRecordCount = QStringLiteral("0");
        ASSERT_GT(StoreTestAccess::writer().addHistoryWithDetails(stored, {}), 0);
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(c.language));

        StoreService &service = StoreService::instance();
        // The lock is taken only after "before" has been stored, because that write needs a free
        // store.
        sqlite3 *other = holdStore();
        ASSERT_TRUE(other);

        RecordingSave save;
        save.header = recording(QStringLiteral("held"));
        for (int k = 0; k < 3; ++k)
            save.readings.push_back(reading(float(k), QStringLiteral("V")));
        save.header.historyRecordCount = QStringLiteral("3");
        std::optional<StoreService::SaveAnswer> answer;
        service.saveRecording(save, nullptr, [&answer](StoreService::SaveAnswer a) { answer = a; });

        ScreenHost screens;
        auto *list = openIn(screens);
        const auto listed = [&](const QStringList &want) {
            return names(list) == want && !list->isLoading();
        };
        const bool listedWaiting = QTest::qWaitFor([&] { return listed({"before", "held"}); }, kEventWaitMs);
        // Row 0 was stored before the lock and row 1 is the waiting one. It shows the waiting text
        // where the date would be, and its count comes from the header that was handed over.
        const bool shownWaiting = listedWaiting && list->model()->isWaiting(1) && !list->model()->isWaiting(0)
                                  && list->model()->data(list->model()->index(1, 0), HistoryListModel::DateRole)
                                         == c.waitingText
                                  && list->model()->data(list->model()->index(1, 0), HistoryListModel::CountRole)
                                         == QStringLiteral("(3)");
        // Nothing stored to open yet: the tap says so and no viewer opens.
        alerts.clear();
        if (listedWaiting)
            list->tableViewDidSelectRow(1);
        const bool toldNotOpen = alerts.size() == 1u && alerts.front().message.contains(QStringLiteral("held"))
                                 && screens.topScreen() == list;
        // Either no answer has come or it says the save is held. This is read before the lock is
        // released, as the answer may change afterwards.
        const bool wasWaiting = !answer.has_value() || *answer == StoreService::SaveAnswer::Held;

        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        // The names are the same before and after, so the change shows only in the waiting mark. A
        // recording listed both as waiting and as stored would make three names and fail the
        // match.
        EXPECT_TRUE(QTest::qWaitFor([&] { return listed({"before", "held"}) && !list->model()->isWaiting(1); }, kEventWaitMs))
            << names(list).join(QLatin1Char(',')).toStdString();
        // Once it is stored the row has a header, so it stands for a recording that can be opened.
        EXPECT_TRUE(list->model()->headerAt(1).has_value());
        EXPECT_TRUE(listedWaiting) << names(list).join(QLatin1Char(',')).toStdString();
        EXPECT_TRUE(shownWaiting);
        EXPECT_TRUE(toldNotOpen);
        EXPECT_TRUE(wasWaiting);
        // The store's threads have to finish before work runs on the test's own thread again.
        service.waitForPendingWork();
        TaskRunner::setCurrent(&TaskRunner::synchronous());
        alerts.clear();
    }
    I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
}

// A waiting save that goes in while rows are picked for a comparison keeps the picking
// undisturbed, and the list shows it stored as soon as the picking ends.
TEST_F(HistoryScreenTest, ASaveThatGoesInWhileRowsArePickedIsListedStoredAfterwards)
{
    ASSERT_TRUE(StoreTestAccess::writer().database()->executeUpdate(QStringLiteral("DELETE FROM tb_History")));
    StoreService &service = StoreService::instance();
    sqlite3 *other = holdStore();
    ASSERT_TRUE(other);
    RecordingSave save;
    save.header = recording(QStringLiteral("held"));
    save.readings.push_back(reading(1.0f, QStringLiteral("V")));
    // The count is set to match the single reading added above.
    save.header.historyRecordCount = QStringLiteral("1");
    service.saveRecording(save, nullptr, [](StoreService::SaveAnswer) {});

    ScreenHost screens;
    auto *list = openIn(screens);
    const bool listedWaiting = QTest::qWaitFor(
        [&] { return names(list) == QStringList{"held"} && !list->isLoading() && list->model()->isWaiting(0); }, 20000);
    list->compareButtonAction();
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // The save goes in on the store's threads, but the news of it reaches the screen through the
    // event loop, so both calls are needed before the row is looked at.
    service.waitForPendingWork();
    QCoreApplication::processEvents();
    const bool stillWaitingWhilePicking = list->model()->rowCount() == 1 && list->model()->isWaiting(0);
    list->cancelButtonAction();
    // Checks the name together with the waiting mark, so a second row for the same recording would
    // keep this from passing.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return names(list) == QStringList{"held"} && !list->isLoading() && !list->model()->isWaiting(0); }, 20000))
        << names(list).join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(listedWaiting);
    EXPECT_TRUE(stillWaitingWhilePicking);
    service.waitForPendingWork();
    TaskRunner::setCurrent(&TaskRunner::synchronous());
}

// A delete the store refuses brings the row back with the reason, as Projects does; an
// empty list says how a recording gets there, in the user's language.
TEST_F(HistoryScreenTest, ARefusedDeleteIsToldAndAnEmptyListHasAHint)
{
    seed();
    auto *list = open();
    // Found by its object name, so renaming the label in the screen breaks this lookup.
    QLabel *hint = list->findChild<QLabel *>(QStringLiteral("emptyLabel"));
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isHidden());
    // The trigger makes SQLite abort each delete from this table with a known text, so the refusal
    // and its reason come from the store itself.
    ASSERT_TRUE(StoreTestAccess::writer().database()->executeUpdate(
        QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON tb_History BEGIN SELECT RAISE(ABORT, 'the disk is locked by a test'); END;")));
    // The alert names the recording and the store's reason, in the user's language.
    const char *languages[] = {"en", "zh-Hans"};
    for (const char *language : languages) {
        SCOPED_TRACE(language);
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(language));
        // The alerts add up over both languages, so the number so far is kept and one more is
        // expected.
        const qsizetype told = alertMessages().size();
        list->deleteRow(1);
        QCoreApplication::processEvents();
        EXPECT_EQ(names(list), (QStringList{"#1", "#2", "#3", "#4", "#5", "#6"})) << "the row is back";
        ASSERT_EQ(alertMessages().size(), told + 1);
        const QString message = alertMessages().last();
        EXPECT_TRUE(message.contains(QStringLiteral("“#2”"))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("the disk is locked by a test"))) << message.toStdString();
        // The whole text is compared as well: the translated sentence takes the recording's name
        // first and the store's reason second.
        EXPECT_EQ(message, I18NDriver::defaultDriver()
                               .getString(QStringLiteral("History_Delete_Refused"))
                               .arg(QStringLiteral("#2"), QStringLiteral("the disk is locked by a test")));
    }
    I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
    // A name of a megabyte is named by its ends, in an alert of a few lines.
    const QString huge = QStringLiteral("start_") + QString(1 << 20, QLatin1Char('x')) + QStringLiteral("_end");
    const QString bounded = ZOVAHistoryController::deleteRefusedText(huge, QStringLiteral("locked"));
    EXPECT_LT(bounded.size(), 400);
    EXPECT_TRUE(bounded.contains(QStringLiteral("start_")) && bounded.contains(QStringLiteral("_end")));
    // The trigger has to go before the deletes below, which are meant to succeed.
    ASSERT_TRUE(StoreTestAccess::writer().database()->executeUpdate(QStringLiteral("DROP TRIGGER refuse")));

    // Goes from the last row to the first, so that a removed row does not shift the ones still to
    // be deleted.
    for (int row = 5; row >= 0; --row)
        list->deleteRow(row);
    QCoreApplication::processEvents();
    EXPECT_TRUE(names(list).isEmpty());
    // Two is one refusal for each language; the six deletes that worked have added no alert.
    EXPECT_EQ(alertMessages().size(), 2);
    for (const char *language : {"en", "zh-Hans"}) {
        SCOPED_TRACE(language);
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(language));
        // Choosing All again after the language change brings the hint up to date in the new
        // language.
        list->filterButtonAction(HistoryListState::All);
        QCoreApplication::processEvents();
        EXPECT_FALSE(hint->isHidden());
        EXPECT_EQ(hint->text(), I18NDriver::defaultDriver().getString(QStringLiteral("History_Empty_Msg")));
        // If a key came back untranslated, both sides of the comparison above would be equal and
        // hide it.
        EXPECT_NE(hint->text(), QStringLiteral("History_Empty_Msg"));
        keepShot(&host, QStringLiteral("history-empty-%1").arg(QString::fromLatin1(language).left(2)));
    }
    I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
}
