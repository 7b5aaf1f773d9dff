/*
 * Runs BulkCsvBuilder against a real store and compares the CSV it writes for recordings and
 * projects with the expected text, mostly byte for byte. Cases add rows through the support
 * helpers, and build() then exports both kinds into memory buffers from the store's writer
 * connection. The text cases cover header placement, numbering, date styles, nulls and quoting,
 * the last one read back by Python's csv module. The final case drives the builder directly to
 * check that no reading is left out and that a progress callback can end the export early.
 */
#include "StoreTestAccess.h"
#include "EventWait.h"
#include "StoreService.h"
#include "BulkCsvBuilder.h"
#include "BulkExportTestSupport.h"
#include "FreshStatePerCase.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace BulkStore;

namespace {

// Fixed so that the expected AM and PM texts do not depend on the locale of the machine that runs
// the tests.
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

// Kept as undecoded bytes, so a test can also look for a byte order mark or a carriage return.
struct Texts
{
    QByteArray recordings;
    QByteArray projects;
};

// One builder writes both exports, recordings first. The checks are EXPECT because ASSERT needs a
// function returning void; after a failed write the caller still gets whatever reached the
// buffers.
Texts build(bool chineseDates)
{
    BulkCsvBuilder builder(chineseDates, kEnglish);
    QBuffer r, p;
    r.open(QIODevice::WriteOnly);
    p.open(QIODevice::WriteOnly);
    EXPECT_TRUE(builder.writeRecordings(StoreTestAccess::writer(), &r));
    EXPECT_TRUE(builder.writeProjects(StoreTestAccess::writer(), &p));
    return {r.data(), p.data()};
}

class BulkCsvBuilderTest : public ::testing::Test
{
protected:
    // Rows can only be added once the tables exist. A fatal failure here makes GoogleTest skip the
    // test body.
    void SetUp() override { ASSERT_TRUE(StoreTestAccess::writer().createAllTableNeeded()); }
};

TEST_F(BulkCsvBuilderTest, EmptyStoreGivesZeroBytes)
{
    // Headers are written per owner, so a store without owners gives not even a header line.
    const Texts t = build(false);
    EXPECT_TRUE(t.recordings.isEmpty());
    EXPECT_TRUE(t.projects.isEmpty());
    EXPECT_EQ(BulkCsvBuilder::countReadings(StoreTestAccess::writer()), 0);
}

TEST_F(BulkCsvBuilderTest, HeadersPerOwnerNumberingPerRecordAndEmptyOwners)
{
    const int32_t a = addRecording(QStringLiteral("A"), readings(2));
    // No readings: B still gets its own header, its line and the reading header, with nothing
    // below.
    const int32_t b = addRecording(QStringLiteral("B"), {});
    const int32_t p = addProject(QStringLiteral("Plant"), QStringLiteral("intro"));
    const int32_t r1 = addProjectRecord(p, QStringLiteral("R1"), readings(2));
    const int32_t r2 = addProjectRecord(p, QStringLiteral("R2"), readings(1));
    // A project without records ends after its own line: neither the record header nor the reading
    // header follows.
    const int32_t empty = addProject(QStringLiteral("Empty"), QStringLiteral("none"));
    // Readings of a project record are stored after a later recording's, so the export
    // must not follow the table's order.
    const int32_t c = addRecording(QStringLiteral("C"), readings(1));
    // A has 2 readings, R1 has 2, R2 and C have 1 each. B and Empty add nothing, so the count
    // spans recordings and project records alike.
    EXPECT_EQ(BulkCsvBuilder::countReadings(StoreTestAccess::writer()), 2 + 2 + 1 + 1);

    const Texts t = build(false);
    // Header texts are compared exactly, spelling and spaces included, so a change to a column
    // name in the builder has to be matched here.
    const QString head = QStringLiteral(
        "HistroryID,HistoryRecordName,HistoryRecordMode,sampleRate,sampleSize,recordDate,recordType,recordFun,gps\n");
    const QString readingHead = QStringLiteral("ID,valueName,function,value,recordTime\n");
    const QString pm = QStringLiteral("2014-03-05 02:05:00 PM");
    const QString line = QStringLiteral("%1,%2,Auto,1,5,") + pm + QStringLiteral(",V,DCV,Main St 1\n");
    // Each arg() fills only the literal it is called on, and replaces every %1 in it, so both of
    // A's readings get the same time. Numbering starts again for each recording: C's single
    // reading is "1,P1" although A already had a reading 1.
    const QString expectedRecordings = head + line.arg(a).arg(QStringLiteral("A")) + readingHead
        + QStringLiteral("1,P1,DCV,0.00,%1\n2,P2,DCV,1.00,%1\n").arg(pm)
        + head + line.arg(b).arg(QStringLiteral("B")) + readingHead
        + head + line.arg(c).arg(QStringLiteral("C")) + readingHead + QStringLiteral("1,P1,DCV,0.00,%1\n").arg(pm);
    EXPECT_EQ(QString::fromUtf8(t.recordings), expectedRecordings);

    const QString projectHead =
        QStringLiteral("EngineerID,EngineerName,EngineerIntroduction,EngineerCreateTime,EngineerModifyTime\n");
    const QString recordHead =
        QStringLiteral("ID,RecordName,RecordNote,RecordType,RecordGps,RecordRate,RecordSize,RecordTime \n");
    // A quarter past midnight is written as 12:15:00 AM, not 00:15.
    const QString recordLine = QStringLiteral("%1,%2,note,V,gps,1,5,2014-03-05 12:15:00 AM\n");
    const QString expectedProjects = projectHead
        + QStringLiteral("%1,Plant,intro,2014-03-05 09:00:00 AM,2014-03-05 09:30:00 PM\n").arg(p)
        + recordHead + recordLine.arg(r1).arg(QStringLiteral("R1")) + readingHead
        + QStringLiteral("1,P1,DCV,0.00,%1\n2,P2,DCV,1.00,%1\n").arg(pm)
        + recordHead + recordLine.arg(r2).arg(QStringLiteral("R2")) + readingHead
        + QStringLiteral("1,P1,DCV,0.00,%1\n").arg(pm)
        + projectHead + QStringLiteral("%1,Empty,none,2014-03-05 09:00:00 AM,2014-03-05 09:30:00 PM\n").arg(empty);
    EXPECT_EQ(QString::fromUtf8(t.projects), expectedProjects);
    EXPECT_FALSE(t.recordings.startsWith("\xEF\xBB\xBF"));
    EXPECT_FALSE(t.recordings.contains('\r'));
}

TEST_F(BulkCsvBuilderTest, DateStyles)
{
    struct Case
    {
        const char *stored;
        bool chinese;
        const char *written;
    };
    // With chinese false, a valid time is rewritten on the 12-hour clock: 14:05:00 becomes
    // 02:05:00 PM and 00:00:59 becomes 12:00:59 AM. With chinese true it keeps the 24-hour form.
    // Text that is no real time, such as 30 February, passes through unchanged.
    const Case cases[] = {
        {"2014-03-05 14:05:00", false, "2014-03-05 02:05:00 PM"},
        {"2014-03-05 14:05:00", true, "2014-03-05 14:05:00"},
        {"2014-03-05 00:00:59", false, "2014-03-05 12:00:59 AM"},
        {"2014-03-05 12:00:00", false, "2014-03-05 12:00:00 PM"},
        // A local time that a time-zone round trip could shift is kept as written.
        {"2014-03-30 02:30:00", false, "2014-03-30 02:30:00 AM"},
        {"not a time", false, "not a time"},
        {"2014-02-30 10:00:00", false, "2014-02-30 10:00:00"},
    };
    for (const Case &c : cases) {
        // The same stored text serves as the recording's date and the reading's time, so both
        // places that write a date are checked.
        const int32_t id = addRecording(QStringLiteral("T"), {reading(QStringLiteral("P"), QStringLiteral("1"), QString::fromUtf8(c.stored))},
                                        QString::fromUtf8(c.stored));
        const QString text = QString::fromUtf8(build(c.chinese).recordings);
        const QString written = QString::fromUtf8(c.written);
        EXPECT_TRUE(text.contains(QStringLiteral("%1,T,Auto,1,5,%2,V,DCV").arg(id).arg(written))) << c.stored << c.chinese;
        EXPECT_TRUE(text.endsWith(QStringLiteral("1,P,DCV,1,%1\n").arg(written))) << c.stored << c.chinese;
        StoreTestAccess::writer().delHistoryByHistoryRecordID(id);
    }
}

TEST_F(BulkCsvBuilderTest, NullsAreEmptyFields)
{
    // The name, the recording's date and the reading's time are all null here.
    const int32_t id = addRecording(std::nullopt, {reading(QStringLiteral("P"), QStringLiteral("1"), std::nullopt)}, std::nullopt);
    const int32_t p = addProject(QStringLiteral("N"), std::nullopt);
    const QString text = QString::fromUtf8(build(false).recordings);
    // The two empty fields show as doubled commas: after the id for the name, and after the sample
    // size for the date.
    EXPECT_TRUE(text.contains(QStringLiteral("\n%1,,Auto,1,5,,V,DCV,Main St 1\n").arg(id))) << qPrintable(text);
    // An empty last field leaves the line ending in its comma, so the reading still has five
    // fields.
    EXPECT_TRUE(text.endsWith(QStringLiteral("\n1,P,DCV,1,\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("(null)")));
    EXPECT_TRUE(QString::fromUtf8(build(false).projects).contains(QStringLiteral("\n%1,N,,2014").arg(p)));
}

// What a spreadsheet or a script would read back: Python's csv module on the written file.
TEST_F(BulkCsvBuilderTest, QuotedFieldsReadBackByPythonCsv)
{
    // The comma, quotes, line feed and carriage return each force quoting; the Chinese characters
    // check the UTF-8 encoding. The reading's value "1,5" needs quotes too, or its row would split
    // into six fields.
    const QString awkward = QStringLiteral("a,b \"c\"\nd\re, 温度");
    addRecording(awkward, {reading(awkward, QStringLiteral("1,5"), QStringLiteral("2014-03-05 14:05:00"))});
    addProject(QStringLiteral("P"), awkward);
    const Texts t = build(true);
    QTemporaryDir dir;
    for (const QByteArray &bytes : {t.recordings, t.projects}) {
        // Both exports use the same file name; opening with WriteOnly empties the file, so nothing
        // of the first remains for the second.
        QFile file(dir.filePath(QStringLiteral("out.csv")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        QProcess python;
        // newline='' stops Python from translating line ends, so the line feed and carriage return
        // inside a quoted field arrive intact. The rows come back as JSON, which carries them
        // without a second CSV parser. python3 must be on the path, or the wait below fails.
        python.start(QStringLiteral("python3"),
                     {QStringLiteral("-c"), QStringLiteral("import csv,json,sys\n"
                                                           "print(json.dumps(list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))))"),
                      file.fileName()});
        ASSERT_TRUE(python.waitForFinished(kEventWaitMs));
        ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().constData();
        const QJsonArray rows = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
        bool found = false;
        // Nine fields make a recording row, eight a project record, and five either a reading or a
        // project. A line break that escaped its quotes would show up as a row of another size.
        for (const auto &row : rows) {
            const QJsonArray fields = row.toArray();
            // Every data row keeps its header's field count.
            EXPECT_TRUE(fields.size() == 9 || fields.size() == 5 || fields.size() == 8) << fields.size();
            for (const auto &f : fields)
                found = found || f.toString() == awkward;
        }
        EXPECT_TRUE(found);
    }
}

TEST_F(BulkCsvBuilderTest, ReadsEveryReadingAndStopsWhenTold)
{
    // Past 10000 rows, the cap that the history lists apply, so an export cut at that size would
    // miss the last five readings.
    addRecording(QStringLiteral("Long"), readings(10005));
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    BulkCsvBuilder all(false, kEnglish);
    ASSERT_TRUE(all.writeRecordings(StoreTestAccess::writer(), &out));
    // Values count from zero while numbering counts from one, hence 10004.00 on reading 10005.
    EXPECT_TRUE(out.data().contains("\n10005,P10005,DCV,10004.00,"));
    // written() counts readings only; the header lines and the recording's own line are not in it.
    EXPECT_EQ(all.written(), BulkCsvBuilder::countReadings(StoreTestAccess::writer()));

    QBuffer stopped;
    stopped.open(QIODevice::WriteOnly);
    BulkCsvBuilder builder(false, kEnglish);
    qint64 lastTick = 0;
    // Returning false ends the export. The callback has to be called at exactly 1024 for lastTick
    // to match: with a call every 1000 readings it would accept 1000 and stop at 2000.
    EXPECT_FALSE(builder.writeRecordings(StoreTestAccess::writer(), &stopped, [&](qint64 written) {
        lastTick = written;
        return written < 1024;
    }));
    EXPECT_TRUE(builder.stopped());
    EXPECT_EQ(lastTick, 1024);
}

} // namespace
