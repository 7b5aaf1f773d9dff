// The browse screens' alerts as the person sees them in the app's own dialogs, in both
// languages: the question before a key deletes a row, and where a saved file went.
#include "StoreTestAccess.h"
#include "StoreService.h"
#include "AlertDialogFixture.h"
#include "AlertDialogPresenter.h"
#include "AlertText.h"
#include "AppStyle.h"
#include "BulkExportFlow.h"
#include "CsvExportFlow.h"
#include "HeldSavesText.h"
#include "HistoryListModel.h"
#include "I18NDriver.h"
#include "KeptFilesNotice.h"
#include "OutboxSafetyNotice.h"
#include "RecordStoreCheck.h"
#include "StartupCheck.h"
#include "StoreReasonText.h"
#include "ScreenHost.h"
#include "TaskRunner.h"
#include "WidgetTestSupport.h"
#include "ZOVADBManager.h"
#include "ZOVAHistoryController.h"
#include "ZovaResources.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Raises alerts through Alert::alert or a key press, lets the installed presenter draw them as
// real message boxes, and measures what a reader would see. A pass sets the language before it
// fetches localized text, raises the alert, settles, takes the open box from shown(), checks it
// and closes it before the next. Two tests also lay the label's text out again in a QTextDocument
// to learn where its lines end. Language, presenter, task runner and the ZOVA_HOME variable are
// shared by the whole process, so they are reset or restored afterwards.
class ScreenAlertsTest : public AlertDialogFixture
{
protected:
    void SetUp() override
    {
        zovaInitResources();
        AppStyle::apply(*qApp);
        // With no answerer set, an alert reaches the presenter and becomes a box instead of being
        // answered by a script.
        Alert::setAnswerer({});
        TaskRunner::setCurrent(&TaskRunner::synchronous());
        window.resize(320, 568);
        window.show();
        // The presenter calls this each time it needs a window to put a box over. The lambda holds
        // the fixture's this pointer, which is why TearDown clears the presenter before the
        // fixture goes.
        AlertDialogPresenter::install([this] { return &window; });
    }
    void TearDown() override
    {
        // Boxes are closed while the window they stand over and the presenter are still there.
        closeAlerts();
        Alert::setPresenter({});
        TaskRunner::setCurrent(nullptr);
        I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
    }
    // The phone-sized window, 320 by 568, that alerts are laid over and measured against. A test
    // may resize or hide it, as each test gets a fresh fixture.
    QWidget window;
};

// A home deep enough that the paths in alerts are longer than a line of the window.
struct LongHome
{
    // Saves the old value while the members are initialised, before the body overwrites the
    // variable. The object must therefore outlive every path lookup that is meant to see the long
    // home, and its destructor restores the value even when an ASSERT leaves the test early.
    LongHome() : before(qEnvironmentVariable("ZOVA_HOME"))
    {
        // The last folder name is 31 characters without a hyphen or a blank, so a line that ends
        // inside it can only have been broken in the middle of a name. Nothing here creates the
        // folders; the path is only used as text.
        path = before + QStringLiteral("/a-rather-long-folder-for-the-meter-app/measurements-of-the-pumping-station-north/"
                                       "pumpingstationnorthwestwing2026");
        qputenv("ZOVA_HOME", path.toLocal8Bit());
    }
    ~LongHome() { qputenv("ZOVA_HOME", before.toLocal8Bit()); }
    QString before;
    // The long home itself, for callers that build expected paths by hand; it is the same string
    // that the variable holds while this object lives.
    QString path;
};

// Looks the key up in the language that is current at the time of the call. Text fetched before a
// changeLanguage keeps the old language, so callers switch first and fetch afterwards.
QString localized(const char *key)
{
    return I18NDriver::defaultDriver().getString(QString::fromLatin1(key));
}

struct AlertCase
{
    // Only labels the case in a failure's trace; nothing is compared with it.
    const char *what;
    QString title;
    QString message;
    // Entries that give three values leave this null, and no picture is kept for them.
    const char *shot = nullptr; // a picture kept for a look by eye (see keepPicture)
};

// Every alert text the screens and the start-up report can show, with long paths where the
// text takes one (taken from the localisation tables as the screens fill them in).
QList<AlertCase> everyAlert(const QString &home)
{
    const QString warning = localized("Warning_Title");
    const QString store = home + QStringLiteral("/Documents/sample.sqlite");
    const QString device = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    // Builds the start-up message for one meter failure. The same system error text goes in for
    // each reason, so the cases differ only in the reason and the device path.
    const auto meter = [&](SerialDeviceCheck::Reason reason, const QString &path) {
        return StartupCheck::meterUnavailableMessage(MeterConfig{path, QStringLiteral("VK-7370"), {}},
                                                     SerialDeviceCheck::Failure{reason, QStringLiteral("Input/output error")});
    };
    // Builds the start-up message for one outcome of the store check. A kept path is filled in for
    // every outcome, and value_or turns a result that yields no problem into an empty message
    // instead of reading an empty optional.
    const auto storeProblem = [&](RecordStoreCheck::Outcome outcome, RecordStoreCheck::Problem problem,
                                  bool salvaged = false) {
        RecordStoreCheck::Result result;
        result.outcome = outcome;
        result.problem = problem;
        result.salvaged = salvaged;
        result.keptPath = store + QStringLiteral(".damaged-2026-05-06-101112");
        return StartupCheck::recordStoreProblem(store, result).value_or(StartupProblem{}).message;
    };
    // Covers the variants of the held-saves text: an interrupted recording with many readings, an
    // interrupted one with a single reading that belongs to a project, and one that only waited.
    // Further down, mid(0, 1) takes the first note alone, for the alert about one recording.
    const QList<HeldSaveNote> heldNotes{{.name = QStringLiteral("Crash1"), .readings = 60, .interrupted = true},
                                        {.name = QStringLiteral("Kill1"), .readings = 1, .interrupted = true,
                                         .project = QStringLiteral("Pump A")},
                                        {.name = QStringLiteral("Q1"), .readings = 10, .waited = true}};
    const QString settings = home + QStringLiteral("/Library/Preferences/zova.ini");
    // Two sentences with two long paths in one message: the settings file that could not be read,
    // and the copy kept of it.
    const QString unreadableSettings = AlertText::sentences(
        {localized("Settings_Unreadable").arg(AlertText::path(settings), localized("Settings_Reason_Format")),
         localized("Settings_Copy_Kept").arg(AlertText::path(StartupCheck::unreadableCopyPath(settings)))});
    using Reason = SerialDeviceCheck::Reason;
    using Outcome = RecordStoreCheck::Outcome;
    using Problem = RecordStoreCheck::Problem;
    // Paths reach this table in two ways: some are built from the home argument, while the export
    // flows work out their own. The caller passes the path that ZOVA_HOME holds at that moment, so
    // both kinds are long.
    QList<AlertCase> cases = {
        {"saved to documents", QString(),
         AlertText::savedFiles(localized("Success_Title"), {CsvExportFlow::pathFor(QStringLiteral("Pump A_12"))})},
        {"saved both lists", QString(),
         AlertText::savedFiles(localized("Success_Title"), {BulkExportFlow::historyFilePath(), BulkExportFlow::projectFilePath()})},
        {"store in use", warning, storeProblem(Outcome::Busy, Problem::Busy), "store-in-use-alert"},
        {"store damaged", warning, storeProblem(Outcome::Renewed, Problem::NotDatabase)},
        {"store read-only", warning, storeProblem(Outcome::Unwritable, Problem::ReadOnlyFile)},
        {"meter not at device", localized("Meter_Unavailable_Title"), meter(Reason::Missing, QStringLiteral("/dev/pts/0"))},
        {"meter at a long device path", localized("Meter_Unavailable_Title"), meter(Reason::Missing, device)},
        {"meter not permitted", localized("Meter_Unavailable_Title"), meter(Reason::NoPermission, device)},
        {"meter busy", localized("Meter_Unavailable_Title"), meter(Reason::Busy, device)},
        {"more meters", localized("Meter_Unavailable_Title"), localized("Meter_More_Unavailable").arg(7)},
        {"setting not saved", warning,
         localized("Settings_Write_Failed").arg(AlertText::command(home + QStringLiteral("/Library/Preferences/zova.ini")))},
        {"out-of-range settings", warning, localized("Warning_Record_Settings_Out_Of_Range")},
        {"limits crossed", warning, localized("ALARM_MAX_L_MIN_MSG")},
        {"record time 0", QString(), localized("Record_Time_Cant_Be_0")},
        {"no meter to record", warning, localized("Warning_Cant_Record_No_bluetooth")},
        {"unit switched", QString(), localized("Warning_swtich_unit")},
        {"name too long", warning, localized("Warning_Title_Lenght")},
        {"name empty", warning, localized("Main_Msg_Not_Null")},
        {"not a picture", warning, localized("Photo_Not_A_Picture").arg(QStringLiteral("notes.jpg"))},
        {"picture unreadable", warning,
         localized("Photo_Unreadable").arg(QStringLiteral("pumping-station-north-2026-05-06-overview.jpg"))},
        {"picture incomplete", warning,
         localized("Photo_Incomplete").arg(QStringLiteral("pumping-station-north-2026-05-06-overview.jpg"))},
        {"photo not stored", warning, localized("Photo_Not_Stored")},
        {"export failed", warning, localized("Export_Failed_Msg")},
        {"save failed", warning, localized("Main_Save_Failed")},
        {"save held", warning, localized("Main_Save_Held")},
        {"save waits for a store in use", warning, localized("Main_Save_Waiting")},
        {"save waits for an export of this app", warning, localized("Main_Save_Waiting_Export")},
        {"store cannot be used", warning, [&] {
             // Built with the constructor instead of storeProblem, because this case needs a
             // detail text and has no kept path.
             RecordStoreCheck::Result result(Outcome::Unwritable, Problem::Unreadable, QString(), false,
                                             QStringLiteral("disk I/O error (disk I/O error)"));
             return StartupCheck::recordStoreProblem(store, result).value_or(StartupProblem{}).message;
         }()},
        {"store cannot be read", warning, localized("Store_Read_Failed").arg(QStringLiteral("no such table: tb_History"))},
        {"kept recordings saved", HeldSavesText::title(heldNotes), HeldSavesText::message(heldNotes), "held-saves-alert"},
        {"a kept recording saved", HeldSavesText::title(heldNotes.mid(0, 1)), HeldSavesText::message(heldNotes.mid(0, 1))},
        {"Twitter without its keychain items", localized("TWITTER_SHARE_TITLE"),
         localized("Twitter_Account_Missing")
             .arg(QStringLiteral("consumer_key, consumer_secret, token, token_secret"),
                  AlertText::command(QStringLiteral("zova-keychain set ZOVA_Twitter <item>"))),
         "command-alert"},
        {"settings unreadable and copied", warning, unreadableSettings},
        {"store not closed whole", warning,
         localized("Store_Not_Closed").arg(StoreReasonText::localized(QStringLiteral("database is locked")))},
        {"kept recordings lost", warning,
         localized("Saves_Lost").arg(1).arg(QStringLiteral("No space left on device")) + QLatin1Char(' ')
             + localized("Saves_Lost_In_Part").arg(1)},
        {"kept recordings set aside", warning, [&] {
             // Ten thousand names go in as set aside and one as left in place. The number is
             // padded to four digits, so 7 gives 0007 and the names run from 0000 to 9999, all of
             // one length. The alert made from them has to fit the phone window like the others.
             QStringList aside, left;
             for (int i = 0; i < 10000; ++i)
                 aside << QStringLiteral("20261213-090000123-%1-1bdfb79ee060.zrec.unreadable").arg(i, 4, 10, QLatin1Char('0'));
             left << QStringLiteral("20261213-101500456-0001-8e1f3a9c0b27.zrec");
             return KeptFilesNotice::text(aside, left, home + QStringLiteral("/Library/held-recordings"));
         }()},
        {"recording no longer safe", warning, OutboxSafetyNotice().failed(QStringLiteral("No space left on device"))},
        {"recording safe again", warning, localized("Outbox_Safe_Again")},
        {"recording file removed", warning, OutboxSafetyNotice().fileChanged(true, 0)},
        {"recording file cut short", warning, OutboxSafetyNotice().fileChanged(false, 7168)},
        {"damage found late", warning,
         storeProblem(Outcome::Renewed, Problem::Malformed) + QLatin1Char(' ') + localized("Store_Damaged_Moved").arg(3)},
        {"damage found late, rows kept", warning,
         storeProblem(Outcome::Renewed, Problem::Malformed, true) + QLatin1Char(' ')
             + localized("Store_Damaged_Moved").arg(3)},
        {"delete failed", warning, localized("Delete_Failed_Msg")},
        {"select one", warning, localized("History_Msg_Select_One")},
        {"compare limit", warning, localized("History_Msg_Compare_History")},
        {"delete question", QString(), localized("Delete_Row_Question").arg(QStringLiteral("Pumping station north"))},
        {"mail sent", localized("EMAIL_TITLE"), localized("EMAIL_MSG")},
        {"no network", localized("NETWORK_WARNING"), QString()},
        {"Weibo login", localized("WEIBO_SHARE_TITLE"), localized("Weibo_Login_Needed")},
    };
    // A settings file path that fits a line of a wide box but not of the window's: it must
    // wrap, not lose its end ("…/Library/Preferences/zo").
    for (int length = 40; length <= 46; ++length) {
        // The fixed tail is 29 characters, so left(length - 29) makes the whole path exactly
        // length characters long. At 40 it keeps 11 characters, "/tmp/zova-h", and at 46 it keeps
        // 17, "/tmp/zova-home-re". Stepping one character at a time covers the widths around the
        // point where the path stops fitting a line. Changing the tail means changing the 29.
        const QString path = QStringLiteral("/tmp/zova-home-read-only").left(length - 29)
                             + QStringLiteral("/Library/Preferences/zova.ini");
        cases.append({"setting not saved, a mid-length path", warning,
                      localized("Settings_Write_Failed").arg(AlertText::path(path)), nullptr});
    }
    // Under a 98-character home: whole, broken only at its separators, never elided.
    cases.append({"setting not saved, a long home", warning,
                  localized("Settings_Write_Failed")
                      .arg(AlertText::path(QStringLiteral("/home/technician-workstation-maintenance-department/site-north/"
                                                          "pumping-station-seven/zova/Library/Preferences/zova.ini"))),
                  "setting-not-saved-alert"});
    return cases;
}

} // namespace

// Viewer, project and More → Save to Documents with a long $ZOVA_HOME: the alert names each
// file whole and shows all of its text.
TEST_F(ScreenAlertsTest, ASavedAlertShowsTheWholeFileNameWithALongHome)
{
    const QString home = qEnvironmentVariable("ZOVA_HOME");
    const QString longHome = home + QStringLiteral("/a-rather-long-folder-for-the-meter-app/measurements-of-the-"
                                                   "pumping-station-north/year-2026");
    // Set before the table below is built, since the export flows work out their paths when the
    // table calls them.
    qputenv("ZOVA_HOME", longHome.toLocal8Bit());
    struct Case
    {
        const char *where;
        QStringList files;
    };
    // The second name is Chinese, so the whole-name check also covers a file name outside ASCII.
    // The third case puts two files into one alert.
    const Case cases[] = {
        {"viewer", {CsvExportFlow::pathFor(QStringLiteral("Pump A_12"))}},
        {"project", {CsvExportFlow::pathFor(QStringLiteral("泵站A北区_2"))}},
        {"More", {BulkExportFlow::historyFilePath(), BulkExportFlow::projectFilePath()}},
    };
    for (const char *language : {"en", "zh-Hans"}) {
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(language));
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(language) + " " + c.where);
            // Guards the premise of the test: if the export path did not follow ZOVA_HOME, the
            // alert would show a short path and prove nothing about long ones.
            ASSERT_TRUE(c.files.first().startsWith(longHome));
            Alert::alert(QString(), AlertText::savedFiles(I18NDriver::defaultDriver().getString("Success_Title"), c.files),
                         I18NDriver::defaultDriver().getString("Ok_Title"));
            settle();
            QTest::qWait(20);
            QMessageBox *box = shown();
            ASSERT_NE(box, nullptr);
            expectWholeTextInSight(box);
            const QString text = plainTextOf(box);
            // The file name and the folder are looked for separately. The folder is converted to
            // the platform's separators first, because that is the form the alert is expected to
            // show.
            for (const QString &file : c.files)
                EXPECT_TRUE(text.contains(QFileInfo(file).fileName())) << text.toStdString();
            EXPECT_TRUE(text.contains(QDir::toNativeSeparators(longHome))) << text.toStdString();
            // The string_view makes this a comparison of characters, not of pointers. One picture
            // per language is enough, and left(2) shortens zh-Hans, so the names end in en and zh.
            if (std::string_view(c.where) == "viewer")
                keepPicture(withAlertOver(&window), QStringLiteral("saved-alert-%1").arg(QString::fromLatin1(language).left(2)));
            closeAlerts();
        }
    }
    qputenv("ZOVA_HOME", home.toLocal8Bit());
}

// The Delete key on the row the person selected asks first, naming it, in the app's dialog.
TEST_F(ScreenAlertsTest, TheDeleteQuestionNamesTheRow)
{
    ASSERT_TRUE(StoreTestAccess::writer().createAllTableNeeded());
    // Two rows, so that the question has to name the right one and a wrong deletion shows in the
    // count. They are stored once and serve both languages.
    for (const char *name : {"Pump A", "Pump B"}) {
        ZOVAHistoryModel m;
        m.recordName = QString::fromLatin1(name);
        m.recordType = QStringLiteral("V");
        m.recordDate = QStringLiteral("2026-05-06 10:11:12");
        m.historyRecordCount = QStringLiteral("0");
        ASSERT_GT(StoreTestAccess::writer().addHistoryWithDetails(m, {}), 0);
    }
    for (const char *language : {"en", "zh-Hans"}) {
        SCOPED_TRACE(language);
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(language));
        ScreenHost host;
        host.resize(320, 568);
        auto *list = new ZOVAHistoryController;
        host.setRootScreen(list);
        host.show();
        settle();
        // The question belongs over the screen that holds the list, so this replaces the fixture's
        // presenter. The lambda refers to a local host, so each pass installs its own.
        AlertDialogPresenter::install([&host] { return &host; });
        // The row is looked up by record id, and the name is then read from the model at that row,
        // so the test does not depend on the order in which the list shows its records.
        const int row = list->model()->rowOf(StoreTestAccess::writer().getAllHistory().front().historyRecordID);
        const QString name = list->model()->headerAt(row)->recordName.value_or(QString());
        // Nothing is selected at first, so the first Down lands on row 0 and row n takes n + 1
        // presses: one for row 0, two for row 1. Hence the loop includes row itself.
        for (int i = 0; i <= row; ++i)
            QTest::keyClick(list->historyTableView(), Qt::Key_Down);
        QTest::keyClick(list->historyTableView(), Qt::Key_Delete);
        // The key press returns while the question is still open, so the box can be inspected from
        // here and answered further down.
        settle();
        QTest::qWait(20);
        QMessageBox *box = shown();
        ASSERT_NE(box, nullptr);
        const QString expected = I18NDriver::defaultDriver().getString("Delete_Row_Question").arg(name);
        EXPECT_TRUE(plainTextOf(box).contains(expected)) << plainTextOf(box).toStdString();
        expectWholeTextInSight(box);
        // Checks the captions by their localized text, so a button left with a standard caption in
        // another language fails.
        QStringList buttons;
        for (QAbstractButton *b : box->buttons())
            buttons << b->text();
        EXPECT_TRUE(buttons.contains(I18NDriver::defaultDriver().getString("Delete_Title")));
        EXPECT_TRUE(buttons.contains(I18NDriver::defaultDriver().getString("Cancel_Title")));
        keepPicture(withAlertOver(&host), QStringLiteral("delete-question-%1").arg(QString::fromLatin1(language).left(2)));
        // Cancel keeps the row.
        box->escapeButton()->click();
        settle();
        // The store is filled once before the loop, so both passes expect two rows. A row deleted
        // in the English pass would fail the Chinese one as well.
        EXPECT_EQ(StoreTestAccess::writer().getAllHistory().size(), 2u);
    }
}

// On the phone-sized window every alert is no wider than the window and shows all of its
// text: paths break where they must, and a short text does not leave a desktop-wide box.
// So also for an alert that comes while the window is still hidden at a desktop size, as
// at start-up, and is laid out again once the window takes its phone size.
TEST_F(ScreenAlertsTest, EveryAlertFitsTheWindowWithAllOfItsText)
{
    // Has to exist before everyAlert is called, since some of its paths are worked out from the
    // variable at that time.
    const LongHome home;
    // Two ways of arriving, two languages and the whole list of alerts: each alert is raised four
    // times.
    for (const bool beforeTheWindow : {false, true}) {
        for (const char *language : {"en", "zh-Hans"}) {
            I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(language));
            // The list is rebuilt for each language, because its texts are fetched during the
            // call.
            for (const AlertCase &c : everyAlert(home.path)) {
                SCOPED_TRACE(std::string(language) + " " + c.what + (beforeTheWindow ? ", before the window" : ""));
                ASSERT_FALSE(c.title.isEmpty() && c.message.isEmpty());
                // The alert is first laid out against a hidden window of 640 by 480. The box must
                // then follow the window down to 320 by 568, so a width chosen once and kept would
                // fail the checks below.
                if (beforeTheWindow) {
                    window.hide();
                    window.resize(640, 480);
                }
                Alert::alert(c.title, c.message, localized("Ok_Title"));
                settle();
                if (beforeTheWindow) {
                    window.resize(320, 568);
                    window.show();
                    settle();
                    // As the box's first paint on the shown window brings one.
                    QEvent layoutRequest(QEvent::LayoutRequest);
                    // sendEvent needs a receiver, so a missing box is passed over here and
                    // reported by the ASSERT_NE below. The event is delivered before sendEvent
                    // returns, so it may live on the stack.
                    if (shown())
                        QCoreApplication::sendEvent(shown(), &layoutRequest);
                    settle();
                }
                QMessageBox *box = shown();
                ASSERT_NE(box, nullptr);
                // The frame is used instead of the contents, so a border that sticks out of the
                // window counts too. Comparing both edges also catches a box that is narrow enough
                // but stands partly beside the window.
                const QRect frame = box->frameGeometry();
                EXPECT_LE(frame.width(), window.width());
                EXPECT_GE(frame.left(), window.frameGeometry().left());
                EXPECT_LE(frame.right(), window.frameGeometry().right());
                expectWholeTextInSight(box);
                const QString text = plainTextOf(box);
                EXPECT_TRUE(text.contains(AlertText::plain(c.title))) << text.toStdString();
                // Compared line by line, so it does not matter how the box separates its
                // paragraphs. The alert with no message splits into one empty line, which is found
                // in any text; its title is what gets checked.
                for (const QString &line : AlertText::plain(c.message).split(u'\n'))
                    EXPECT_TRUE(text.contains(line)) << line.toStdString() << " in " << text.toStdString();
                // Both arrival orders would use the same picture name, so only the first one keeps
                // a picture.
                if (c.shot && !beforeTheWindow)
                    keepPicture(withAlertOver(&window),
                                QStringLiteral("%1-%2").arg(QString::fromLatin1(c.shot), QString::fromLatin1(language).left(2)));
                closeAlerts();
            }
        }
    }
}

// A command too wide for a line breaks only between its words, a path only after its
// separators: no line ends inside "zova-keychain" or inside a folder's name.
TEST_F(ScreenAlertsTest, ACommandBreaksAtItsBlanksAndAPathAtItsSeparators)
{
    const LongHome home;
    // Mixes the characters that make a command hard to wrap: hyphens, where a line could break by
    // default, and angle brackets, which rich text would take for a tag unless they are escaped.
    const QString command = QStringLiteral("zova-keychain set ZOVA_Twitter <item> --really-long-option-name");
    const QString path = home.path + QStringLiteral("/Library/Preferences/zova.ini.unreadable");
    struct Case
    {
        const char *what;
        const char *key;
        // The text as a person reads it, without break marks. It is what the label is searched
        // for.
        QString unit;
        // The same text as it goes into the message, carrying the marks that steer where its lines
        // break.
        QString marked;
        QString breaksAfter; // the characters a line inside the unit may end with
    };
    const Case cases[] = {
        {"command", "Twitter_Account_Missing", command, AlertText::command(command), QStringLiteral(" ")},
        {"path", "Settings_Copy_Kept", path, AlertText::path(path), QStringLiteral("/")},
    };
    for (const char *language : {"en", "zh-Hans"}) {
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(language));
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(language) + " " + c.what);
            QString message = localized(c.key);
            // The two templates differ in their number of places: one takes the item names first
            // and the command second, the other only the path. The two-argument form of arg fills
            // both places in one go, so a percent sign in the first value cannot be taken for the
            // second place.
            message = message.contains(QStringLiteral("%2")) ? message.arg(QStringLiteral("token"), c.marked) : message.arg(c.marked);
            Alert::alert(localized("Warning_Title"), message, localized("Ok_Title"));
            settle();
            QTest::qWait(20);
            QMessageBox *box = shown();
            ASSERT_NE(box, nullptr);
            expectWholeTextInSight(box);
            const QLabel *label = labelReading(box, [&c](const QString &text) { return text.contains(c.unit); });
            ASSERT_NE(label, nullptr);
            // A QLabel does not tell where its lines end, so the text is laid out again in a
            // document set up from the label. The document owns the layout used below and has to
            // outlive it.
            QTextDocument document;
            layOut(document, label);
            ASSERT_GT(document.size().height(), 0);
            // The text as read, each character with where it stands in the laid-out text.
            const QString raw = document.begin().text();
            // The marks are dropped and no-break spaces become blanks, so the unit can be found as
            // plain text. For "ab/", a zero-width space and "cd", read becomes "ab/cd" and at
            // becomes 0, 1, 2, 4, 5. Both grow together, so an index into read is also an index
            // into at.
            QString read;
            QList<qsizetype> at;
            for (qsizetype i = 0; i < raw.size(); ++i) {
                if (raw.at(i) == QChar(AlertText::ZeroWidthSpace) || raw.at(i) == QChar(AlertText::WordJoiner))
                    continue;
                read += raw.at(i) == QChar(AlertText::NoBreakSpace) ? QChar(u' ') : raw.at(i);
                at << i;
            }
            const qsizetype start = read.indexOf(c.unit);
            ASSERT_GE(start, 0) << read.toStdString();
            const qsizetype end = start + c.unit.size();
            QTextLayout *layout = document.begin().layout();
            int inside = 0;
            // Starts at the second line, because each line start after the first marks one break.
            for (int i = 1; i < layout->lineCount(); ++i) {
                const qsizetype lineStart = layout->lineAt(i).textStart();
                // The last character read before this line.
                const qsizetype before = std::upper_bound(at.cbegin(), at.cend(), lineStart - 1) - at.cbegin() - 1;
                // Keeps only breaks inside the unit. A break before its first character or right
                // after its last one, at end - 1, belongs to the sentence around it.
                if (before < start || before >= end - 1)
                    continue;
                ++inside;
                if (c.breaksAfter.contains(read.at(before)))
                    continue;
                // Inside a part only where the part alone is wider than a line.
                qsizetype from = before;
                // Widens from the break to the whole part, with its closing separator. In
                // "/ab/cde/f" with a break after c, from stays at 4, since the slash is at 3, and
                // to moves on to 8, just past the next slash, so the part is "cde/".
                while (from > start && !c.breaksAfter.contains(read.at(from - 1)))
                    --from;
                qsizetype to = before + 1;
                while (to < end && !c.breaksAfter.contains(read.at(to - 1)))
                    ++to;
                const QString part = read.mid(from, to - from);
                // A part that would fit on a line of its own should have moved to the next line
                // whole. Only one wider than the label's contents may be split.
                EXPECT_GT(label->fontMetrics().horizontalAdvance(part), label->contentsRect().width())
                    << "a line ends inside a part that fits a line: " << part.toStdString();
            }
            // Without this, a unit short enough for one line would pass with no break checked at
            // all.
            EXPECT_GT(inside, 0) << "the unit is wider than a line and must break";
            closeAlerts();
        }
    }
}

// A line of the not-a-picture alert breaks where the language allows: none starts with a
// closing mark or splits "JPEG", and the box is not squeezed to its title's width.
TEST_F(ScreenAlertsTest, TheNotAPictureAlertBreaksItsLinesByTheLanguagesRules)
{
    // Full-width and ASCII closing marks together, so one set serves both languages.
    const QString closing = QStringLiteral("。，、）)」.,");
    for (const char *language : {"en", "zh-Hans"}) {
        SCOPED_TRACE(language);
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(language));
        const QString message = localized("Photo_Not_A_Picture").arg(QStringLiteral("notes.jpg"));
        Alert::alert(localized("Warning_Title"), message, localized("Ok_Title"));
        settle();
        QMessageBox *box = shown();
        ASSERT_NE(box, nullptr);
        // The window is 320 wide, so 250 asks for a box that uses most of it.
        EXPECT_GE(box->width(), 250);
        QLabel *label = labelReading(box, [&message](const QString &text) { return text == message; });
        ASSERT_NE(label, nullptr);
        QTextDocument document;
        layOut(document, label);
        ASSERT_GT(document.size().height(), 0);
        const QString shownText = document.begin().text();
        QTextLayout *layout = document.begin().layout();
        QStringList lines;
        for (int i = 0; i < layout->lineCount(); ++i)
            lines << readable(shownText.mid(layout->lineAt(i).textStart(), layout->lineAt(i).textLength()));
        // Shows that the lines put together give the whole message, so the checks on each line
        // cover all of the text and no character was lost between two lines.
        EXPECT_EQ(lines.join(QString()), message);
        for (const QString &line : lines) {
            // Trimmed first, so that a blank at the start of a line cannot hide a closing mark
            // behind it.
            EXPECT_FALSE(closing.contains(line.trimmed().front())) << lines.join(u'|').toStdString();
            // A line with "PEG" but no "JPEG" means that the J was left at the end of the line
            // before. Lines without "PEG" pass this check.
            EXPECT_TRUE(!line.contains(QStringLiteral("PEG")) || line.contains(QStringLiteral("JPEG")))
                << lines.join(u'|').toStdString();
        }
        keepPicture(withAlertOver(&window),
                    QStringLiteral("not-a-picture-alert-%1").arg(QString::fromLatin1(language).left(2)));
        closeAlerts();
    }
}
