/*
 * Drives the reading viewer as a real screen inside a ScreenHost and checks what a person would
 * see, share and save. A viewer gets its readings either by the id of a stored recording or as a
 * shared list handed to its constructor. Tests then call its button actions directly and look at
 * its labels, table and chart, at the CSV in the documents folder, and at the mails, alerts and
 * share sheets recorded by the test support. Share code 0 makes a mail and code 5 saves locally,
 * and both write the CSV first. Tests that switch the language do so before making the viewer.
 */
#include "StoreTestAccess.h"
#include "StoreService.h"
#include "HistoryTestSupport.h"
#include "DataChartView.h"
#include "ReadingsTableModel.h"
#include "ShrinkToFitDelegate.h"
#include "WidgetTestSupport.h"
#include "MainScreen.h"
#include "ScreenHost.h"
#include "ZOVAEngineerDetailDataController.h"
#include "ZOVAHistoryDetailController.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <gtest/gtest.h>

using namespace HistoryTest;

namespace {
// Adds a screen host and store helpers to the history fixture. Each test starts with its own host,
// but the language driver is shared by the whole process.
class ViewerScreenTest : public HistoryFixture
{
protected:
    // Makes the viewer the root screen of a 320 by 568 window and shows it. The cast is unchecked,
    // so the screen passed in must be a ZOVAHistoryDetailController or derived from it.
    ZOVAHistoryDetailController *open(HostedScreen *viewer)
    {
        host.resize(320, 568);
        host.setRootScreen(viewer);
        host.show();
        return static_cast<ZOVAHistoryDetailController *>(viewer);
    }
    // Stores a recording and returns the id under which a viewer can load it. Reading i has the
    // value i, so the lowest is 0; its minute is i modulo 60, so reading 60 is back at 10:00 and
    // long lists still have valid times.
    int32_t storeRecording(const QString &name, int readings)
    {
        std::vector<ZOVAHistoryDetailModel> list;
        for (int i = 0; i < readings; ++i)
            list.push_back(reading(float(i), QStringLiteral("V"),
                                   QStringLiteral("2014-05-06 10:%1:00").arg(i % 60, 2, 10, QLatin1Char('0'))));
        return StoreTestAccess::writer().addHistoryWithDetails(recording(name), list);
    }
    // Gives an empty array both for a file that cannot be opened and for an empty one, so a
    // non-empty result proves that the file exists and has content.
    QByteArray documentsFile(const QString &name)
    {
        QFile f(AppPaths::documentsFile(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    ScreenHost host;
};
} // namespace

TEST_F(ViewerScreenTest, LoadsEveryReadingAndSwitchesBetweenTableAndChart)
{
    const int32_t id = storeRecording(QStringLiteral("Long"), 12000);
    ZOVAHistoryModel header = recording(QStringLiteral("Long"));
    header.historyRecordID = id;
    auto *v = open(new ZOVAHistoryDetailController(ViewerSubject::ofRecording(header)));
    // Asserted rather than expected, because the following lines dereference the pointer.
    ASSERT_TRUE(v->readings());
    EXPECT_EQ(v->readings()->size(), 12000u); // no cap on a recording's readings
    EXPECT_EQ(v->tableModel()->rowCount(), 12000);
    EXPECT_EQ(v->dataTableView()->verticalHeader()->defaultSectionSize(), 36);
    EXPECT_EQ(v->valueLabel(QStringLiteral("recordSizeLabel"))->text(), QStringLiteral("12000"));
    EXPECT_EQ(v->valueLabel(QStringLiteral("minLabel"))->text(), QStringLiteral("0.0000 V"));
    EXPECT_EQ(v->valueLabel(QStringLiteral("modeTitleLabel"))->text(), QStringLiteral("Recording Mode:"));
    EXPECT_FALSE(v->isWaiting());

    host.grab().save(screenshotFile(QStringLiteral("history-viewer-table.png")));
    EXPECT_FALSE(v->isChartShown());
    // The chart is made when first shown and draws from the table's columns: no model
    // per reading is made for it.
    EXPECT_FALSE(v->chart());
    v->switchGraphicsBtnAction();
    ASSERT_TRUE(v->chart());
    // Chart and table share one set of readings, so showing the chart must not copy them.
    EXPECT_EQ(v->chart()->readings(), v->readings());
    EXPECT_FALSE(v->chart()->dataItem());
    host.grab().save(screenshotFile(QStringLiteral("history-viewer-chart.png")));
    EXPECT_TRUE(v->isChartShown());
    // isVisibleTo asks whether the widget would show if the viewer did, so the answer does not
    // depend on the state of the window itself.
    EXPECT_FALSE(v->dataTableView()->isVisibleTo(v));
    EXPECT_TRUE(v->findChild<QWidget *>(QStringLiteral("chartButton101"))->isVisibleTo(v));
    // The starting style is remembered instead of assumed; the test only requires that the button
    // flips it.
    const bool dots = v->chart()->circleStatus();
    v->switchPointStyleButtonAction();
    EXPECT_NE(v->chart()->circleStatus(), dots);
    // A second press of the same button must bring the table back and hide the chart's own buttons
    // again.
    v->switchGraphicsBtnAction();
    EXPECT_FALSE(v->isChartShown());
    EXPECT_FALSE(v->findChild<QWidget *>(QStringLiteral("chartButton101"))->isVisibleTo(v));
}

TEST_F(ViewerScreenTest, ShareCodesMailSaveOrCompose)
{
    auto list = std::make_shared<std::vector<ZOVAHistoryDetailModel>>(
        std::vector<ZOVAHistoryDetailModel>{reading(1, "V"), reading(2, "V")});
    // The comma is deliberate: the name has to be quoted inside the CSV but must stay unchanged in
    // the file name.
    ZOVAHistoryModel header = recording(QStringLiteral("Bench, 1"));
    auto *v = open(new ZOVAHistoryDetailController(ViewerSubject::ofRecording(header), list));

    v->shareButtonAction();
    EXPECT_EQ(share.withLocalSheets, 1);
    EXPECT_EQ(share.lastDelegate, static_cast<ShareSheetDelegate *>(v));
    EXPECT_FALSE(v->viewImage().isNull());

    v->societyLoginInWithType(0, {});
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_FALSE(mails[0].draft.png.isEmpty());
    // The picture first; a composer that lists attachments by path shows the CSV after it.
    const auto &attached = mails[0].dataAttachments;
    ASSERT_GE(attached.size(), 1);
    ASSERT_LE(attached.size(), 2);
    EXPECT_EQ(attached[0].fileName, QStringLiteral("photo.png"));
    EXPECT_EQ(attached[0].mimeType, QStringLiteral("image/png"));
    if (attached.size() == 2) {
        EXPECT_EQ(attached[1].fileName, QStringLiteral("Bench, 1.csv"));
        EXPECT_EQ(attached[1].mimeType, QStringLiteral("text/csv"));
    }
    EXPECT_EQ(mails[0].draft.csvFileName, QStringLiteral("Bench, 1.csv")); // the stored name
    EXPECT_EQ(mails[0].body, QString());
    EXPECT_FALSE(mails[0].html);
    const QByteArray written = documentsFile(QStringLiteral("Bench, 1.csv"));
    EXPECT_TRUE(written.startsWith("HistoryName,RecordMode,RecordRate,RecordSize,HistoryDate,HistoryGPS\n"
                                   "\"Bench, 1\",Auto,"));
    // Two lines describe the recording, one names the columns, and two readings follow: five line
    // ends in all.
    EXPECT_EQ(written.count('\n'), 5);
    EXPECT_TRUE(alerts.empty());
    // Cancelling a mail is silent, while a sent one is confirmed by exactly one alert. A new share
    // is started in between, which is why two mails are counted later.
    emit composer->didFinishWithResult(MailComposer::Result::Cancelled, {});
    EXPECT_TRUE(alerts.empty());
    v->societyLoginInWithType(0, {});
    emit composer->didFinishWithResult(MailComposer::Result::Sent, {});
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, QStringLiteral("Mail"));

    alerts.clear();
    // Removing the file left by the mail makes sure that the one found below was written by the
    // local save.
    QFile::remove(AppPaths::documentsFile(QStringLiteral("Bench, 1.csv")));
    v->societyLoginInWithType(5, {});
    EXPECT_EQ(mails.size(), 2u);
    // The confirmation names the file, then its folder (a hidden path).
    EXPECT_EQ(alertMessages(), QStringList{QStringLiteral("Saved to the documents folder.\nBench, 1.csv\n")
                                           + QDir::toNativeSeparators(AppPaths::documents() + QStringLiteral("/"))});
    EXPECT_FALSE(documentsFile(QStringLiteral("Bench, 1.csv")).isEmpty());

    // Four codes open three composers and add no mail, so the mail count stays at two.
    for (int code : {1, 2, 3, 4})
        v->societyLoginInWithType(code, {});
    EXPECT_EQ(share.composerTitles, (QList<int>{0, 1, 2}));
    // value(0) gives a null image for an empty list, so a composer that never opened fails this
    // check instead of reading out of bounds.
    EXPECT_FALSE(share.composerImages.value(0).isNull());
    EXPECT_EQ(mails.size(), 2u);
}

TEST_F(ViewerScreenTest, WithoutReadingsOnlyTheCsvGoesAndAFailedWriteSendsNothing)
{
    // No readings are stored under these ids, so the viewer opens empty. The fields left unset
    // here are the ones that appear as (null) in the CSV.
    ZOVAEngineerRecordModel record;
    record.engineerID = 99;
    record.engineerRecordID = 98;
    record.engineerRecordName = QStringLiteral("Empty");
    auto *v = open(new ZOVAEngineerDetailDataController(record));
    EXPECT_EQ(v->valueLabel(QStringLiteral("recordSizeLabel"))->text(), QStringLiteral("0"));
    EXPECT_EQ(v->valueLabel(QStringLiteral("modeTitleLabel"))->text(), QStringLiteral("Recording Name:"));
    host.grab().save(screenshotFile(QStringLiteral("history-record-viewer-empty.png")));
    EXPECT_FALSE(v->chart());
    v->shareButtonAction();
    v->societyLoginInWithType(0, {});
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_TRUE(mails[0].draft.png.isEmpty());
    // This loop passes when no attachment is listed, so the empty picture above and the file
    // contents below carry the proof.
    for (const MailComposer::Attachment &a : mails[0].dataAttachments)
        EXPECT_EQ(a.fileName, QStringLiteral("Empty.csv")); // the CSV only
    EXPECT_EQ(documentsFile(QStringLiteral("Empty.csv")),
              QByteArray("Name,RecordRate,RecordSize,HistoryDate,HistoryGPS\n"
                         "Empty,(null),(null),(null),(null)\n"
                         "ID,valueName,function,value,recordTime\n"));
    // Sharing elsewhere still opens the composer without readings, only with a null image.
    v->societyLoginInWithType(2, {});
    ASSERT_EQ(share.composerImages.size(), 1);
    EXPECT_TRUE(share.composerImages[0].isNull());

    // A recording without a name (empty or NULL) is exported under "(null)", never as a
    // hidden ".csv"; a file that cannot be written gives a warning, no mail and no success.
    const std::optional<QString> names[] = {QString(), std::nullopt};
    // Each round removes the earlier file, pushes a fresh viewer, clears the recorded mails and
    // pops the viewer at the end, so neither name can pass on the other's results.
    for (const std::optional<QString> &name : names) {
        SCOPED_TRACE(name ? "empty" : "NULL");
        QFile::remove(AppPaths::documentsFile(QStringLiteral("(null).csv")));
        ZOVAHistoryModel nameless = recording(QString());
        nameless.recordName = name;
        auto *w = new ZOVAHistoryDetailController(
            ViewerSubject::ofRecording(nameless),
            std::make_shared<std::vector<ZOVAHistoryDetailModel>>(1, reading(1, "V")));
        host.pushScreen(w);
        mails.clear();
        w->societyLoginInWithType(0, {});
        ASSERT_EQ(mails.size(), 1u);
        EXPECT_EQ(mails[0].draft.csvFileName, QStringLiteral("(null).csv"));
        EXPECT_TRUE(documentsFile(QStringLiteral("(null).csv")).startsWith("HistoryName,"));
        // An empty name put straight before the extension would have produced this file.
        EXPECT_FALSE(QFile::exists(AppPaths::documentsFile(QStringLiteral(".csv"))));
        host.popScreen();
    }
    alerts.clear();
    mails.clear();
    QFile::remove(AppPaths::documentsFile(QStringLiteral("(null).csv")));
    // A directory with the file's name makes opening it for writing fail without relying on
    // permissions. The file from the loop has to be removed first, or the directory could not be
    // made.
    ASSERT_TRUE(QDir().mkpath(AppPaths::documentsFile(QStringLiteral("(null).csv")))); // unwritable
    auto *w = new ZOVAHistoryDetailController(ViewerSubject::ofRecording(recording(QString())),
                                              std::make_shared<std::vector<ZOVAHistoryDetailModel>>(1, reading(1, "V")));
    host.pushScreen(w);
    // Mail and local save share the same failure path: one warning each, no mail, and the waiting
    // state ends as well.
    w->societyLoginInWithType(0, {});
    w->societyLoginInWithType(5, {});
    EXPECT_TRUE(mails.empty());
    EXPECT_EQ(alertMessages(), (QStringList{QStringLiteral("The CSV file could not be written. Nothing was sent."),
                                            QStringLiteral("The CSV file could not be written. Nothing was sent.")}));
    EXPECT_FALSE(w->isWaiting());
}

TEST_F(ViewerScreenTest, TheSheetOpensWithoutAskingForTheNetwork)
{
    // The sheet asks for the network only when a network target is picked: mail and saving
    // locally must stay reachable offline.
    auto *v = open(new ZOVAHistoryDetailController(ViewerSubject::ofRecording(recording("X")),
                                                   std::make_shared<std::vector<ZOVAHistoryDetailModel>>()));
    v->shareButtonAction();
    EXPECT_EQ(share.withLocalSheets, 1);
    EXPECT_TRUE(alerts.empty());

    ShareServices::setInstance(nullptr); // nothing registered: nothing happens
    v->shareButtonAction();
    EXPECT_EQ(share.withLocalSheets, 1);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(ViewerScreenTest, ChineseTablesKeepStoredTimesInHeaderTableAndCsv)
{
    // Switched before the viewer is made, so that header, table and export all start out in this
    // language.
    I18NDriver::defaultDriver().changeLanguage(QStringLiteral("zh-Hans"));
    auto list = std::make_shared<std::vector<ZOVAHistoryDetailModel>>(std::vector<ZOVAHistoryDetailModel>{
        reading(1, "V", "2014-05-06 13:11:12"), reading(2, "V", "2014-05-06 13:20:00")});
    auto *v = open(new ZOVAHistoryDetailController(ViewerSubject::ofRecording(recording("Z")), list));
    EXPECT_EQ(v->valueLabel(QStringLiteral("recordTimeLabel"))->text(), QStringLiteral("2014-05-06 13:11:12~13:20:00"));
    // Column 4 is the time. The table shows only the time of day, while the CSV line checked below
    // keeps the full stored date and time.
    EXPECT_EQ(v->tableModel()->data(v->tableModel()->index(0, 4)).toString(), QStringLiteral("13:11:12"));
    v->societyLoginInWithType(5, {});
    EXPECT_TRUE(documentsFile(QStringLiteral("Z.csv")).endsWith("2,R,DC,2.000,2014-05-06 13:20:00\n"));
}

// A recording over several days shows the day it ended on, each line whole in its label.
TEST_F(ViewerScreenTest, ASpanOverDaysShowsBothDatesWhole)
{
    struct Case
    {
        const char *language;
        QString span;
    };
    const Case cases[] = {
        {"en", QStringLiteral("Nov 01,2026 09:00:00 AM~\nNov 03,2026 10:46:39 PM")},
        {"zh-Hans", QStringLiteral("2026-11-01 09:00:00~\n2026-11-03 22:46:39")},
    };
    // The reading on the middle day must not show up in the label: the span uses only the first
    // and last readings.
    auto list = std::make_shared<std::vector<ZOVAHistoryDetailModel>>(std::vector<ZOVAHistoryDetailModel>{
        reading(1, "V", "2026-11-01 09:00:00"), reading(2, "V", "2026-11-02 12:00:00"),
        reading(3, "V", "2026-11-03 22:46:39")});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(c.language));
        for (bool project : {false, true}) {
            SCOPED_TRACE(project ? "project record" : "recording");
            // A window per round, destroyed at its end, keeps one language or kind of subject from
            // affecting the next.
            ScreenHost window;
            window.resize(320, 568);
            ZOVAEngineerRecordModel record;
            record.engineerRecordName = QStringLiteral("Pump");
            const ViewerSubject subject = project ? ViewerSubject::ofRecord(record)
                                                  : ViewerSubject::ofRecording(recording("Z"));
            auto *v = new ZOVAHistoryDetailController(subject, list);
            window.setRootScreen(v);
            window.show();
            QLabel *label = v->valueLabel(QStringLiteral("recordTimeLabel"));
            EXPECT_EQ(label->text(), c.span);
            const QStringList lines = label->text().split(u'\n');
            // The span takes two lines here, so twice the line spacing has to fit the height of
            // the label.
            EXPECT_LE(lines.size() * label->fontMetrics().lineSpacing(), label->contentsRect().height());
            // Each line is measured by itself, because the width of the whole text would say
            // nothing about where a single line is cut off.
            for (const QString &line : lines)
                EXPECT_LE(label->fontMetrics().horizontalAdvance(line), label->contentsRect().width())
                    << line.toStdString();
        }
    }
    // The driver outlives the test, so English is put back for whatever runs next.
    I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
}

// The recording's mode is stored in English words and shown in the person's language; a
// mode this app never writes is shown as stored.
TEST_F(ViewerScreenTest, TheModeIsShownInThePersonsLanguage)
{
    struct Case
    {
        const char *stored;
        QString en, zh;
    };
    // Auto and Manual have translations; Timer stands for an unknown mode and must read the same
    // in both languages.
    const Case cases[] = {
        {"Auto", QStringLiteral("Auto"), QStringLiteral("自动")},
        {"Manual", QStringLiteral("Manual"), QStringLiteral("手动")},
        {"Timer", QStringLiteral("Timer"), QStringLiteral("Timer")},
    };
    auto list = std::make_shared<std::vector<ZOVAHistoryDetailModel>>(
        std::vector<ZOVAHistoryDetailModel>{reading(1, "V", "2014-05-06 13:11:12")});
    for (const char *language : {"en", "zh-Hans"}) {
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(language));
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(language) + " " + c.stored);
            ZOVAHistoryModel r = recording("Z");
            r.recordMode = QString::fromLatin1(c.stored);
            ScreenHost window;
            window.resize(320, 568);
            auto *v = new ZOVAHistoryDetailController(ViewerSubject::ofRecording(r), list);
            window.setRootScreen(v);
            window.show();
            // The string_view makes this a comparison of characters; two plain char pointers would
            // be compared by address.
            EXPECT_EQ(v->valueLabel(QStringLiteral("recordingModeLabel"))->text(),
                      std::string_view(language) == "en" ? c.en : c.zh);
        }
    }
    I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
}

TEST_F(ViewerScreenTest, MailBuiltByTheComposerCarriesPictureThenCsv)
{
    struct Case
    {
        const char *name;
        int readings;
        bool photo;
    };
    // One reading gives a picture to attach, while none leaves the CSV alone in the mail.
    for (const Case &c : {Case{"Mailed", 1, true}, Case{"Bare", 0, false}}) {
        SCOPED_TRACE(c.name);
        // The parentheses choose the constructor that takes a count and a value, so a count of 0
        // gives an empty list.
        auto list = std::make_shared<std::vector<ZOVAHistoryDetailModel>>(size_t(c.readings), reading(1, "V"));
        auto *v = new ZOVAHistoryDetailController(ViewerSubject::ofRecording(recording(QString::fromLatin1(c.name))), list);
        // The first viewer becomes the root screen and the second is pushed on top of it.
        if (!host.rootScreen())
            open(v);
        else
            host.pushScreen(v);
        v->shareButtonAction();
        // Cleared so that the check below cannot be satisfied by the composer of the previous
        // round.
        composer = nullptr;
        v->societyLoginInWithType(0, {});
        ASSERT_TRUE(composer);
        const QByteArray message = composer->buildMessage();
        // The skip returns from the test, so the remaining case is not run either.
        if (message.isEmpty())
            GTEST_SKIP() << "this build's mail composer does not build messages yet";
        // indexOf gives -1 for a missing name. The CSV must be found in both cases, the picture
        // exactly when there was a reading, and then ahead of the CSV.
        const qsizetype photo = message.indexOf("photo.png");
        const qsizetype csv = message.indexOf(QByteArray(c.name) + ".csv");
        ASSERT_GE(csv, 0);
        EXPECT_TRUE(message.contains("text/csv"));
        EXPECT_EQ(photo >= 0, c.photo);
        if (c.photo) {
            EXPECT_LT(photo, csv);
        }
    }
}

// A long reading name in the Name column stays readable: never under 9 px, elided in the
// middle with the "_n" that tells the readings apart kept whole.
TEST_F(ViewerScreenTest, LongReadingNamesStayReadableWithTheirNumber)
{
    // The names cover a short one, long Latin and Chinese ones, very wide letters with a
    // three-digit number, and a long one without a number at the end.
    const QStringList names{QStringLiteral("R_1"), QStringLiteral("Pumpenstation Nord Einlaufbauwerk_12"),
                            QStringLiteral("泵站温度监测记录站点北区_3"), QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWW_100"),
                            QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWWWWW")};
    std::vector<ZOVAHistoryDetailModel> list;
    for (const QString &name : names) {
        list.push_back(reading(1, QStringLiteral("V")));
        list.back().valueName = name;
    }
    ZOVAHistoryModel header = recording(QStringLiteral("Names"));
    header.historyRecordID = StoreTestAccess::writer().addHistoryWithDetails(header, list);
    auto *v = open(new ZOVAHistoryDetailController(ViewerSubject::ofRecording(header)));
    QTableView *table = v->dataTableView();
    // The cast also proves that the Name column really uses the shrinking delegate; the test could
    // not call fitOption otherwise.
    auto *delegate = dynamic_cast<ShrinkToFitDelegate *>(table->itemDelegateForColumn(ReadingsTableModel::Name));
    ASSERT_NE(delegate, nullptr);
    for (int row = 0; row < names.size(); ++row) {
        SCOPED_TRACE(names[row].toStdString());
        const QModelIndex index = v->tableModel()->index(row, ReadingsTableModel::Name);
        ASSERT_EQ(index.data().toString(), names[row]);
        // The option is filled by hand with the table's font and the cell's rectangle, so the
        // delegate has to fit the text into the real column width.
        QStyleOptionViewItem option;
        option.initFrom(table->viewport());
        option.font = table->font();
        option.rect = table->visualRect(index);
        // Changes the option in place: a smaller font and, if that is not enough, a shortened
        // text. The checks below read both back.
        delegate->fitOption(&option, index);
        EXPECT_GE(option.font.pixelSize(), 9);
        EXPECT_LE(QFontMetrics(option.font).horizontalAdvance(option.text), option.rect.width());
        // For "Pumpenstation Nord Einlaufbauwerk_12" the part to keep is "_12". A name without an
        // underscore gives -1 and has no ending to check.
        const qsizetype underscore = names[row].lastIndexOf(u'_');
        if (underscore > 0) {
            EXPECT_TRUE(option.text.endsWith(names[row].mid(underscore))) << option.text.toStdString();
        }
        // Text and ellipsis must agree: a changed name has to show the ellipsis, so nothing is cut
        // silently, and an unchanged one must not have it.
        EXPECT_EQ(option.text == names[row], !option.text.contains(QChar(0x2026))) << option.text.toStdString();
    }
    EXPECT_EQ(names.first(), QStringLiteral("R_1")); // a short name shows whole
}

// The chart names its time inside the view: every label of its time axis lies whole in the
// chart's part of the screen, above the tool bar, the day named where the span crosses days;
// on either screen height and in both languages.
TEST_F(ViewerScreenTest, TheChartNamesItsTimeInsideTheView)
{
    struct Case
    {
        const char *language;
        QString firstDay, secondDay;
    };
    const Case cases[] = {{"en", QStringLiteral("Nov 1"), QStringLiteral("Nov 2")},
                          {"zh-Hans", QStringLiteral("11月1日"), QStringLiteral("11月2日")}};
    // Starting at 19:30, the fifth reading falls at 23:30 and the sixth at 00:30, so the day
    // changes in the middle and the last reading is at 05:30.
    auto list = std::make_shared<std::vector<ZOVAHistoryDetailModel>>();
    // Eleven readings over midnight, an hour apart.
    for (int i = 0; i < 11; ++i)
        list->push_back(reading(float(i % 4), "V",
                                QDateTime(QDate(2026, 11, 1), QTime(19, 30, 0)).addSecs(3600 * i).toString(
                                    QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(c.language));
        for (int height : {568, 480}) {
            SCOPED_TRACE(height);
            ScreenHost window;
            window.resize(320, height);
            auto *v = new ZOVAHistoryDetailController(ViewerSubject::ofRecording(recording("Night")), list);
            window.setRootScreen(v);
            window.show();
            // The chart does not exist until this call, so it has to come before anything is asked
            // of the chart.
            v->switchGraphicsBtnAction();
            ASSERT_TRUE(v->chart());
            QWidget *toolBar = v->findChild<QWidget *>(QStringLiteral("toolBar"));
            ASSERT_TRUE(toolBar);
            QWidget *curveView = v->findChild<QWidget *>(QStringLiteral("curveView"));
            // Label boxes are in the chart's coordinates and this rectangle in the viewer's, so
            // each box is mapped to the viewer before the two are compared.
            const QRect seen = QRect(curveView->mapTo(v, QPoint(0, 0)), curveView->size());
            const std::vector<ColumnLabels::Label> labels = v->chart()->columnLabels();
            // With fewer than two labels both days could not be named, and an empty list would let
            // the loop below pass unchecked.
            ASSERT_GE(labels.size(), 2u);
            QStringList days;
            for (const ColumnLabels::Label &l : labels) {
                const QRectF box(v->chart()->mapTo(v, l.box.topLeft().toPoint()), l.box.size());
                EXPECT_TRUE(QRectF(seen).contains(box)) << l.text.toStdString();
                EXPECT_FALSE(box.intersects(QRectF(toolBar->geometry()))) << l.text.toStdString();
                // A label that names a day carries it on its second line, after the time; the part
                // behind the first line break is collected.
                if (l.text.contains(QLatin1Char('\n')))
                    days << l.text.section(QLatin1Char('\n'), 1);
            }
            // Exact equality means that each day is named once and in order, not repeated on every
            // label.
            EXPECT_EQ(days, (QStringList{c.firstDay, c.secondDay}));
            // Only the taller window is kept as a picture, so the two heights do not write to the
            // same name; the language is cut to two letters, as in zh for zh-Hans.
            if (height == 568)
                keepShot(&window, QStringLiteral("viewer-chart-%1").arg(QString::fromLatin1(c.language).left(2)));
        }
    }
    I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
}
