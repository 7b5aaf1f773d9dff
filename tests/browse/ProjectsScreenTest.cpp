// The Projects list, the new project form, the project detail and its new-record panel,
// inside a real tab container over a host, with the store on disk and the work run at once.
#include "StoreTestAccess.h"
#include "EventWait.h"
#include "StoreService.h"
#include "BrowseTestSupport.h"
#include "HistoryTestSupport.h"

#include "ActionSheet.h"
#include "AppPaths.h"
#include "FixPositionSource.h"
#include "I18NDriver.h"
#include "ImageButton.h"
#include "ImageLocalManager.h"
#include "ImageView.h"
#include "ImagePicker.h"
#include "LiveSupport.h"
#include "LocationService.h"
#include "LoopbackHttpServer.h"
#include "ReverseGeocoder.h"
#include "NavigationStack.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "PhotoOverlay.h"
#include "ProjectRules.h"
#include "RowDeleteActions.h"
#include "PendingDeletes.h"
#include "RowKeySelection.h"
#include "ScreenHost.h"
#include "StoreWorkerLatch.h"
#include "UIPlaceHolderTextView.h"
#include "UbiquityContainer.h"
#include "UserDefaults.h"
#include "iCloudSynchronizer.h"

#include <QDir>
#include "ZOVAEngineerAddController.h"
#include "ZOVAEngineerController.h"
#include "ZOVAEngineerDetailContoller.h"
#include "ZOVAEngineerDetailDataController.h"
#include "ZOVAEngineerRecordPanel.h"
#include "AppStyle.h"
#include "OnScreenKeyboard.h"
#include "ZOVAEngineerTableViewCell.h"
#include "ZOVARootController.h"
#include "ZOVATabBarController.h"

#include <QGeoPositionInfoSource>
#include <QLabel>
#include <QPainter>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QThreadPool>

#include <sqlite3.h>

#include <atomic>

using namespace HistoryTest;

namespace {

// Counts rows straight from the database file, past the store's own code.
int countRows(const char *sql)
{
    sqlite3 *db = nullptr;
    // Minus one stands for a database that did not open, a statement that did not prepare or a
    // query without a row, so a failed count cannot pass for the 0 of an empty table.
    int n = -1;
    // Opened read-only, so a check neither creates a missing file nor changes the one under test.
    // The connection is separate from the store's, which lets the tests look at the file while the
    // store's worker is held up.
    if (sqlite3_open_v2(ZOVADBManager::databaseFilePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr)
        == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int(st, 0);
        // The statement has to be finalized before the close, since sqlite3_close refuses a
        // connection that still has one. Finalizing the null left by a failed prepare does
        // nothing.
        sqlite3_finalize(st);
    }
    // Called after a failed open as well, because SQLite usually hands back a handle then too, and
    // it has to be released.
    sqlite3_close(db);
    return n;
}

// Runs one or more statements, separated by semicolons, on a connection of its own. sqlite3_exec
// stops at the first statement that fails, so those before it may already have taken effect when
// this returns false. The tests use it to change the database without the screens being told, and
// to install triggers that make the store's own writes fail.
bool execute(const char *sql)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open(ZOVADBManager::databaseFilePath().toUtf8().constData(), &db) == SQLITE_OK
              && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// A plain picture whose size serves as its identity: the tests tell photos and placeholders apart
// by comparing width and height.
QImage solid(int w, int h, QColor color = Qt::darkCyan)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// Runs the real screens and the real store while the outside world is replaced by hooks: action
// sheets, the photo picker, the clock and the cloud backup record what is asked of them and answer
// from the members below. A test usually fills the store with addProject and addRecord, calls
// open, and then drives the screens through their own methods. The pointers tabs and list are good
// only while their container is presented; presentTabs replaces both.
class ProjectsScreenTest : public HistoryFixture
{
protected:
    void SetUp() override
    {
        HistoryFixture::SetUp();
        // Logs the button titles of each sheet and answers with sheetAnswer. A test that leaves
        // the answer unset makes the choice itself by calling the screen's own handler.
        ActionSheet::setAnswerer([this](const ActionSheet::Request &r) -> std::optional<int> {
            sheets << r.otherButtonTitles;
            return sheetAnswer;
        });
        // Logs the source asked for and hands back whatever picked holds at that moment, so a test
        // sets picked just before it triggers the choice.
        ImagePicker::setHook([this](ImagePicker::Source s) -> std::optional<QImage> {
            pickedSources << int(s);
            return picked;
        });
        // With the camera declared missing, choosing it must not get as far as the hook; the form
        // test checks this through pickedSources.
        ImagePicker::setCameraAvailable(false);
        // The lambda reads the member at each call, so moving clock forward in a test changes the
        // stamps made after that point.
        ProjectRules::setClock([this] { return clock; });
        ZOVARootController::setCloudBackupHandler([this] { ++backups; });
        // These defaults are shared by the whole process, so a value set by one test would change
        // where the next one starts. Removed, they leave the meter unlinked and no address lookup
        // switched on.
        UserDefaults::standardUserDefaults().remove("bluetoothStatus");
        UserDefaults::standardUserDefaults().remove("iCouldOn");
        UserDefaults::standardUserDefaults().remove("gps");
        // Each test starts with empty tables, because many checks count whole tables or address
        // rows by position.
        execute("DELETE FROM tb_Engineer; DELETE FROM tb_Engineer_record; DELETE FROM tb_History_detail;"
                " DELETE FROM tb_History; DROP TRIGGER IF EXISTS refuse;");
    }
    void TearDown() override
    {
        // Work still on the thread pool could call the clock or the backup handler, so it has to
        // end before those are taken away.
        QThreadPool::globalInstance()->waitForDone();
        // The hooks capture this fixture, so they have to be cleared before it is destroyed; a
        // later call through one of them would reach a dead object.
        ZOVARootController::setCloudBackupHandler({});
        ProjectRules::setClock({});
        ImagePicker::setHook({});
        ImagePicker::setCameraAvailable(std::nullopt);
        ActionSheet::setAnswerer({});
        // A failed ASSERT leaves a test before its own clean-up, and the trigger lives in the
        // database file. One that refuses deletes would also make the next set-up fail to empty
        // the tables.
        execute("DROP TRIGGER IF EXISTS refuse;");
        HistoryFixture::TearDown();
    }

    // Adds a project created at a fixed time, so its picture key is the name followed by
    // "_2014-03-01 10:00:00"; tests store photos under that key. The count is plain stored text,
    // not worked out from the records, so a caller gives the number the row is to show. Returns
    // the id of the new row.
    int32_t addProject(const QString &name, const QString &count = "0", const QString &modified = "2014-03-05 14:07:09")
    {
        ZOVAEngineerModel m = ProjectRules::newProject(name, "About " + name, "", "2014-03-01 10:00:00");
        m.engineerModifyTime = modified;
        m.projectRecordCount = count;
        return StoreTestAccess::writer().addEngineerWithModel(m);
    }
    // Adds a record with the given number of readings and returns its id. The project's own stored
    // count is left alone, so a test that needs the two to agree passes the number to addProject.
    int32_t addRecord(int32_t project, const QString &name, int readings)
    {
        ProjectRules::RecordInput in;
        in.engineerID = project;
        in.name = name;
        in.time = "2014-03-05 14:07:09";
        ZOVAEngineerRecordModel r = ProjectRules::newRecord(in);
        r.engineerRecordCount = QString::number(readings);
        // The record is stored before its readings, because they carry the id this call returns.
        const int32_t id = StoreTestAccess::writer().addEngineerRecordWithModel(r);
        std::vector<ZOVAHistoryDetailModel> list;
        for (int k = 0; k < readings; ++k) {
            ZOVAHistoryDetailModel d = reading(float(k), "V");
            // Each reading names both the project and the record, so a delete can find it from
            // either side.
            d.engineerID = project;
            d.engineerRecordID = id;
            list.push_back(d);
        }
        // An EXPECT, since ASSERT macros need a function that returns void. With no readings the
        // list is empty, and the store has to accept that as a success.
        EXPECT_TRUE(StoreTestAccess::writer().addHistoryDetailWithArr(list));
        return id;
    }

    // The tab container over a root, showing the Projects tab.
    ZOVAEngineerController *open()
    {
        // A fixed window size keeps the layout the same from run to run, which the checks on
        // positions and the swipe coordinates depend on.
        host.resize(320, 568);
        host.setRootScreen(new HostedScreen);
        host.show();
        return presentTabs();
    }
    // A fresh tab container over the root, showing the Projects tab.
    ZOVAEngineerController *presentTabs()
    {
        tabs = new ZOVATabBarController;
        list = new ZOVAEngineerController;
        QList<NavigationStack *> stacks;
        // Four tabs, of which only index 1 holds the Projects list; the others are blank screens
        // that fill up the bar.
        for (int t = 0; t < 4; ++t)
            stacks << new NavigationStack(t == 1 ? static_cast<HostedScreen *>(list) : new HostedScreen);
        tabs->setViewControllers(stacks);
        // Selected before the container is presented, so the list is the screen that appears
        // first.
        tabs->setselectedBarIndex(1);
        host.presentScreen(tabs, false);
        // Lets events queued by the presentation run before the test looks at the list.
        QCoreApplication::processEvents();
        return list;
    }
    NavigationStack *stack() const { return tabs->viewControllers().at(1); }
    HostedScreen *top() const { return stack()->topViewController(); }
    // Opens a project the way a tap on its row does. The result is null when the tap opened no
    // detail screen, which is why callers assert on it.
    ZOVAEngineerDetailContoller *openDetail(int row)
    {
        list->tableViewDidSelectRow(row);
        QCoreApplication::processEvents();
        return qobject_cast<ZOVAEngineerDetailContoller *>(top());
    }
    QStringList messages() const { return alertMessages(); }
    // One project "Plant" with a meter linked, its detail open in a focused window (the
    // record panel's fields take keyboard focus there).
    ZOVAEngineerDetailContoller *openLinkedPlantDetail()
    {
        addProject("Plant");
        // Set before the screens open, so the detail starts out with its new-record button
        // enabled.
        UserDefaults::standardUserDefaults().setString("bluetoothStatus", "1");
        open();
        host.activateWindow();
        return openDetail(0);
    }

    ScreenHost host;
    // Null until the first presentTabs, which lets a test ask whether a container has been set up
    // at all.
    ZOVATabBarController *tabs = nullptr;
    ZOVAEngineerController *list = nullptr;
    // The button titles of each sheet shown, in order, so last() is the most recent one.
    QList<QStringList> sheets;
    std::optional<int> sheetAnswer;
    QList<int> pickedSources;
    std::optional<QImage> picked;
    // Fixed start time, which gives the stamp "2014-03-05 14:07:09" for anything stored before a
    // test moves the clock.
    QDateTime clock{QDate(2014, 3, 5), QTime(14, 7, 9)};
    // Atomic because the handler may run off the GUI thread; the form test waits for the thread
    // pool before it reads the count.
    std::atomic<int> backups{0};
};

// Looks expected texts up by key instead of spelling them out, so a reworded translation does not
// break the checks.
QString en(const char *key)
{
    return LiveSupport::text(QString::fromLatin1(key));
}

// Compares the pixels with those of a named picture. Two pixmaps of the same picture need not
// share a handle or cache key, so comparing the objects themselves would say little.
bool samePicture(const QPixmap &a, const QString &name)
{
    return a.toImage() == LiveSupport::image(name).toImage();
}

} // namespace

// Follows the list from its row texts through the swipe rules to a delete, and reads the database
// file directly afterwards. What must go are the project, its records and their readings; what
// must stay are the other project, a free recording and the photo file.
TEST_F(ProjectsScreenTest, ListRowsRevealAndDeleteCascadeInSQLite)
{
    // The stored count of 3 differs on purpose from the two records added below, so the row text
    // shows which of the two is used.
    const int32_t a = addProject("Alpha", "3");
    const int32_t b = addProject("Beta", "1", "2014-03-05 00:07:09");
    const int32_t ra1 = addRecord(a, "A1", 3);
    addRecord(a, "A2", 2);
    addRecord(b, "B1", 4);
    // A recording outside any project. Its two readings share the table with the project readings
    // and must survive the delete.
    ZOVAHistoryModel free = recording("Free", "V");
    const int32_t freeId = StoreTestAccess::writer().addHistoryWithDetails(free, {reading(1, "V"), reading(2, "V")});
    // Stored under the picture key that addProject gives Alpha; Beta has no file and falls back to
    // the placeholder.
    ASSERT_TRUE(ImageLocalManager::SaveImageToLocal(solid(80, 60), "Alpha_2014-03-01 10:00:00"));

    open();
    ASSERT_EQ(list->engineerArray().size(), 2u);
    EXPECT_FALSE(list->isLoading());
    ZOVAEngineerTableViewCell *row0 = list->cellAt(0);
    EXPECT_EQ(row0->engineerNameLabel->text(), "Alpha");
    EXPECT_EQ(row0->engineerRecordNumLabel->text(), en("Record_Title") + ": 3");   // the stored count
    EXPECT_EQ(row0->engineerModifyTimeLabel->text(), "Mar 05,2014 02:07:09 PM");
    EXPECT_EQ(list->cellAt(1)->engineerModifyTimeLabel->text(), "Mar 05,2014 12:07:09 AM");
    EXPECT_EQ(row0->thumbnail().size(), QSize(80, 60));
    EXPECT_TRUE(samePicture(list->cellAt(1)->thumbnail(), "Engineer_Bg1_none"));

    // Nothing is deleted through a closed row; a swipe opens, a second closes.
    list->delButtonAction(0);
    EXPECT_EQ(countRows("SELECT count(*) FROM tb_Engineer"), 2);
    list->swipGesture(0);
    EXPECT_TRUE(row0->delButton->isEnabled());
    list->swipGesture(0);
    EXPECT_FALSE(row0->delButton->isEnabled());
    EXPECT_EQ(list->reveal().lastCellTag(), 0);
    // A then B: only B stays open, and row taps open nothing meanwhile.
    list->swipGesture(0);
    list->swipGesture(1);
    EXPECT_FALSE(list->cellAt(0)->delButton->isEnabled());
    EXPECT_TRUE(list->cellAt(1)->delButton->isEnabled());
    // While a row is open, a tap on another one must not navigate, so the stack still holds just
    // the list.
    list->tableViewDidSelectRow(0);
    EXPECT_EQ(stack()->count(), 1);
    // Closes Beta's row and then opens Alpha's, because a delete through a closed row is ignored.
    list->swipGesture(1);
    list->swipGesture(0);

    // The delete moves Beta up to row 0, so the cells are looked up again from here on and row0 is
    // not used any more.
    list->cellAt(0)->delButton->click();
    EXPECT_EQ(countRows("SELECT count(*) FROM tb_Engineer"), 1);
    EXPECT_EQ(countRows(qPrintable(QString("SELECT count(*) FROM tb_Engineer_record WHERE engineerID=%1").arg(a))), 0);
    EXPECT_EQ(countRows(qPrintable(QString("SELECT count(*) FROM tb_History_detail WHERE engineerID=%1").arg(a))), 0);
    // Counted by record id as well, which would catch a reading left behind under another project
    // id.
    EXPECT_EQ(countRows(qPrintable(QString("SELECT count(*) FROM tb_History_detail WHERE engineerRecordID=%1").arg(ra1))), 0);
    EXPECT_EQ(countRows(qPrintable(QString("SELECT count(*) FROM tb_History_detail WHERE engineerID=%1").arg(b))), 4);
    EXPECT_EQ(countRows(qPrintable(QString("SELECT count(*) FROM tb_History_detail WHERE historyRecordID=%1").arg(freeId))), 2);
    EXPECT_TRUE(ImageLocalManager::LocalHaveImage("Alpha_2014-03-01 10:00:00"));   // photos stay
    ASSERT_EQ(list->engineerArray().size(), 1u);
    EXPECT_EQ(list->engineerArray()[0].engineerName, "Beta");
    // The reveal state has to be reset by the delete; otherwise the row tap at the end would be
    // swallowed as it was above.
    EXPECT_FALSE(list->reveal().isDelCellStatus());
    EXPECT_EQ(backups, 0);

    // The overlay shows the tapped thumbnail and closes again.
    list->cellImageButtonAction(0);
    ASSERT_TRUE(list->alertImageView()->isOpen());
    EXPECT_TRUE(samePicture(list->alertImageView()->photo(), "Engineer_Bg1_none"));
    list->alertViewBtnAction();
    EXPECT_FALSE(list->alertImageView()->isOpen());

    list->tableViewDidSelectRow(0);
    EXPECT_NE(qobject_cast<ZOVAEngineerDetailContoller *>(top()), nullptr);
}

TEST_F(ProjectsScreenTest, EmptyStoreShowsNoRowsAndTheCoverComesDown)
{
    open();
    EXPECT_TRUE(list->engineerArray().empty());
    // Asking for a cell that does not exist gives null, so code that walks the rows has to check
    // for it.
    EXPECT_EQ(list->cellAt(0), nullptr);
    EXPECT_FALSE(list->isLoading());
    list->swipGesture(0);   // no row: nothing happens
    EXPECT_EQ(list->reveal().lastCellTag(), 0);
    // The list is the first screen of its stack, so going back takes down the whole container. The
    // list is not touched after this.
    list->backToMainView();
    QCoreApplication::processEvents();
    EXPECT_EQ(host.presentedScreen(), nullptr);
}

TEST_F(ProjectsScreenTest, NewProjectFormChecksStoresAndBacksUpByTheSwitch)
{
    // One pass through the form. An alert key means the save is refused and the form stays; an
    // empty one means the project is stored and the list comes back.
    struct Case
    {
        const char *what;
        QString name;
        QString intro;
        std::optional<QImage> photo;
        bool cloud;
        QString alert;      // empty: saved
        QSize storedPhoto;  // empty: no photo file
    };
    // Traced by the third row: three blanks are a valid name, the 640 x 480 photo is wider than
    // 320 and is stored as 320 x 240, and the cloud switch is on, so one backup is expected. In
    // the fourth row the photo is only 300 wide and keeps its size.
    const Case cases[] = {
        {"empty name", "", "", std::nullopt, false, "Main_Msg_Not_Null", {}},
        {"eight, no photo, cloud off", "12345678", "", std::nullopt, false, "", {}},
        {"blanks, wide photo, cloud on", "   ", "Pumps", solid(640, 480), true, "", {320, 240}},
        {"narrow photo kept", "Tall", "x", solid(300, 400), false, "", {300, 400}},
    };
    open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        alerts.clear();
        backups = 0;
        UserDefaults::standardUserDefaults().setString("iCouldOn", c.cloud ? "1" : "0");
        // Read again in each round, because projects saved in earlier rounds stay in the store.
        const size_t before = StoreTestAccess::writer().getAllEngineers().size();
        list->addButtonAction();
        QCoreApplication::processEvents();
        auto *form = qobject_cast<ZOVAEngineerAddController *>(top());
        ASSERT_NE(form, nullptr);
        form->nameTextField()->setText(c.name);
        form->engineerIntroTextView()->setText(c.intro);
        if (c.photo) {
            picked = *c.photo;
            form->addPhotoButtonAction();
            EXPECT_EQ(sheets.last(), (QStringList{en("From_Camera_Title"), en("From_Photo_Album_Title")}));
            form->actionSheetClickedButtonAtIndex(0);   // no camera: nothing shown
            EXPECT_TRUE(form->engineerImage().isNull());
            form->actionSheetClickedButtonAtIndex(1);
            // The form holds the photo as picked, 640 x 480 in the third case; the scaling shows
            // only in the stored file.
            EXPECT_EQ(form->engineerImage().size(), c.photo->size());
        }
        form->doneButtonAction();
        // Work given to the thread pool has to finish first, or the photo file and the backup
        // count could be read too early.
        QThreadPool::globalInstance()->waitForDone();
        const auto all = StoreTestAccess::writer().getAllEngineers();
        if (!c.alert.isEmpty()) {
            EXPECT_EQ(messages(), QStringList{en(qPrintable(c.alert))});
            EXPECT_EQ(all.size(), before);
            EXPECT_EQ(top(), form);   // the form stays
            form->backToPrevious();
            QCoreApplication::processEvents();
            // The refused case ends here; the form has been closed by hand so that the next round
            // starts from the list again.
            continue;
        }
        EXPECT_TRUE(alerts.empty());
        ASSERT_EQ(all.size(), before + 1);
        const ZOVAEngineerModel &m = all.back();   // listed last
        EXPECT_EQ(m.engineerName, c.name);
        EXPECT_EQ(m.engineerCreateTime, ProjectRules::storedTime(clock));
        EXPECT_EQ(m.engineerModifyTime, m.engineerCreateTime);
        EXPECT_EQ(m.projectRecordCount, "0");
        // An empty introduction is stored as the visible placeholder text, in the language in use
        // at the time of saving.
        EXPECT_EQ(m.engineerIntroduction, c.intro.isEmpty() ? en("Main_Msg_Add_Content") : c.intro);
        EXPECT_EQ(m.engineerPicture, c.name + "_" + ProjectRules::storedTime(clock));
        const QImage photo = ImageLocalManager::GetImageFromLocal(*m.engineerPicture);
        // A default QSize is -1 by -1 and therefore not valid, which is how the cases above say
        // that no photo file is expected.
        if (c.storedPhoto.isValid())
            EXPECT_EQ(photo.size(), c.storedPhoto);
        else
            EXPECT_TRUE(photo.isNull());
        EXPECT_EQ(backups, c.cloud ? 1 : 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(top(), list);   // back on the list, which shows the new project
        EXPECT_EQ(list->engineerArray().size(), before + 1);
        // Drops the photo of this round, so one from an earlier case cannot be picked by mistake
        // later on.
        picked.reset();
        // One second later, so the next project gets a stamp and a picture key of its own.
        clock = clock.addSecs(1);
    }
    // Two cases carry a photo and each also tried the camera first; only the two library picks
    // reached the picker.
    EXPECT_EQ(pickedSources, (QList<int>{int(ImagePicker::Source::PhotoLibrary), int(ImagePicker::Source::PhotoLibrary)}));
    // The name field takes no more than the 8 characters it promises: a ninth typed is not taken.
    list->addButtonAction();
    QCoreApplication::processEvents();
    auto *form = qobject_cast<ZOVAEngineerAddController *>(top());
    ASSERT_NE(form, nullptr);
    QTest::keyClicks(form->nameTextField(), QStringLiteral("123456789"));
    EXPECT_EQ(form->nameTextField()->text(), QStringLiteral("12345678"));
    form->backToPrevious();
    QCoreApplication::processEvents();
}

TEST_F(ProjectsScreenTest, AProjectTheStoreRefusesKeepsTheForm)
{
    open();
    // The trigger makes the insert fail inside SQLite, so the failure comes back through the
    // store's real error path instead of a faked result.
    ASSERT_TRUE(execute("CREATE TRIGGER refuse BEFORE INSERT ON tb_Engineer BEGIN SELECT RAISE(ABORT, 'full'); END;"));
    list->addButtonAction();
    QCoreApplication::processEvents();
    auto *form = qobject_cast<ZOVAEngineerAddController *>(top());
    ASSERT_NE(form, nullptr);
    form->nameTextField()->setText("Lab");
    form->doneButtonAction();
    EXPECT_EQ(messages(), QStringList{en("Main_Save_Failed")});
    // The form is still on top with the typed name in it, so the user can try again without
    // entering everything anew.
    EXPECT_EQ(top(), form);
    EXPECT_EQ(form->nameTextField()->text(), "Lab");
}

// On the store's worker, as the app runs: with the worker busy (a long export) the form
// and the list answer at once; the new project appears and a deleted row goes for good
// when the store has answered, and a delete the store refuses brings the row back, told.
TEST_F(ProjectsScreenTest, AddAndDeleteNeverWaitForTheStore)
{
    addProject("Alpha");
    const int32_t beta = addProject("Beta");
    addRecord(beta, "B1", 3);
    // With no runner set, store work goes to the worker instead of running at once. From here on
    // results arrive later, and the test has to wait for them.
    TaskRunner::setCurrent(nullptr);
    open();
    // Waits for the first read of the list, since the rows are not there yet when open returns.
    storeAnswered();
    ASSERT_EQ(list->engineerArray().size(), 2u);

    list->addButtonAction();
    QCoreApplication::processEvents();
    auto *form = qobject_cast<ZOVAEngineerAddController *>(top());
    ASSERT_NE(form, nullptr);
    form->nameTextField()->setText("Gamma");
    {
        // The latch holds the worker until the end of this block, so everything checked inside is
        // the state before the store has answered.
        StoreWorkerLatch busy;
        form->doneButtonAction();
        form->doneButtonAction();   // pressed again meanwhile: one project
        QCoreApplication::processEvents();
        EXPECT_EQ(top(), form);
        // Counted through a separate connection, so the check itself does not wait for the worker
        // that is being held.
        EXPECT_EQ(countRows("SELECT count(*) FROM tb_Engineer"), 2);
    }
    // Waits for both effects of the stored project: the form has closed, and the list has grown
    // from two rows to three.
    ASSERT_TRUE(storeAnswers([&] { return top() == list && list->engineerArray().size() == 3u; }));
    EXPECT_EQ(list->engineerArray().back().engineerName, "Gamma");
    EXPECT_EQ(countRows("SELECT count(*) FROM tb_Engineer"), 3);

    {
        StoreWorkerLatch busy;
        // Row 0 is Alpha. The list drops it immediately, while the file still holds three projects
        // because the worker has not got to the delete.
        list->deleteProject(0);
        ASSERT_EQ(list->engineerArray().size(), 2u);   // gone at once
        EXPECT_EQ(list->engineerArray()[0].engineerName, "Beta");
        EXPECT_EQ(countRows("SELECT count(*) FROM tb_Engineer"), 3);
    }
    // The latch is released by now; after the answer the list must not change again, and the file
    // has caught up with it.
    storeAnswered();
    EXPECT_EQ(list->engineerArray().size(), 2u);
    EXPECT_EQ(countRows("SELECT count(*) FROM tb_Engineer"), 2);
    EXPECT_TRUE(alerts.empty());

    // Only the project row is protected by the trigger. Its records and readings have to survive
    // all the same, which means the store must not keep a partly done delete.
    ASSERT_TRUE(execute("CREATE TRIGGER refuse BEFORE DELETE ON tb_Engineer BEGIN SELECT RAISE(ABORT, 'kept'); END;"));
    list->deleteProject(0);
    EXPECT_EQ(list->engineerArray().size(), 1u);
    storeAnswered();
    ASSERT_EQ(list->engineerArray().size(), 2u);
    // The refused project returns to its old place at the top, not to the end of the list.
    EXPECT_EQ(list->engineerArray()[0].engineerName, "Beta");
    EXPECT_EQ(messages(), QStringList{en("Delete_Failed_Msg")});
    // Kept whole: its records and readings too.
    EXPECT_EQ(countRows(qPrintable(QString("SELECT count(*) FROM tb_History_detail WHERE engineerID=%1").arg(beta))), 3);
    EXPECT_EQ(countRows(qPrintable(QString("SELECT count(*) FROM tb_Engineer_record WHERE engineerID=%1").arg(beta))), 1);
}

// On the store's worker, as the app runs: with the worker busy (a long export) every call of
// the project detail returns at once, and the screen changes when the store answers. A second
// tap while a write is with the store does nothing.
TEST_F(ProjectsScreenTest, DetailCallsNeverWaitForTheStore)
{
    const int32_t p = addProject("Plant", "2");
    addRecord(p, "R1", 3);
    const int32_t r2 = addRecord(p, "R2", 2);
    // The odd size of 120 x 90 identifies the project's photo later, when it replaces the header's
    // placeholder.
    ASSERT_TRUE(ImageLocalManager::SaveImageToLocal(solid(120, 90, Qt::red), "Plant_2014-03-01 10:00:00"));
    UserDefaults::standardUserDefaults().setString("bluetoothStatus", "1");
    TaskRunner::setCurrent(nullptr);
    open();
    storeAnswered();
    // Counts this project's rows in the given table straight from the file, so it works while the
    // worker is held.
    const auto stored = [p](const char *table) {
        return countRows(qPrintable(QString("SELECT count(*) FROM %1 WHERE engineerID=%2").arg(table).arg(p)));
    };
    std::vector<ZOVAEngineerRecordModel> posted;
    // Collects each record handed over. The token is declared after the vector its callback fills,
    // so it is destroyed first when the test ends.
    ObserverToken token(NotificationCenter::defaultCenter().addObserver(
        Notifications::EngineerRecord,
        [&](const std::any &o) { posted.push_back(std::any_cast<ZOVAEngineerRecordModel>(o)); }));
    // Filled by the first case below. The lambdas capture it by reference, so the later cases see
    // the screen that case opened.
    ZOVAEngineerDetailContoller *detail = nullptr;
    const auto shownName = [&](int row) {
        return detail->cellAt(row) ? detail->cellAt(row)->engineerNameLabel->text() : QString("<none>");
    };

    // One step of the story. The actions and the immediate checks run while the worker is held;
    // then the worker is let go, answered is polled until it holds, and after looks at the final
    // state.
    struct Case
    {
        const char *what;
        std::function<void()> act;          // while the worker is busy
        std::function<void()> atOnce;       // before the store answers
        std::function<bool()> answered;
        std::function<void()> after;
    };
    // The cases share one screen and build on each other, so their order matters. The project
    // starts with R1 and R2; R1 is deleted, a refused delete leaves R2, a photo is picked for a
    // new record, and saving R3 brings the number back to two.
    const Case cases[] = {
        {"opening: the records and the photo come with the answers", [&] { detail = openDetail(0); },
         [&] {
             ASSERT_NE(detail, nullptr);
             EXPECT_TRUE(detail->isLoading());
             EXPECT_EQ(detail->cellAt(0), nullptr);
             // The photo can be zoomed before it has been read; the overlay then shows the
             // placeholder.
             detail->zoomEngineerBtnAction();
             EXPECT_TRUE(samePicture(detail->alertView()->photo(), "Engineer_Bg2_none"));
             detail->alertViewBtnAction();
         },
         [&] {
             // The header is found by its object name, and its size of 120 x 90 tells that the
             // stored photo has taken the placeholder's place.
             auto *header = detail->findChild<ImageButton *>("engineerImageView");
             return !detail->isLoading() && header && header->backgroundImage().size() == QSize(120, 90);
         },
         [&] {
             EXPECT_EQ(detail->engineerRecordLabel()->text(), " 2");
             EXPECT_EQ(shownName(1), "R2");
             detail->zoomEngineerBtnAction();
             EXPECT_EQ(detail->alertView()->photo().size(), QSize(120, 90));
             detail->alertViewBtnAction();
         }},
        {"a delete: the row goes at once, the store follows",
         [&] {
             detail->deleteRecord(0);
             // After the first call R2 has moved up to row 0, so a second call that was let
             // through would delete the wrong record.
             detail->deleteRecord(0);   // tapped again meanwhile: nothing
         },
         [&] {
             EXPECT_EQ(detail->engineerRecordLabel()->text(), " 1");
             EXPECT_EQ(shownName(0), "R2");
             EXPECT_EQ(stored("tb_Engineer_record"), 2);
         },
         [&] { return !detail->isLoading(); },
         [&] {
             // R1 took its three readings with it, R2 keeps its two, and the project's stored
             // count was rewritten from "2" to "1".
             EXPECT_EQ(stored("tb_Engineer_record"), 1);
             EXPECT_EQ(stored("tb_History_detail"), 2);
             EXPECT_EQ(StoreTestAccess::writer().getEngineerByEngineerID(p).projectRecordCount, "1");
             EXPECT_EQ(shownName(0), "R2");
             EXPECT_TRUE(alerts.empty());
         }},
        {"a delete the store refuses: the row comes back, told",
         [&] {
             // This trigger protects the readings, so the delete fails below the level of the
             // record. The record and both its readings have to be there afterwards.
             ASSERT_TRUE(execute("CREATE TRIGGER refuse BEFORE DELETE ON tb_History_detail BEGIN SELECT RAISE(ABORT, 'kept'); END;"));
             detail->deleteRecord(0);
         },
         [&] { EXPECT_EQ(detail->engineerRecordLabel()->text(), " 0"); },
         [&] { return !detail->isLoading(); },
         [&] {
             EXPECT_EQ(detail->engineerRecordLabel()->text(), " 1");
             EXPECT_EQ(shownName(0), "R2");
             EXPECT_EQ(messages(), QStringList{en("Delete_Failed_Msg")});
             EXPECT_EQ(countRows(qPrintable(QString("SELECT count(*) FROM tb_History_detail WHERE engineerRecordID=%1").arg(r2))), 2);
             // Dropped at once, since the trigger would otherwise stay in the database for the
             // cases that follow.
             ASSERT_TRUE(execute("DROP TRIGGER refuse;"));
         }},
        {"a picked photo: stored on the worker",
         [&] {
             // The panel is opened first because the picked photo belongs to the record being
             // entered there. Index 1 is the photo library.
             detail->addEngineerRecBtnAction();
             picked = solid(640, 480);
             detail->photoChoice(1);
         },
         [&] { EXPECT_FALSE(ImageLocalManager::LocalHaveImage("2014-03-05 14:07:09")); },
         [&] { return ImageLocalManager::LocalHaveImage("2014-03-05 14:07:09"); },
         [&] {
             // A record's photo is kept at its picked size, unlike a project's photo, which the
             // form scales down to a width of 320.
             EXPECT_EQ(ImageLocalManager::GetImageFromLocal("2014-03-05 14:07:09").size(), QSize(640, 480));
             EXPECT_EQ(detail->engineerRecordModel().engineerRecordPicture, "2014-03-05 14:07:09");
             EXPECT_TRUE(alerts.empty());
         }},
        {"a new record: one however often Save is tapped, handed over once stored",
         [&] {
             detail->panel()->newRecordNameTextField->setText("R3");
             detail->addViewSaveBtnAction();
             detail->addViewSaveBtnAction();
             detail->addViewCancelBtnAction();   // the record is on its way: the panel stays
         },
         [&] {
             EXPECT_TRUE(posted.empty());
             // Cancel has been called as well by now. With the save under way it must not close
             // the panel, and the disabled button shows why further taps do nothing.
             EXPECT_TRUE(detail->panel()->isOpen());
             EXPECT_FALSE(detail->panel()->addEngReSaveButton->isEnabled());
             EXPECT_EQ(stored("tb_Engineer_record"), 1);
         },
         [&] { return posted.size() == 1u; },
         [&] {
             EXPECT_EQ(stored("tb_Engineer_record"), 2);
             EXPECT_EQ(posted[0].engineerRecordName, "R3");
             EXPECT_EQ(posted[0].engineerRecordPicture, "2014-03-05 14:07:09");
             // The posted model already carries the id the database assigned, so a receiver can
             // attach readings to the stored row.
             EXPECT_GT(posted[0].engineerRecordID, r2);
             EXPECT_EQ(StoreTestAccess::writer().getEngineerByEngineerID(p).projectRecordCount, "2");
             // After the hand-over the container is dismissed, which leaves the host without a
             // presented screen.
             EXPECT_TRUE(QTest::qWaitFor([&] { return host.presentedScreen() == nullptr; }, kEventWaitMs));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        alerts.clear();
        {
            StoreWorkerLatch busy;
            c.act();
            // Runs queued events while the worker is still held, so a change made without waiting
            // for the store would show up in atOnce.
            QCoreApplication::processEvents();
            c.atOnce();
        }
        // The latch went out of scope with the block above, so the worker can now catch up.
        ASSERT_TRUE(storeAnswers(c.answered));
        c.after();
    }
}

// A picked photo that cannot be stored is told, and the record saved after it names no photo.
TEST_F(ProjectsScreenTest, ARecordPhotoThatCannotBeStoredIsToldAndNotNamed)
{
    const int32_t p = addProject("Plant");
    UserDefaults::standardUserDefaults().setString("bluetoothStatus", "1");
    // A folder where the photo file would go: the write cannot replace it.
    ASSERT_TRUE(QDir().mkpath(AppPaths::documentsFile(ImageLocalManager::photoFileName("2014-03-05 14:07:09"))));
    open();
    ZOVAEngineerDetailContoller *detail = openDetail(0);
    ASSERT_NE(detail, nullptr);
    detail->addEngineerRecBtnAction();
    picked = solid(640, 480);
    detail->photoChoice(1);
    // The runner works at once in this test, so the failed write has been reported by the time
    // photoChoice returns.
    EXPECT_EQ(messages(), QStringList{en("Photo_Not_Stored")});
    // The model must drop the key as well, or the saved record would name a file that does not
    // exist.
    EXPECT_FALSE(detail->engineerRecordModel().engineerRecordPicture.has_value());
    // The panel shows no photo it will not keep.
    EXPECT_TRUE(samePicture(detail->panel()->addEngRecImageBtn->backgroundImage(), "Engineer_Add_Button_Img"));
    detail->panel()->newRecordNameTextField->setText("R");
    detail->addViewSaveBtnAction();
    const auto stored = StoreTestAccess::writer().getEngineerRecordsByEngineerID(p);
    ASSERT_EQ(stored.size(), 1u);
    // A single blank is what newRecord stores for an absent picture key.
    EXPECT_EQ(stored[0].engineerRecordPicture, " ");
}

// Checks the header and the rows first, then deletes both records one after the other. Each delete
// has to remove the record with its readings, leave the other record alone and rewrite the
// project's stored count along with the header.
TEST_F(ProjectsScreenTest, DetailHeaderRowsDeleteAndCountRewrite)
{
    const int32_t p = addProject("Plant", "2");
    const int32_t r1 = addRecord(p, "R1", 3);
    const int32_t r2 = addRecord(p, "R2", 2);
    open();
    ZOVAEngineerDetailContoller *detail = openDetail(0);
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->engineerRecordLabel()->text(), " 2");
    EXPECT_EQ(detail->engineerCreateDateLabel()->text(), "Mar 01,2014 10:00:00 AM");
    ASSERT_NE(detail->cellAt(1), nullptr);
    EXPECT_EQ(detail->cellAt(1)->engineerNameLabel->text(), "R2");
    EXPECT_EQ(detail->cellAt(1)->engineerRecordNumLabel->text(), en("Record_Title") + ": 2");
    EXPECT_TRUE(samePicture(detail->cellAt(0)->thumbnail(), "Engineer_Bg3_none"));
    EXPECT_TRUE(detail->cellAt(0)->bgImageView->isVisible());   // rows swipe like the Projects list

    // Takes R1; R2 then moves up, so the same index removes R2 further down.
    detail->deleteRecord(0);
    EXPECT_EQ(countRows(qPrintable(QString("SELECT count(*) FROM tb_Engineer_record WHERE engineerRecordID=%1").arg(r1))), 0);
    EXPECT_EQ(countRows(qPrintable(QString("SELECT count(*) FROM tb_History_detail WHERE engineerRecordID=%1").arg(r1))), 0);
    EXPECT_EQ(countRows(qPrintable(QString("SELECT count(*) FROM tb_History_detail WHERE engineerRecordID=%1").arg(r2))), 2);
    EXPECT_EQ(StoreTestAccess::writer().getEngineerByEngineerID(p).projectRecordCount, "1");
    EXPECT_EQ(detail->engineerRecordLabel()->text(), " 1");
    EXPECT_FALSE(detail->isLoading());

    detail->deleteRecord(0);
    EXPECT_EQ(detail->engineerRecordLabel()->text(), " 0");
    EXPECT_EQ(StoreTestAccess::writer().getEngineerByEngineerID(p).projectRecordCount, "0");
    // The project outlives its last record and stays in the list with a count of "0".
    EXPECT_EQ(countRows(qPrintable(QString("SELECT count(*) FROM tb_Engineer WHERE engineerID=%1").arg(p))), 1);
    detail->deleteRecord(0);   // nothing left: nothing happens
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(backups, 0);
}

TEST_F(ProjectsScreenTest, DetailOpensTheRecordViewerAndShowsPhotos)
{
    const int32_t p = addProject("Plant");
    addRecord(p, "R1", 2);
    // Only the project has a photo. Zooming the header therefore shows 120 x 90, while zooming the
    // record's row shows the placeholder used for records.
    ASSERT_TRUE(ImageLocalManager::SaveImageToLocal(solid(120, 90, Qt::red), "Plant_2014-03-01 10:00:00"));
    open();
    ZOVAEngineerDetailContoller *detail = openDetail(0);
    ASSERT_NE(detail, nullptr);
    detail->zoomEngineerBtnAction();
    EXPECT_EQ(detail->alertView()->photo().size(), QSize(120, 90));
    detail->alertViewBtnAction();
    detail->cellImageButtonAction(0);
    EXPECT_TRUE(samePicture(detail->alertView()->photo(), "Engineer_Bg3_none"));
    detail->alertViewBtnAction();
    // The overlay has been closed before the tap, so it is the row that is acted on, and it opens
    // the viewer for the record's readings.
    detail->tableViewDidSelectRow(0);
    QCoreApplication::processEvents();
    EXPECT_NE(qobject_cast<ZOVAEngineerDetailDataController *>(top()), nullptr);
}

TEST_F(ProjectsScreenTest, ExportCodesMailAndSave)
{
    // The comma in the name is what makes the quoting checks further down meaningful, and the file
    // name has to cope with it too.
    const int32_t p = addProject("Pump,1");
    addRecord(p, "R1", 2);
    open();
    ZOVAEngineerDetailContoller *detail = openDetail(0);
    ASSERT_NE(detail, nullptr);
    const QString path = CsvExportFlow::pathFor(QString("Pump,1"));

    // The sheet offers its two titles at 0 and 1, so 2 is the button after them. No file may be
    // written and no mail opened.
    sheetAnswer = 2;   // cancel
    detail->exportButtonAction();
    EXPECT_EQ(sheets.last(), (QStringList{en("Mail_ActionSheet_Title"), en("To_Local_Title")}));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(mails.empty());

    sheetAnswer = 1;   // to Documents
    detail->exportButtonAction();
    ASSERT_TRUE(QFile::exists(path));
    // The file's name first, its folder below.
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages().first(),
              en("Success_Title") + "\nPump,1.csv\n" + QDir::toNativeSeparators(AppPaths::documents() + "/"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    // An ASSERT, because the lines are addressed by index below and a shorter file would be read
    // past its end.
    ASSERT_GE(lines.size(), 7);
    EXPECT_EQ(lines[0], "ProjectID,ProjectName,Introducation,CreateTime,ModifyTime");
    // Names and texts holding a comma are quoted, so the columns stay in place.
    EXPECT_TRUE(lines[1].startsWith(QByteArray::number(p) + ",\"Pump,1\",\"About Pump,1\",2014-03-01 10:00:00 AM,"))
        << lines[1].constData();
    // The first reading made by addRecord has the value 0, written with three decimals. The detail
    // screen itself lists only records, so the readings have to be read from the store for the
    // file.
    EXPECT_EQ(lines[5], "1,R,DC,0.000,2014-05-06 10:11:12 AM");   // readings loaded for the export
    EXPECT_FALSE(detail->isLoading());
    // Removed so that the file found after the mail export is known to have been written by that
    // export.
    QFile::remove(path);

    // Mail cannot be sent on every machine the tests run on, so this part is left out where it is
    // not available.
    if (MailComposer::canSendMail()) {
        alerts.clear();
        sheetAnswer = 0;   // mail: the file is written too, only the CSV is attached
        detail->exportButtonAction();
        EXPECT_TRUE(QFile::exists(path));
        ASSERT_EQ(mails.size(), 1u);
        EXPECT_TRUE(mails[0].draft.png.isEmpty());
        EXPECT_EQ(mails[0].draft.csvFileName, "Pump,1.csv");
        ASSERT_NE(composer, nullptr);
        // The result is reported by hand, as no real composer finishes here. Cancelling ends the
        // export without a message.
        emit composer->didFinishWithResult(MailComposer::Result::Cancelled, QString());
        EXPECT_TRUE(alerts.empty());
        // Chooses mail directly, without going through the sheet again, to see the other outcome:
        // a mail that was sent is confirmed by an alert.
        detail->exportChoice(0);
        emit composer->didFinishWithResult(MailComposer::Result::Sent, QString());
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].title, en("Success_Title"));
        EXPECT_EQ(alerts[0].message, en("Main_Msg_Mail_Send"));
    }
}

// Walks the panel from the meter check through photo and name to the save, then compares the
// posted record, the stored one and the project row. The order being kept is store first, post
// second, dismissal last.
TEST_F(ProjectsScreenTest, RecordPanelGateSaveAndHandOver)
{
    const int32_t p = addProject("Plant", "0", "2014-03-01 10:00:00");
    addRecord(p, "Old", 1);
    // With automatic recording off, no sample rate belongs to the record, which is why a blank is
    // expected for it further down.
    UserDefaults::standardUserDefaults().setString("auto_record", "0");
    UserDefaults::standardUserDefaults().setString("sample_size", "100");
    open();
    ZOVAEngineerDetailContoller *detail = openDetail(0);
    ASSERT_NE(detail, nullptr);

    // Absent or "0": the alert, no panel.
    for (const char *status : {"", "0"}) {
        // The empty string leaves the default unset, as SetUp left it, so the first round covers
        // the absent status and the second the stored "0".
        if (*status)
            UserDefaults::standardUserDefaults().setString("bluetoothStatus", status);
        alerts.clear();
        detail->addEngineerRecBtnAction();
        EXPECT_EQ(messages(), QStringList{en("Warning_Cant_Record_No_bluetooth")});
        // Accepts both a panel that has not been made yet and one that exists but is closed.
        EXPECT_TRUE(!detail->panel() || !detail->panel()->isOpen());
    }
    UserDefaults::standardUserDefaults().setString("bluetoothStatus", "1");
    alerts.clear();
    detail->addEngineerRecBtnAction();
    ZOVAEngineerRecordPanel *panel = detail->panel();
    ASSERT_TRUE(panel && panel->isOpen());
    EXPECT_EQ(panel->parentWidget(), tabs);   // over the bars too
    EXPECT_TRUE(panel->newRecordNameTextField->text().isEmpty());

    // A photo is stored at once under the pick time, as picked.
    picked = solid(640, 480);
    // The clock still stands at 14:07:09 here, and that stamp becomes the photo's key.
    detail->photoChoice(1);
    EXPECT_EQ(ImageLocalManager::GetImageFromLocal("2014-03-05 14:07:09").size(), QSize(640, 480));

    // Names first: an empty one is refused; the field takes no more than 8 characters.
    alerts.clear();
    panel->newRecordNameTextField->setText(QString());
    detail->addViewSaveBtnAction();
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(panel->isOpen());
    QTest::keyClicks(panel->newRecordNameTextField, QStringLiteral("123456789"));
    EXPECT_EQ(panel->newRecordNameTextField->text(), QStringLiteral("12345678"));
    alerts.clear();

    std::vector<ZOVAEngineerRecordModel> posted;
    std::vector<int> countsAtPost;
    ObserverToken token(NotificationCenter::defaultCenter().addObserver(
        Notifications::EngineerRecord, [&](const std::any &o) {
            posted.push_back(std::any_cast<ZOVAEngineerRecordModel>(o));
            // Asks the store at the moment of the post, so the number shows whether the record was
            // already there when observers heard of it.
            countsAtPost.push_back(int(StoreTestAccess::writer().getEngineerRecordsByEngineerID(p).size()));
        }));
    // Five seconds pass between the pick and the save. The photo keeps its key with 14:07:09,
    // while the record and the project's modification time get 14:07:14.
    clock = clock.addSecs(5);
    panel->newRecordNameTextField->setText("12345678");
    panel->addEngReSaveButton->click();
    ASSERT_EQ(posted.size(), 1u);
    const ZOVAEngineerRecordModel &r = posted[0];
    EXPECT_GT(r.engineerRecordID, 0);
    EXPECT_EQ(countsAtPost[0], 2);   // stored before the post
    const auto stored = StoreTestAccess::writer().getEngineerRecordsByEngineerID(p);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored.back().engineerRecordID, r.engineerRecordID);
    EXPECT_EQ(stored.back().engineerRecordName, "12345678");
    EXPECT_EQ(stored.back().engineerRecordNote, en("Main_Msg_Add_Content"));
    EXPECT_EQ(stored.back().engineerRecordPicture, "2014-03-05 14:07:09");
    EXPECT_EQ(stored.back().engineerRecordRate, " ");
    EXPECT_EQ(stored.back().engineerRecordSize, "100");
    // No address was looked up because the gps default is not set, and the column stays empty
    // instead of holding a blank.
    EXPECT_FALSE(stored.back().engineerRecGPS.has_value());
    const ZOVAEngineerModel project = StoreTestAccess::writer().getEngineerByEngineerID(p);
    EXPECT_EQ(project.engineerModifyTime, "2014-03-05 14:07:14");
    EXPECT_EQ(project.engineerModifyTime, r.engineerRecTime);
    // The project started with a stored "0" although it already had the record Old. The result is
    // 2, not 0 + 1, so the count is taken from the records rather than raised by one.
    EXPECT_EQ(project.projectRecordCount, "2");
    EXPECT_TRUE(alerts.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(host.presentedScreen(), nullptr);   // the container is gone
    EXPECT_EQ(backups, 0);
}

TEST_F(ProjectsScreenTest, ARecordTheStoreRefusesPostsNothingAndKeepsThePanel)
{
    const int32_t p = addProject("Plant");
    UserDefaults::standardUserDefaults().setString("bluetoothStatus", "1");
    open();
    ZOVAEngineerDetailContoller *detail = openDetail(0);
    ASSERT_NE(detail, nullptr);
    detail->addEngineerRecBtnAction();
    // Refuses only new records. The project row could still be changed, so the checks below show
    // that the failure stops the whole sequence and not just the insert.
    ASSERT_TRUE(execute("CREATE TRIGGER refuse BEFORE INSERT ON tb_Engineer_record BEGIN SELECT RAISE(ABORT, 'full'); END;"));
    int posts = 0;
    ObserverToken token(NotificationCenter::defaultCenter().addObserver(Notifications::EngineerRecord,
                                                                        [&](const std::any &) { ++posts; }));
    detail->panel()->newRecordNameTextField->setText("R");
    detail->addViewSaveBtnAction();
    EXPECT_EQ(posts, 0);
    EXPECT_EQ(messages(), QStringList{en("Main_Save_Failed")});
    // The panel stays open with the typed name, so saving can be tried again.
    EXPECT_TRUE(detail->panel()->isOpen());
    EXPECT_EQ(detail->panel()->newRecordNameTextField->text(), "R");
    EXPECT_EQ(StoreTestAccess::writer().getEngineerByEngineerID(p).engineerModifyTime, "2014-03-05 14:07:09");
    // Only a stored record takes the container down; after a refusal the user is still on the
    // detail screen.
    EXPECT_EQ(host.presentedScreen(), tabs);
    // Cancel closes it; the texts stay for the next opening to clear.
    detail->addViewCancelBtnAction();
    EXPECT_FALSE(detail->panel()->isOpen());
    EXPECT_EQ(detail->panel()->newRecordNameTextField->text(), "R");
}

TEST_F(ProjectsScreenTest, ScreenshotsOfListFormDetailAndPanel)
{
    // Uneven shapes instead of a plain colour, so that scaling or cropping of the photo can be
    // seen in the saved pictures.
    QImage photo(400, 300, QImage::Format_RGB32);
    photo.fill(QColor(40, 90, 130));
    {
        QPainter p(&photo);
        p.fillRect(40, 150, 320, 120, QColor(200, 160, 60));
        p.setBrush(QColor(240, 240, 200));
        p.drawEllipse(QPoint(300, 80), 40, 40);
    }
    const int32_t p = addProject("Boiler", "2");
    ASSERT_TRUE(ImageLocalManager::SaveImageToLocal(photo, "Boiler_2014-03-01 10:00:00"));
    addProject("Pumps", "0", "2014-04-11 08:30:00");
    addProject(QString::fromUtf8("Lab 3"), "5", "2014-05-20 17:45:12");
    addRecord(p, "Inlet", 120);
    const int32_t r2 = addRecord(p, "Outlet", 64);
    Q_UNUSED(r2);
    open();
    list->grab().save(screenshotPath("projects-list.png"));
    // Opens the second row for one picture and closes it right after; an open row would keep
    // openDetail further down from opening the project.
    list->swipGesture(1);
    list->grab().save(screenshotPath("projects-list-revealed.png"));
    list->swipGesture(1);

    list->addButtonAction();
    QCoreApplication::processEvents();
    auto *form = qobject_cast<ZOVAEngineerAddController *>(top());
    ASSERT_NE(form, nullptr);
    form->nameTextField()->setText("Chiller");
    picked = photo;
    form->actionSheetClickedButtonAtIndex(1);
    form->grab().save(screenshotPath("projects-form.png"));
    // Leaves the form without saving, so the list is back on top and the project rows are
    // unchanged.
    form->backToPrevious();
    QCoreApplication::processEvents();

    ZOVAEngineerDetailContoller *detail = openDetail(0);
    ASSERT_NE(detail, nullptr);
    detail->grab().save(screenshotPath("projects-detail.png"));
    UserDefaults::standardUserDefaults().setString("bluetoothStatus", "1");
    detail->addEngineerRecBtnAction();
    // Gives the panel time to finish sliding in, or the picture would catch it halfway.
    QTest::qWait(400);
    detail->panel()->newRecordNameTextField->setText("Valve 2");
    // Taken from the tab container because the panel is its child; a picture of the detail screen
    // alone would not contain it.
    tabs->grab().save(screenshotPath("projects-panel.png"));
}


TEST_F(ProjectsScreenTest, RecordAddressFromALoopbackGeocoder)
{
    // The address can arrive before the save, after it or not at all. Only an answer that was
    // there before the save reaches the stored row.
    struct Case
    {
        const char *what;
        bool service;
        bool answerBeforeSave;
        std::optional<QString> stored;   // the stored row's address
        std::optional<QString> inMemory; // the panel's record after the answer
    };
    // Three places, the middle one without lines. The expected "Mill Yard" comes from the last
    // place, not from the two lines of the first.
    const QByteArray places = R"({"places":[{"lines":["1 Mill Lane","Leeds"]},{"lines":[]},{"lines":["Mill Yard"]}]})";
    const Case cases[] = {
        {"answered before the save: last place wins", true, true, QString("Mill Yard"), QString("Mill Yard")},
        {"answered after the save: only the model in memory", true, false, std::nullopt, QString("Mill Yard")},
        {"no service address", false, true, std::nullopt, std::nullopt},
    };
    const int32_t p = addProject("Plant");
    UserDefaults::standardUserDefaults().setString("bluetoothStatus", "1");
    UserDefaults::standardUserDefaults().setString("gps", "1");
    open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A server for each round, so waitForRequests(1) is met by a request of this case and not
        // by one from an earlier round.
        LoopbackHttpServer server;
        ASSERT_TRUE(server.listen());
        server.enqueue("/places", LoopbackHttpServer::Reply::withStatus(200, places));
        auto *source = new FixPositionSource;
        // Both services are locals of this round. A detail screen that is still alive at its end
        // has to be given null pointers, or it would go on using objects that no longer exist.
        LocationService location(source);
        ReverseGeocoder geocoder;
        geocoder.setServiceUrl(c.service ? server.url("/places") : QUrl());
        UserDefaults::standardUserDefaults().remove("geocoder_url");

        ZOVAEngineerDetailContoller *detail = openDetail(0);
        ASSERT_NE(detail, nullptr);
        // Handed over before the panel opens, because opening it is what starts the position
        // source.
        detail->setLocationServices(&location, &geocoder);
        detail->addEngineerRecBtnAction();
        EXPECT_TRUE(source->running);
        detail->panel()->newRecordNameTextField->setText("R");
        source->fix();
        EXPECT_FALSE(source->running);   // one fix is enough
        // Without a service address no request is sent, so waiting for one would only run into the
        // time limit.
        if (c.answerBeforeSave && c.service) {
            ASSERT_TRUE(server.waitForRequests(1));
            ASSERT_TRUE(QTest::qWaitFor([&] { return detail->engineerRecordModel().engineerRecGPS.has_value(); }, kEventWaitMs));
        }
        EXPECT_EQ(detail->engineerRecordModel().engineerRecGPS, c.answerBeforeSave ? c.inMemory : std::nullopt);
        // Becomes null when the screen is destroyed, which is the only way to ask about it after
        // the save has dismissed the container.
        QPointer<ZOVAEngineerDetailContoller> alive(detail);
        detail->addViewSaveBtnAction();
        const auto stored = StoreTestAccess::writer().getEngineerRecordsByEngineerID(p);
        ASSERT_FALSE(stored.empty());
        // Compared right after the save. In the second case the answer has not been taken in yet,
        // so the row is stored without an address.
        EXPECT_EQ(stored.back().engineerRecGPS, c.stored);
        if (!c.answerBeforeSave) {
            // The answer comes once the container and its screens are gone: the stored row
            // keeps no address.
            ASSERT_TRUE(server.waitForRequests(1));
            EXPECT_TRUE(QTest::qWaitFor([&] { return !alive; }, kEventWaitMs));
            QCoreApplication::processEvents();
            EXPECT_EQ(StoreTestAccess::writer().getEngineerRecordsByEngineerID(p).back().engineerRecGPS,
                      std::nullopt);
        }
        // Open the tab again for the next case.
        if (alive)
            alive->setLocationServices(nullptr, nullptr);
        // The save took down the old container, so a new one is needed for the next openDetail.
        open();
    }
}

TEST_F(ProjectsScreenTest, APhotoStillInTheCloudShowsThePlaceholderUntilItArrives)
{
    QTemporaryDir cloud;
    // A temporary folder stands in for the cloud container, so the fetch runs through the real
    // synchronizer without any network.
    iCloudSynchronizer::synchronizer().setContainer(std::make_shared<UbiquityContainer>(cloud.path()));
    addProject("Local");
    addProject("Remote");
    ASSERT_TRUE(ImageLocalManager::SaveImageToLocal(solid(90, 60, Qt::red), "Local_2014-03-01 10:00:00"));
    // The file name is the picture key with the blank between date and time dropped and ".jpg"
    // added. A file under any other name would not be found.
    ASSERT_TRUE(solid(70, 50, Qt::blue).save(cloud.filePath("Remote_2014-03-0110:00:00.jpg"), "JPEG"));
    // Makes sure no copy from an earlier run lies in the local folder, because then nothing would
    // have to be fetched.
    ASSERT_FALSE(ImageLocalManager::LocalHaveImage("Remote_2014-03-01 10:00:00"));

    HeldRunner held;   // store work waits until the test lets it run
    TaskRunner::setCurrent(&held);
    open();
    // Runs the store work in steps. The first flush reads the projects and leaves two jobs in the
    // queue, the second runs those and delivers the local photo, and the third runs the single
    // fetch for the other row.
    held.flush();   // the list
    ASSERT_EQ(list->engineerArray().size(), 2u);
    EXPECT_TRUE(samePicture(list->cellAt(0)->thumbnail(), "Engineer_Bg1_none"));   // being read
    ASSERT_EQ(held.queue.size(), 2u);
    held.flush();   // the photo files
    QCoreApplication::processEvents();   // their arrival
    EXPECT_EQ(list->cellAt(0)->thumbnail().size(), QSize(90, 60));
    // Not the other row's photo: the placeholder, while the fetch runs.
    EXPECT_TRUE(samePicture(list->cellAt(1)->thumbnail(), "Engineer_Bg1_none"));
    ASSERT_EQ(held.queue.size(), 1u);   // one fetch
    held.flush();
    // The held runner is a local of this test, so the current runner must not go on pointing at it
    // after the test has ended.
    TaskRunner::setCurrent(&TaskRunner::synchronous());
    // Blue at 70 x 50 arrives in the row by itself; the test does not reload the list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->cellAt(1)->thumbnail().size() == QSize(70, 50); }, kEventWaitMs));
    EXPECT_TRUE(ImageLocalManager::LocalHaveImage("Remote_2014-03-01 10:00:00"));
    // The synchronizer is shared by all tests and the temporary folder is deleted at the end of
    // this one, so the container has to be taken out again.
    iCloudSynchronizer::synchronizer().setContainer(nullptr);
}

TEST_F(ProjectsScreenTest, ChineseTablesKeepStoredTimesOnEveryProjectsScreenAndInTheCsv)
{
    // Switched before the screens are made, so they are built with the Chinese tables from the
    // start.
    I18NDriver::defaultDriver().changeLanguage(QStringLiteral("zh-Hans"));
    const int32_t p = addProject("Plant", "1");
    addRecord(p, "R1", 1);
    open();
    ASSERT_NE(list->cellAt(0), nullptr);
    EXPECT_EQ(list->cellAt(0)->engineerModifyTimeLabel->text(), "2014-03-05 14:07:09");
    ZOVAEngineerDetailContoller *detail = openDetail(0);
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->engineerCreateDateLabel()->text(), "2014-03-01 10:00:00");
    ASSERT_NE(detail->cellAt(0), nullptr);
    EXPECT_EQ(detail->cellAt(0)->engineerModifyTimeLabel->text(), "2014-03-05 14:07:09");
    detail->exportChoice(1);
    QFile f(CsvExportFlow::pathFor(QString("Plant")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray csv = f.readAll();
    // The times appear as stored, without AM or PM; the English export writes the creation time as
    // 2014-03-01 10:00:00 AM.
    EXPECT_TRUE(csv.contains(",2014-03-01 10:00:00,2014-03-05 14:07:09\n")) << csv.constData();
    EXPECT_TRUE(csv.contains(",2014-05-06 10:11:12\n")) << csv.constData();
    // The language belongs to the whole process, and other tests expect English texts and times.
    I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
}

// Typing moves the panel only out of an on-screen keyboard's way; without one the first
// click on Cancel lands on Cancel.
TEST_F(ProjectsScreenTest, RecordPanelMovesOnlyForAnOnScreenKeyboard)
{
    ZOVAEngineerDetailContoller *detail = openLinkedPlantDetail();
    ASSERT_NE(detail, nullptr);
    // The content rests at y = 60. While a name is typed with the keyboard up it moves to y = 10;
    // without a keyboard it must not move at all.
    struct Case { bool keyboard; int typingTop; };
    for (const Case c : {Case{false, 60}, Case{true, 10}}) {
        SCOPED_TRACE(c.keyboard ? "keyboard up" : "no keyboard");
        // Set before the panel opens, so the panel meets the keyboard state of this case from the
        // beginning.
        OnScreenKeyboard::instance().setSimulatedVisible(c.keyboard);
        detail->addEngineerRecBtnAction();
        ZOVAEngineerRecordPanel *panel = detail->panel();
        ASSERT_TRUE(panel && panel->isOpen());
        QWidget *window = panel->window();
        // Remembered before the field takes the focus. The hit check below uses this old position,
        // as a user would who aims at the button before anything moves.
        const QPoint cancelAt = panel->addEngCancelButton->mapTo(window, panel->addEngCancelButton->rect().center());
        EXPECT_EQ(panel->addEngContainView->y(), 60);

        panel->newRecordNameTextField->setFocus();
        QCoreApplication::processEvents();
        // Everything after this depends on real keyboard focus, which some platforms do not grant
        // to test windows.
        if (!panel->newRecordNameTextField->hasFocus())
            GTEST_SKIP() << "no keyboard focus on this platform";
        EXPECT_EQ(panel->addEngContainView->y(), c.typingTop);
        // The keyboard going away puts the content back while the field keeps its focus.
        OnScreenKeyboard::instance().setSimulatedVisible(false);
        EXPECT_EQ(panel->addEngContainView->y(), 60);
        // Puts the keyboard back to this case's state, so the panel is closed under the same
        // conditions it was used in.
        OnScreenKeyboard::instance().setSimulatedVisible(c.keyboard);

        if (!c.keyboard) {
            // If taking the focus had moved the content, another widget would now lie under the
            // remembered point and the first click would miss Cancel.
            QWidget *hit = window->childAt(cancelAt);
            EXPECT_EQ(hit, panel->addEngCancelButton);
            QTest::mouseClick(panel->addEngCancelButton, Qt::LeftButton);
        } else {
            detail->addViewCancelBtnAction();
        }
        QCoreApplication::processEvents();
        EXPECT_FALSE(panel->isOpen());
    }
    // Ends the simulation; the keyboard object is shared, so a forced state would carry over to
    // other tests.
    OnScreenKeyboard::instance().setSimulatedVisible(std::nullopt);
}

// Without a meter "New record" looks off (greyed, as a disabled row does) rather than
// answering only with an alert; it comes on with the link and goes off with it.
TEST_F(ProjectsScreenTest, NewRecordLooksOffWithoutAMeter)
{
    ZOVAEngineerDetailContoller *detail = openLinkedPlantDetail();
    ASSERT_NE(detail, nullptr);
    // Looked up by its object name, so renaming the button in the screen breaks this check.
    auto *button = detail->findChild<ImageButton *>(QStringLiteral("addRecordButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isEnabled());
    // The test leaves the stored status at "1" here, so the button has to react to the
    // notification itself.
    NotificationCenter::defaultCenter().post(Notifications::BluetoothDisconnected);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->currentState(), ImageButton::Disabled);
    NotificationCenter::defaultCenter().post(Notifications::BluetoothConnected);
    EXPECT_TRUE(button->isEnabled());
    // The other way round: the stored status changes without a notification, and the button has to
    // pick it up when the screen appears again.
    UserDefaults::standardUserDefaults().setString("bluetoothStatus", "0");
    detail->viewWillAppear(false);
    EXPECT_FALSE(button->isEnabled());
}

TEST_F(ProjectsScreenTest, ATypedLineBreakEndsEditingAndIsNotInserted)
{
    ZOVAEngineerDetailContoller *detail = openLinkedPlantDetail();
    ASSERT_NE(detail, nullptr);
    detail->addEngineerRecBtnAction();
    ZOVAEngineerRecordPanel *panel = detail->panel();
    ASSERT_TRUE(panel);
    UIPlaceHolderTextView *note = panel->newRecordIntroductionView;
    note->setFocus();
    QCoreApplication::processEvents();
    // Checked only where the platform granted the focus; the typing below works without it.
    if (note->hasFocus()) {
        EXPECT_EQ(panel->addEngContainView->y(), 60);   // no on-screen keyboard: nothing moves
    }
    QTest::keyClicks(note, "ab");
    // Return takes the focus away and adds no text. The "c" after it still arrives because the
    // test sends keys directly to this widget, whether or not it has the focus, so "abc" shows
    // that no line break was put in between.
    QTest::keyClick(note, Qt::Key_Return);
    QTest::keyClicks(note, "c");
    EXPECT_EQ(note->text(), "abc");
    EXPECT_FALSE(note->hasFocus());
    EXPECT_EQ(panel->addEngContainView->y(), 60);
    // Pasted text keeps its line breaks.
    note->insertPlainText("\nd");
    EXPECT_EQ(note->text(), "abc\nd");

    detail->backToPrevious();
    QCoreApplication::processEvents();
    list->addButtonAction();
    QCoreApplication::processEvents();
    auto *form = qobject_cast<ZOVAEngineerAddController *>(top());
    ASSERT_NE(form, nullptr);
    QTest::keyClicks(form->engineerIntroTextView(), "x");
    // Enter on the number pad is a key of its own and has to end editing just as Return does.
    QTest::keyClick(form->engineerIntroTextView(), Qt::Key_Enter);
    QTest::keyClicks(form->engineerIntroTextView(), "y");
    EXPECT_EQ(form->engineerIntroTextView()->text(), "xy");
}

// Projects and a project's records: each list deletes by its swipe and delete button and by
// the row's context menu (the Delete key: RowKeySelectionTest).
TEST_F(ProjectsScreenTest, EveryListDeletesBySwipeAndContextMenu)
{
    // Takes the first menu entry without showing a menu, which would otherwise wait for a user. An
    // empty menu gives a null action.
    RowDeleteActions::setMenuRunner([](QMenu &menu, const QPoint &) { return menu.actions().value(0); });
    enum class Gesture { SwipeAndButton, ContextMenu };
    const Gesture gestures[] = {Gesture::SwipeAndButton, Gesture::ContextMenu};
    // Performs one gesture on a cell and lets the events it queued run. The cell may be gone
    // afterwards, so callers fetch it anew for the next round.
    const auto act = [](ZOVAEngineerTableViewCell *cell, Gesture g) {
        switch (g) {
        case Gesture::SwipeAndButton:
            // The mouse goes down at x = 220 and up at x = 120, a move of 100 to the left and 2
            // down, which counts as a swipe. The delete button works only after the row has been
            // opened this way.
            QTest::mousePress(cell, Qt::LeftButton, {}, {220, 38});
            QTest::mouseRelease(cell, Qt::LeftButton, {}, {120, 40});
            QTest::mouseClick(cell->delButton, Qt::LeftButton);
            break;
        case Gesture::ContextMenu: {
            // The event is sent straight to the cell, with the same point given in cell and in
            // screen coordinates, since no mouse is really moved.
            QContextMenuEvent menu(QContextMenuEvent::Mouse, {100, 38}, cell->mapToGlobal(QPoint(100, 38)));
            QCoreApplication::sendEvent(cell, &menu);
            break;
        }
        }
        QCoreApplication::processEvents();
    };
    // Four records and, below, three more projects: each of the two gestures takes row 1 from a
    // list, so there are enough rows for both rounds.
    const int32_t p = addProject("Plant", "4");
    for (int i = 0; i < 4; ++i)
        addRecord(p, QStringLiteral("R%1").arg(i), 1);
    for (int i = 0; i < 3; ++i)
        addProject(QStringLiteral("Other%1").arg(i), "0");
    open();
    ZOVAEngineerDetailContoller *detail = openDetail(0);
    ASSERT_NE(detail, nullptr);
    for (Gesture g : gestures) {
        SCOPED_TRACE(int(g));
        const int records = countRows(qPrintable(QString("SELECT count(*) FROM tb_Engineer_record WHERE engineerID=%1").arg(p)));
        act(detail->cellAt(1), g);
        EXPECT_EQ(countRows(qPrintable(QString("SELECT count(*) FROM tb_Engineer_record WHERE engineerID=%1").arg(p))),
                  records - 1);
        // A swipe starts and ends with the same mouse events as a tap, so it has to be kept from
        // opening the row as well.
        EXPECT_EQ(top(), detail);   // no viewer opened by the gesture
        EXPECT_FALSE(detail->reveal().isDelCellStatus());
    }
    detail->backToPrevious();
    QCoreApplication::processEvents();
    for (Gesture g : gestures) {
        SCOPED_TRACE(int(g));
        const int projects = countRows("SELECT count(*) FROM tb_Engineer");
        // Row 1 is one of the other projects in both rounds. Plant at row 0 has to be untouched,
        // which the last count of this test confirms.
        act(list->cellAt(1), g);
        EXPECT_EQ(countRows("SELECT count(*) FROM tb_Engineer"), projects - 1);
        EXPECT_EQ(top(), list);
    }
    EXPECT_EQ(countRows(qPrintable(QString("SELECT count(*) FROM tb_Engineer WHERE engineerID=%1").arg(p))), 1);
    // Removes the menu runner, which is shared by all lists in the process.
    RowDeleteActions::setMenuRunner({});
}

// A record opened again shows what it read the first time; once a record is added or deleted
// on the detail screen, the next opening reads the store again.
TEST_F(ProjectsScreenTest, ARecordOpenedAgainIsNotReadAgainUntilTheListChanges)
{
    const int32_t p = addProject("Plant", "2");
    const int32_t r1 = addRecord(p, "R1", 3);
    addRecord(p, "R2", 1);
    open();
    ZOVAEngineerDetailContoller *detail = openDetail(0);
    ASSERT_NE(detail, nullptr);
    // Opens the first record, counts the readings its viewer shows and goes back to the detail
    // screen. A missing viewer gives 99, which matches none of the expected numbers; an ASSERT
    // cannot be used in a lambda that returns a value.
    const auto shownReadings = [&] {
        detail->tableViewDidSelectRow(0);
        QCoreApplication::processEvents();
        auto *viewer = qobject_cast<ZOVAEngineerDetailDataController *>(top());
        EXPECT_NE(viewer, nullptr);
        if (!viewer)
            return size_t(99);
        // A viewer without any readings object counts as showing none.
        const size_t n = viewer->readings() ? viewer->readings()->size() : 0;
        viewer->backToPrevious();
        QCoreApplication::processEvents();
        EXPECT_EQ(top(), detail);
        return n;
    };
    EXPECT_EQ(shownReadings(), 3u);
    // Changed behind the screen's back: a second opening does not see it.
    ASSERT_TRUE(execute(qPrintable(QString("DELETE FROM tb_History_detail WHERE engineerRecordID=%1").arg(r1))));
    EXPECT_EQ(shownReadings(), 3u);
    // Deletes R2, not the record being looked at. Any change to the record list has to discard
    // what was read before, so R1 is read anew and now shows no readings.
    detail->deleteRecord(1);
    EXPECT_EQ(shownReadings(), 0u);
}

// The record panel while a name is typed, as people see it over the app in both languages:
// nothing moves without an on-screen keyboard, and Cancel and Start stay on screen.
TEST_F(ProjectsScreenTest, RecordPanelWhileTypingInBothLanguages)
{
    addProject("Plant");
    UserDefaults::standardUserDefaults().setString("bluetoothStatus", "1");
    // Applies the application's style, so that the pictures and the button positions match what
    // users see.
    AppStyle::apply(*qApp);
    open();
    host.activateWindow();
    for (const char *language : {"en", "zh-Hans"}) {
        SCOPED_TRACE(language);
        // Changed before the detail is opened, so its texts and the panel's are made in this
        // language.
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(language));
        ZOVAEngineerDetailContoller *detail = openDetail(0);
        ASSERT_NE(detail, nullptr);
        detail->addEngineerRecBtnAction();
        ZOVAEngineerRecordPanel *panel = detail->panel();
        ASSERT_TRUE(panel && panel->isOpen());
        QWidget *window = panel->window();
        panel->newRecordNameTextField->setFocus();
        // Typed as a person types: the Latin name key by key, the Chinese one as committed text.
        if (language[0] == 'e')
            QTest::keyClicks(panel->newRecordNameTextField, QStringLiteral("Pump 3"));
        else
            panel->newRecordNameTextField->insert(QStringLiteral("泵站三号"));
        // The panel slides in: where it comes to rest.
        EXPECT_TRUE(QTest::qWaitFor([&] { return panel->addEngContainView->y() == 60; }, kEventWaitMs))
            << panel->addEngContainView->y();
        // Each button has to lie fully inside the window and be the topmost widget at its own
        // centre. The second check would catch a button that is on screen but covered.
        for (QWidget *button : {static_cast<QWidget *>(panel->addEngCancelButton), static_cast<QWidget *>(panel->addEngReSaveButton)}) {
            const QRect at(button->mapTo(window, QPoint(0, 0)), button->size());
            EXPECT_TRUE(window->rect().contains(at));
            EXPECT_EQ(window->childAt(at.center()), button);
        }
        // The picture is named after the first two letters of the language, so "zh-Hans" ends in
        // "zh".
        keepShot(window, QStringLiteral("record-panel-%1").arg(QString::fromLatin1(language).left(2)));
        detail->addViewCancelBtnAction();
        // Returns to the list, from which the next language opens the detail again.
        detail->backToPrevious();
        QCoreApplication::processEvents();
    }
    I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
}

// Opened from the Projects list, a project's record list takes Up/Down/Return at once (as
// History does), without a Tab first, in both languages.
TEST_F(ProjectsScreenTest, AProjectsRecordListTakesKeysAsSoonAsItShows)
{
    // A key sequence with the state it leads to; -1 means that no row is selected.
    struct Case
    {
        QList<Qt::Key> keys;
        int selected;   // the row the list shows selected afterwards
        bool opened;    // a record's viewer is on top
    };
    // With nothing selected at first, Down picks row 0. Down, Down, Up goes through rows 0 and 1
    // and back to 0. Return opens the selected record, and the list behind it gives up its
    // selection.
    const Case cases[] = {
        {{Qt::Key_Down}, 0, false},
        {{Qt::Key_Down, Qt::Key_Down, Qt::Key_Up}, 0, false},
        {{Qt::Key_Down, Qt::Key_Return}, -1, true},   // opened: the hidden list lets the row go
    };
    for (const char *language : {"en", "zh-Hans"}) {
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(language));
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(language) + " " + std::to_string(c.keys.size()) + " keys");
            // The tables are emptied in each round, so row 0 is the new Plant and not one left by
            // the previous case.
            execute("DELETE FROM tb_Engineer; DELETE FROM tb_Engineer_record; DELETE FROM tb_History_detail;");
            const int32_t p = addProject("Plant", "2");
            addRecord(p, "R1", 2);
            addRecord(p, "R2", 2);
            // A window of its own for each round instead of the fixture's host, so no focus or
            // selection is carried over from the case before.
            ScreenHost window;
            window.resize(320, 568);
            window.setRootScreen(new HostedScreen);
            window.show();
            auto *projects = new ZOVAEngineerController;
            // This local hides the fixture's method of the same name, which looks into tabs; no
            // tab container is set up in this test.
            auto *stack = new NavigationStack(projects);
            window.presentScreen(stack, false);
            window.activateWindow();
            QCoreApplication::processEvents();
            // Keys sent to a window without focus would go nowhere, so the test is left out where
            // the window cannot become active.
            if (!QTest::qWaitForWindowActive(&window))
                GTEST_SKIP() << "no active window on this platform";
            projects->tableViewDidSelectRow(0);
            QCoreApplication::processEvents();
            auto *detail = qobject_cast<ZOVAEngineerDetailContoller *>(stack->topViewController());
            ASSERT_NE(detail, nullptr);
            // Waits for the second row, since Down could not move to a record that has not been
            // loaded yet.
            ASSERT_TRUE(QTest::qWaitFor([&] { return detail->cellAt(1) != nullptr; }, kEventWaitMs));
            // Typed into the window, as a person would: the key goes wherever focus is.
            for (Qt::Key key : c.keys)
                QTest::keyClick(window.windowHandle(), key);
            QCoreApplication::processEvents();
            EXPECT_EQ(detail->keySelection()->selectedRow(), c.selected);
            // The selection and the opened viewer are checked together, so a Return that only
            // changed the selection would be noticed.
            EXPECT_EQ(qobject_cast<ZOVAEngineerDetailDataController *>(stack->topViewController()) != nullptr, c.opened);
            // The window and its screens are destroyed at the end of this round, so work on the
            // thread pool has to finish first.
            QThreadPool::globalInstance()->waitForDone();
        }
    }
    I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
}

namespace {

// `count` readings of the project record `record`, put in as a store of many runs holds them.
bool addManyReadings(int32_t project, int32_t record, int count)
{
    // One statement makes all the rows: the recursive part counts x up from 0, and the limit ends
    // it after the given number, so a count of 3 gives x = 0, 1 and 2. This avoids building
    // thousands of models. The record id -1 in historyRecordID ties the readings to no free
    // recording.
    return execute(qPrintable(QString("WITH RECURSIVE k(x) AS (VALUES(0) UNION ALL SELECT x+1 FROM k LIMIT %1) "
                                      "INSERT INTO tb_History_detail(recordNumble,value,valueName,recordTime,"
                                      "historyRecordID,engineerID,engineerRecordID,valueUnit,valueExtra,valueType) "
                                      "SELECT x, x*0.001, 'r_'||x, '2014-03-05 14:07:09', -1, %2, %3, 'V', '0', 'DC' "
                                      "FROM k")
                                  .arg(count)
                                  .arg(project)
                                  .arg(record)));
}

} // namespace

// A project or a record of more readings than one step of a delete takes, deleted from its
// list as the app runs: the row goes at once and the quit right after it keeps the delete (the
// next start finds it gone with every reading, the project beside it whole). One the store
// refuses comes back, told, with every reading, and nothing is left for the next start to do.
TEST_F(ProjectsScreenTest, ALargeDeleteOutlastsAQuitAndARefusedOneKeepsEverything)
{
    // Combines where the delete is started with how it ends. The two accepted cases are followed
    // by a quit, the two refused ones by a look at what was kept.
    struct Case
    {
        const char *name;
        bool project;  // from the Projects list; else a record from the project's detail
        bool refused;  // the store refuses the delete
    };
    const Case cases[] = {{"a project, then the quit", true, false},
                          {"a record, then the quit", false, false},
                          {"a project the store refuses", true, true},
                          {"a record the store refuses", false, true}};
    // Three times what one step takes, so the delete cannot be completed in a single step and the
    // quit can fall between two of them.
    constexpr int kMany = 3 * PendingDeletes::StepReadings;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(execute("DELETE FROM tb_Engineer; DELETE FROM tb_Engineer_record; DELETE FROM tb_History_detail;"));
        // Starts without a note of unfinished deletes, so an entry found later must come from this
        // round.
        QFile::remove(PendingDeletes::notePath());
        const int32_t plant = addProject("Plant");
        const int32_t large = addRecord(plant, "Large", 0);
        const int32_t kept = addProject("Kept");
        addRecord(kept, "K1", 4);
        // Added behind the record, which was stored with no readings of its own; the kept project
        // gets four readings for comparison.
        ASSERT_TRUE(addManyReadings(plant, large, kMany));
        if (c.refused) {
            // The trigger protects the project or the record, not the readings. Their removal
            // alone would succeed, so the kept count below shows that a refused delete does not
            // cost any of them.
            ASSERT_TRUE(execute(c.project ? "CREATE TRIGGER refuse BEFORE DELETE ON tb_Engineer BEGIN SELECT "
                                            "RAISE(ABORT, 'kept'); END;"
                                          : "CREATE TRIGGER refuse BEFORE DELETE ON tb_Engineer_record BEGIN "
                                            "SELECT RAISE(ABORT, 'kept'); END;"));
        }
        // The work runs on the store's worker from here, so the quit below really meets a delete
        // that may be unfinished.
        TaskRunner::setCurrent(nullptr);
        // The pointer is null only in the first round. Later rounds put a new container over the
        // root that is already there.
        if (tabs)
            presentTabs(); // over the root the first case set
        else
            open();
        storeAnswered();
        ZOVAEngineerDetailContoller *detail = nullptr;
        if (c.project) {
            list->deleteProject(0);
            EXPECT_EQ(list->engineerArray().size(), 1u); // gone at once
        } else {
            detail = openDetail(0);
            ASSERT_NE(detail, nullptr);
            // The records have to be read before row 0 can be deleted.
            storeAnswered();
            detail->deleteRecord(0);
        }
        const QString readingsOfLarge =
            QString("SELECT count(*) FROM tb_History_detail WHERE engineerRecordID=%1").arg(large);
        if (c.refused) {
            // Waits for the refusal, since the message and the returned row come only with the
            // store's answer.
            storeAnswered();
            EXPECT_EQ(messages(), QStringList{en("Delete_Failed_Msg")});
            if (c.project) {
                EXPECT_EQ(list->engineerArray().size(), 2u);
            }
            // Dropped here so that the next round can empty the tables and delete again.
            ASSERT_TRUE(execute("DROP TRIGGER IF EXISTS refuse;"));
            EXPECT_EQ(countRows(qPrintable(readingsOfLarge)), kMany);
            EXPECT_TRUE(PendingDeletes::noted().isEmpty());
        } else {
            QString problem;
            // Shuts the store down right after the tap, without waiting for an answer first; the
            // delete has to outlast exactly this.
            EXPECT_TRUE(StoreService::instance().shutdown(&problem)) << problem.toStdString();
            // The next start.
            ZOVADBManager &store = StoreTestAccess::writer();
            EXPECT_TRUE(PendingDeletes::noted().isEmpty());
            EXPECT_EQ(countRows(qPrintable(readingsOfLarge)), 0);
            EXPECT_EQ(countRows(qPrintable(QString("SELECT count(*) FROM tb_Engineer_record WHERE engineerRecordID=%1")
                                               .arg(large))),
                      0);
            // Deleting a project removes its row, while deleting a record leaves the project in
            // place with a count of one row.
            EXPECT_EQ(countRows(qPrintable(QString("SELECT count(*) FROM tb_Engineer WHERE engineerID=%1").arg(plant))),
                      c.project ? 0 : 1);
            // Reads the neighbouring project with its readings included; all four have to be there
            // after the large delete.
            EXPECT_EQ(store.getEngineerRecordsByEngineerIDwithAll(kept).at(0).engineerRecDataArray->size(), 4u);
        }
        // Takes the container down, so the next round presents a new one instead of stacking it on
        // this one.
        host.dismissScreen(false);
        QCoreApplication::processEvents();
        // Cleared because the refused cases compare the whole list of messages and not just the
        // last one.
        alerts.clear();
    }
}
