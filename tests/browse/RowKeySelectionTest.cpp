// The Delete and Backspace keys over History, Projects and a project's records: a key acts
// only on a row the person selected and sees selected, asks first naming it, and Backspace
// never deletes.
#include "StoreService.h"
#include "AppStyle.h"
#include "HistoryListModel.h"
#include "HistoryTestSupport.h"
#include "NavigationStack.h"
#include "ProjectRules.h"
#include "RowKeySelection.h"
#include "ScreenHost.h"
#include "ZOVAEngineerController.h"
#include "ZOVAEngineerDetailContoller.h"
#include "ZOVAEngineerRowList.h"
#include "ZOVAEngineerTableViewCell.h"
#include "ZOVAHistoryController.h"
#include "ZOVANavigationBar.h"
#include "ZOVATabBarController.h"

#include <QAbstractButton>
#include <QListView>
#include <QTest>
#include <gtest/gtest.h>

using namespace HistoryTest;

namespace {

enum class List { History, Projects, Records };
// What happened to the list before the key is pressed; of the three, only RowSelected lets Delete
// ask.
enum class Before { NothingSelected, RowSelected, RowOpenedAndClosed };

const char *nameOf(List l)
{
    return l == List::History ? "History" : l == List::Projects ? "Projects" : "a project's records";
}
const char *nameOf(Before b)
{
    return b == Before::NothingSelected ? "nothing selected" : b == Before::RowSelected ? "a row selected"
                                                                                         : "a row opened and closed";
}

// Fills the store with three recordings, three projects and three project records, and drives one
// of the three lists at a time. open() has to run before top(), listView(), keys() or
// looksSelected(), because these follow the pointers it sets.
class RowKeySelectionTest : public HistoryFixture
{
protected:
    void SetUp() override
    {
        HistoryFixture::SetUp();
        asked.clear();
        detail = nullptr;
        host = std::make_unique<ScreenHost>();
        // Takes the place of the dialog: it logs the message and returns the value answer holds at
        // that moment. A test therefore picks Cancel or Delete by setting answer before it presses
        // the key.
        Alert::setAnswerer([this](const Alert::Request &r) {
            asked << r.message;
            return std::optional<int>(answer);
        });
        // The test body calls SetUp again for each combination, so rows of the previous one are
        // removed first; otherwise the lists would not hold exactly three rows.
        ZOVADBManager &store = StoreService::instance().writer();
        for (const auto &h : store.getAllHistory())
            store.delHistoryByHistoryRecordID(h.historyRecordID);
        for (const auto &p : store.getAllEngineers()) {
            store.delHistoryDetailByEngineerID(p.engineerID);
            store.delEngineerWithEngineerID(p.engineerID);
        }
        for (const char *name : {"Pump A", "Pump B", "Pump C"})
            store.addHistoryWithDetails(recording(QString::fromUtf8(name)), {reading(1, QStringLiteral("V"))});
        for (const char *name : {"Plant", "Well", "Mill"}) {
            const ZOVAEngineerModel m = ProjectRules::newProject(QString::fromUtf8(name), {}, {}, "2014-03-01 10:00:00");
            const int32_t id = store.addEngineerWithModel(m);
            if (!plant)
                plant = id;
        }
        for (const char *name : {"Inlet", "Outlet", "Motor"}) {
            ProjectRules::RecordInput in;
            in.engineerID = plant;
            in.name = QString::fromUtf8(name);
            in.time = "2014-03-05 14:07:09";
            store.addEngineerRecordWithModel(ProjectRules::newRecord(in));
        }
    }

    // The tab container with History and Projects; the list asked for is shown.
    void open(List which)
    {
        // An empty screen is the root and the tab container is presented over it. The host is
        // shown because the tests send real clicks and keys and read pixels.
        host->resize(320, 568);
        host->setRootScreen(new HostedScreen);
        host->show();
        tabs = new ZOVATabBarController;
        history = new ZOVAHistoryController;
        projects = new ZOVAEngineerController;
        QList<NavigationStack *> stacks{new NavigationStack(history), new NavigationStack(projects)};
        tabs->setViewControllers(stacks);
        // Tab 0 is History and tab 1 Projects. A project's records also belong to tab 1, since
        // their screen is reached from the Projects list.
        tabs->setselectedBarIndex(which == List::History ? 0 : 1);
        host->presentScreen(tabs, false);
        QCoreApplication::processEvents();
        if (which == List::Records) {
            QTest::mouseClick(projects->cellAt(0), Qt::LeftButton, {}, {150, 38});
            QCoreApplication::processEvents();
            detail = qobject_cast<ZOVAEngineerDetailContoller *>(top());
            ASSERT_NE(detail, nullptr);
        }
        list = which;
    }
    HostedScreen *top() const
    {
        return tabs->viewControllers().at(list == List::History ? 0 : 1)->topViewController();
    }
    // The widget that receives the keys and is grabbed for the colour check. History has its own
    // list view, while the other two screens are searched for their row list.
    QAbstractScrollArea *listView() const
    {
        switch (list) {
        case List::History: return history->historyTableView();
        case List::Projects: return projects->findChild<ZOVAEngineerRowList *>();
        case List::Records: return detail->findChild<ZOVAEngineerRowList *>();
        }
        return nullptr;
    }
    RowKeySelection *keys() const
    {
        return list == List::History ? history->keySelection()
               : list == List::Projects ? projects->keySelection() : detail->keySelection();
    }
    // Reads the names from the store and not from the screen, so a row that only vanished from
    // view would still be counted. Sorting makes two results comparable whatever order the store
    // returns, and a missing name becomes an empty one.
    QStringList rowsInStore() const
    {
        ZOVADBManager &store = StoreService::instance().writer();
        QStringList names;
        if (list == List::History) {
            for (const auto &h : store.getAllHistory())
                names << h.recordName.value_or(QString());
        } else if (list == List::Projects) {
            for (const auto &p : store.getAllEngineers())
                names << p.engineerName.value_or(QString());
        } else {
            const ZOVAEngineerModel p = store.getEngineerByEngineerID(plant);
            for (const auto &r : p.engineerRecordArray.value_or(std::vector<ZOVAEngineerRecordModel>{}))
                names << r.engineerRecordName.value_or(QString());
        }
        names.sort();
        return names;
    }
    // The row's top-left corner, in the list widget's coordinates.
    QPoint rowCorner(int row) const
    {
        // visualRect answers in viewport coordinates, so the viewport's own position is added to
        // reach those of the list widget.
        if (list == List::History)
            return history->historyTableView()->visualRect(history->model()->index(row, 0)).topLeft()
                   + history->historyTableView()->viewport()->pos();
        // The cast holds only for Projects and Records; History has already returned above.
        const auto *rows = static_cast<ZOVAEngineerRowList *>(listView());
        return rows->cellAt(row)->mapTo(listView(), QPoint(0, 0));
    }
    // Whether the person sees the row framed as selected.
    bool looksSelected(int row) const
    {
        // Samples a single pixel, 1 to the right of the row's corner and 38 below it, where the
        // selection frame runs down the left edge. The match with the accent colour is exact.
        const QImage shot = listView()->grab().toImage();
        return shot.pixelColor(rowCorner(row) + QPoint(1, 38)) == AppStyle::color(AppStyle::Accent);
    }
    void openAndGoBack(int row)
    {
        // Kept to prove both steps: the top screen must differ after the click and be this same
        // one again after going back.
        HostedScreen *before = top();
        // The History click goes to the viewport, so the viewport offset that rowCorner added is
        // taken off again; a project or record row is clicked directly in its own coordinates.
        if (list == List::History)
            QTest::mouseClick(history->historyTableView()->viewport(), Qt::LeftButton, {}, rowCorner(row) + QPoint(150, 38) - history->historyTableView()->viewport()->pos());
        else
            QTest::mouseClick(static_cast<ZOVAEngineerRowList *>(listView())->cellAt(row), Qt::LeftButton, {}, {150, 38});
        QCoreApplication::processEvents();
        ASSERT_NE(top(), before) << "the row did not open";
        auto *back = qobject_cast<QAbstractButton *>(static_cast<ZOVARootController *>(top())->navigationBar()->leftItem());
        ASSERT_NE(back, nullptr);
        back->click();
        QCoreApplication::processEvents();
        ASSERT_EQ(top(), before);
    }

    std::unique_ptr<ScreenHost> host;
    // Null until open() fills them, and replaced at its next call. Only the Records list sets
    // detail, which SetUp clears again.
    ZOVATabBarController *tabs = nullptr;
    ZOVAHistoryController *history = nullptr;
    ZOVAEngineerController *projects = nullptr;
    ZOVAEngineerDetailContoller *detail = nullptr;
    // The list under test; top(), listView(), keys(), rowsInStore() and rowCorner() all choose
    // their branch by it.
    List list = List::History;
    int32_t plant = 0;
    QStringList asked;
    // Button index given to the next question: 0 cancels, 1 deletes.
    int answer = 0;
};

} // namespace

TEST_F(RowKeySelectionTest, AKeyDeletesOnlyTheRowThePersonSelectedAndOnlyAfterAsking)
{
    // The middle one of three rows, whichever way a list sorts.
    const int row = 1;
    // Three lists, two keys and three starting states make 18 combinations, and just three of
    // them, Delete on a selected row in each list, may ask.
    for (List which : {List::History, List::Projects, List::Records})
        for (Qt::Key key : {Qt::Key_Delete, Qt::Key_Backspace})
            for (Before before : {Before::NothingSelected, Before::RowSelected, Before::RowOpenedAndClosed}) {
                SCOPED_TRACE(std::string(nameOf(which)) + ", " + (key == Qt::Key_Delete ? "Delete" : "Backspace")
                             + ", " + nameOf(before));
                // Gives each combination a fresh store, host and question log. The order keeps the
                // calls paired: the framework ran SetUp before the body and will run TearDown
                // after it, so the body has to close first and end set up.
                TearDown();
                SetUp();
                open(which);
                const QStringList all = rowsInStore();
                ASSERT_EQ(all.size(), 3);
                // Each is the second of three names added in SetUp, so it stands at row 1 both in
                // the order of adding and in its reverse.
                const QString middle = which == List::History ? QStringLiteral("Pump B")
                                       : which == List::Projects ? QStringLiteral("Well") : QStringLiteral("Outlet");
                if (before == Before::RowOpenedAndClosed)
                    openAndGoBack(row);
                if (before == Before::RowSelected) {
                    // From no selection (-1) the first Down reaches row 0 and the second row 1.
                    QTest::keyClick(listView(), Qt::Key_Down);
                    QTest::keyClick(listView(), Qt::Key_Down);
                    ASSERT_EQ(keys()->selectedRow(), row);
                    EXPECT_TRUE(looksSelected(row));
                    EXPECT_FALSE(looksSelected(0));
                } else {
                    // Holds for the opened row too: a click that opens a row must not leave it
                    // selected when the person comes back.
                    EXPECT_EQ(keys()->selectedRow(), -1);
                    EXPECT_FALSE(looksSelected(row));
                }

                answer = 0; // Cancel
                QTest::keyClick(listView(), key);
                QCoreApplication::processEvents();
                EXPECT_EQ(rowsInStore(), all);
                const bool asks = key == Qt::Key_Delete && before == Before::RowSelected;
                ASSERT_EQ(asked.size(), asks ? 1 : 0) << asked.join(u'|').toStdString();
                if (!asks)
                    continue;
                EXPECT_EQ(asked.first(), QStringLiteral("Delete %1?").arg(middle));

                // The cancelled question left the row selected, so the same key can be pressed
                // again without moving to the row first.
                answer = 1; // Delete
                QTest::keyClick(listView(), key);
                QCoreApplication::processEvents();
                QStringList left = all;
                left.removeOne(middle);
                EXPECT_EQ(rowsInStore(), left);
                // Nothing stays selected for a second press.
                EXPECT_EQ(keys()->selectedRow(), -1);
                // With answer still at 1, a selection that had slipped to a neighbour would now
                // delete it. The question count stays at two, one cancelled and one confirmed.
                QTest::keyClick(listView(), key);
                EXPECT_EQ(rowsInStore(), left);
                EXPECT_EQ(asked.size(), 2);
            }
}
