/*
 * Pins the exact bytes of the CSV exports for recordings, project records and whole projects, and
 * the way they are put into files. The first tests hand models to the in-memory writer; the
 * fixture tests put readings into the detail table, stream them from the store and compare the
 * result with expected bytes. Both routes write through a CsvWriter, where a null time formatter
 * means times as stored and an English one adds AM or PM. Rows must be stored, and their owner
 * numbers set on the models, before a streamed export can find them.
 */
#include "StoreTestAccess.h"
#include "EventWait.h"
#include "StoreService.h"
#include "ZOVADBManager.h"
#include "CsvWriter.h"
#include "FMResultSet.h"
#include "ItemCsv.h"
#include "StoreTestSupport.h"
#include "StoredTimeText.h"
#include "ZOVAHistoryDetailDAO.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {
// A fixed locale keeps the AM and PM texts the same whatever the machine is set to.
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

// The unit is set to V here, yet no CSV column shows it, so expected rows hold just number, name,
// function, value and time.
ZOVAHistoryDetailModel reading(const QString &name, const QString &extra, const QString &time,
                               const QString &type = QStringLiteral("VDC"))
{
    ZOVAHistoryDetailModel r;
    r.valueName = name;
    r.valueType = type;
    r.valueExtra = extra;
    r.valueUnit = QStringLiteral("V");
    r.recordTime = time;
    return r;
}

// The sample size is 3 while benchReadings gives two rows: the RecordSize column must come from
// this field, not from a count of the readings.
ZOVAHistoryModel benchRecording()
{
    ZOVAHistoryModel m;
    m.recordName = QStringLiteral("Bench 1");
    m.recordMode = QStringLiteral("Auto");
    m.sampleRate = QStringLiteral("1");
    m.sampleSize = 3;
    m.recordDate = QStringLiteral("2014-05-06 10:11:12");
    m.gps = QStringLiteral("Main St 1");
    return m;
}

// OL is text rather than a number, so a writer that parsed or reformatted values would change the
// second row.
std::vector<ZOVAHistoryDetailModel> benchReadings()
{
    return {reading(QStringLiteral("R_1"), QStringLiteral("1.234"), QStringLiteral("2014-05-06 10:11:12")),
            reading(QStringLiteral("R_2"), QStringLiteral("OL"), QStringLiteral("2014-05-06 10:11:13"))};
}

QByteArray build(const std::function<void(CsvWriter &)> &fn)
{
    return StoreTest::csvBytes(fn);
}
} // namespace

TEST(ItemCsvTest, RecordingCsvIsByteExactInBothPresentations)
{
    // The formatter turns 10:11:12 into 10:11:12 AM in the reading rows, but the HistoryDate in
    // the shared head is the same in both expectations.
    const StoredTimeText english(kEnglish);
    const QByteArray head = "HistoryName,RecordMode,RecordRate,RecordSize,HistoryDate,HistoryGPS\n"
                            "Bench 1,Auto,1,3,2014-05-06 10:11:12,Main St 1\n"
                            "recordID,valueName,function,value,recordTime\n";
    EXPECT_EQ(build([&](CsvWriter &w) { ItemCsv::writeRecording(w, benchRecording(), benchReadings(), nullptr); }),
              head + "1,R_1,VDC,1.234,2014-05-06 10:11:12\n2,R_2,VDC,OL,2014-05-06 10:11:13\n");
    EXPECT_EQ(build([&](CsvWriter &w) { ItemCsv::writeRecording(w, benchRecording(), benchReadings(), &english); }),
              head + "1,R_1,VDC,1.234,2014-05-06 10:11:12 AM\n2,R_2,VDC,OL,2014-05-06 10:11:13 AM\n");
}

TEST(ItemCsvTest, AbsentTextsAreNullEmptyTextsAreNothingAndHeaderDatesStayStored)
{
    ZOVAHistoryModel m; // every text absent, size 0
    // A null QString assigned to the optional still counts as present, so the name is written as
    // nothing while the unset mode, rate and place come out as (null).
    m.recordName = QString();
    // This would read 01:00:00 PM if the header date went through the formatter; the expected line
    // keeps it as stored.
    m.recordDate = QStringLiteral("2014-05-06 13:00:00");
    ZOVAHistoryDetailModel absent;
    // A time the formatter cannot read is passed on unchanged, so the second row ends in "bad
    // time" and its empty texts leave nothing between the commas.
    ZOVAHistoryDetailModel empty = reading(QString(), QString(), QStringLiteral("bad time"), QString());
    const StoredTimeText english(kEnglish);
    const QByteArray csv = build([&](CsvWriter &w) { ItemCsv::writeRecording(w, m, {absent, empty}, &english); });
    EXPECT_EQ(csv, QByteArray("HistoryName,RecordMode,RecordRate,RecordSize,HistoryDate,HistoryGPS\n"
                              ",(null),(null),0,2014-05-06 13:00:00,(null)\n"
                              "recordID,valueName,function,value,recordTime\n"
                              "1,(null),(null),(null),(null)\n"
                              "2,,,,bad time\n"));
}

TEST(ItemCsvTest, FieldsNeedingQuotesAreQuotedAndAllOthersStayAsTheyAre)
{
    struct Case
    {
        const char *text;
        const char *field;
    };
    // A comma, double quote, line feed or carriage return calls for quotes, and inner quotes are
    // doubled. Blanks at the ends and non-ASCII letters do not call for them.
    const Case cases[] = {
        {"plain", "plain"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\rhere", "\"cr\rhere\""},
        {" lead and trail ", " lead and trail "},
        {"10 k\u03A9 \u6D4B\u91CF \U0001F50B", "10 k\u03A9 \u6D4B\u91CF \U0001F50B"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CsvWriter::field(QString::fromUtf8(c.text)).toUtf8(), QByteArray(c.field)) << c.text;
    // Absent and empty must stay apart: nullopt gives (null), while the empty text in the table
    // above gives an empty field.
    EXPECT_EQ(CsvWriter::field(std::nullopt), QStringLiteral("(null)"));
}

TEST(ItemCsvTest, EmptyItemsGiveOnlyTheirHeaderLines)
{
    const QByteArray recording =
        build([&](CsvWriter &w) { ItemCsv::writeRecording(w, benchRecording(), std::vector<ZOVAHistoryDetailModel>{}, nullptr); });
    // The three line feeds end the recording's column names, its values and the reading columns;
    // that last header stays even with no rows under it.
    EXPECT_EQ(recording.count('\n'), 3);
    EXPECT_TRUE(recording.endsWith("recordID,valueName,function,value,recordTime\n"));

    ZOVAEngineerModel project;
    project.engineerID = 7;
    project.engineerName = QStringLiteral("Lab");
    project.engineerIntroduction = QStringLiteral("");
    // Five past midnight and five past noon both show 12:05:00, so AM and PM alone tell them
    // apart. Unlike the date in a recording's header, project times do go through the formatter.
    project.engineerCreateTime = QStringLiteral("2014-05-06 00:05:00");
    project.engineerModifyTime = QStringLiteral("2014-05-06 12:05:00");
    const StoredTimeText english(kEnglish);
    // The project has no records, so no record header follows and the loader is left empty.
    EXPECT_EQ(build([&](CsvWriter &w) { ItemCsv::writeProject(w, project, &english, {}); }),
              QByteArray("ProjectID,ProjectName,Introducation,CreateTime,ModifyTime\n"
                         "7,Lab,,2014-05-06 12:05:00 AM,2014-05-06 12:05:00 PM\n"));
}

TEST(ItemCsvTest, ProjectCsvLoadsMissingReadingsAndKeepsTheRecordHeaderBlank)
{
    ZOVAEngineerRecordModel loaded;
    loaded.engineerRecordID = 3;
    loaded.engineerRecordName = QStringLiteral("P1");
    loaded.engineerRecordNote = QStringLiteral("note, with comma");
    loaded.engineerRecordType = QStringLiteral("V");
    // A single blank is present text: it is written as it is, without quotes, between the (null)
    // place and the size.
    loaded.engineerRecordRate = QStringLiteral(" ");
    loaded.engineerRecordSize = QStringLiteral("2");
    loaded.engineerRecTime = QStringLiteral("2014-05-06 10:00:00");
    loaded.engineerRecDataArray = benchReadings();
    // Copied from the loaded record and then stripped of note and readings, so its line differs in
    // the number and the (null) note.
    ZOVAEngineerRecordModel empty = loaded;
    empty.engineerRecordID = 4;
    empty.engineerRecordNote.reset();
    empty.engineerRecDataArray.reset();
    ZOVAEngineerModel project;
    project.engineerID = 1;
    project.engineerName = QStringLiteral("Lab");
    project.engineerRecordArray = std::vector<ZOVAEngineerRecordModel>{loaded, empty};

    QList<int32_t> asked;
    const QByteArray csv = build([&](CsvWriter &w) {
        // The callback is asked when a record's reading array is unset. It notes the number and
        // returns nothing, so record 4 ends at its column line.
        ItemCsv::writeProject(w, project, nullptr, [&](const ZOVAEngineerRecordModel &r) {
            asked << r.engineerRecordID;
            return std::vector<ZOVAHistoryDetailModel>{};
        });
    });
    EXPECT_EQ(asked, QList<int32_t>{4});
    // The spelling of the header words and the blank after RecordTime are part of the compared
    // bytes. The note is quoted because of its comma, and the record header is repeated before the
    // second record.
    EXPECT_EQ(csv, QByteArray("ProjectID,ProjectName,Introducation,CreateTime,ModifyTime\n"
                              "1,Lab,(null),(null),(null)\n"
                              "ID,RecordName,RecordNote,RecordType,RecordGps,RecordRate,RecordSize,RecordTime \n"
                              "3,P1,\"note, with comma\",V,(null), ,2,2014-05-06 10:00:00\n"
                              "ID,valueName,function,value,recordTime\n"
                              "1,R_1,VDC,1.234,2014-05-06 10:11:12\n"
                              "2,R_2,VDC,OL,2014-05-06 10:11:13\n"
                              "ID,RecordName,RecordNote,RecordType,RecordGps,RecordRate,RecordSize,RecordTime \n"
                              "4,P1,(null),V,(null), ,2,2014-05-06 10:00:00\n"
                              "ID,valueName,function,value,recordTime\n"));
}

TEST(ItemCsvTest, ProjectRecordCsvWritesTheStoredSizeText)
{
    ZOVAEngineerRecordModel r;
    r.engineerRecordName = QStringLiteral("Pump");
    r.engineerRecordRate = QStringLiteral("2");
    // The size is text here, unlike the number in a recording, and x7 must come out without being
    // parsed.
    r.engineerRecordSize = QStringLiteral("x7");
    // This time stays as stored even with the English formatter, while the reading rows below it
    // gain AM.
    r.engineerRecTime = QStringLiteral("2014-05-06 15:00:00");
    const StoredTimeText english(kEnglish);
    EXPECT_EQ(build([&](CsvWriter &w) { ItemCsv::writeProjectRecord(w, r, benchReadings(), &english); }),
              QByteArray("Name,RecordRate,RecordSize,HistoryDate,HistoryGPS\n"
                         "Pump,2,x7,2014-05-06 15:00:00,(null)\n"
                         "ID,valueName,function,value,recordTime\n"
                         "1,R_1,VDC,1.234,2014-05-06 10:11:12 AM\n"
                         "2,R_2,VDC,OL,2014-05-06 10:11:13 AM\n"));
}

TEST(ItemCsvTest, WriteFileReplacesWholeOrKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Bench 1.csv"));
    // rawLine gets the line end as part of the text; the bytes read back below hold just the one
    // given.
    ASSERT_TRUE(ItemCsv::writeFile(path, [](CsvWriter &w) { w.rawLine(u"first\n"); }));
    ASSERT_TRUE(ItemCsv::writeFile(path, [](CsvWriter &w) { w.rawLine(u"second\n"); }));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("second\n"));

    // A folder where the file should be, and a file where the folder should be: both fail.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("taken.csv")));
    EXPECT_FALSE(ItemCsv::writeFile(dir.filePath(QStringLiteral("taken.csv")), [](CsvWriter &w) { w.rawLine(u"x\n"); }));
    // The path names a plain file by now, so nothing can be created beneath it.
    EXPECT_FALSE(ItemCsv::writeFile(path + QStringLiteral("/inside.csv"), [](CsvWriter &w) { w.rawLine(u"x\n"); }));
    EXPECT_FALSE(ItemCsv::writeFile(QString(), [](CsvWriter &w) { w.rawLine(u"x\n"); }));
}

TEST(ItemCsvTest, TrickyTextsReadBackThroughPythonsCsvModule)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed (scripts/setup installs it)";
    const QStringList names = {QStringLiteral("comma, inside"), QStringLiteral("a \"quoted\" word"),
                               QStringLiteral("line\nbreak"), QStringLiteral("cr\r\nlf"),
                               QStringLiteral("10 k\u03A9"), QStringLiteral("\u6D4B\u91CF\u70B9"),
                               QStringLiteral("\U0001F50B battery"), QStringLiteral(" blank ")};
    std::vector<ZOVAHistoryDetailModel> rs;
    for (const QString &n : names)
        rs.push_back(reading(n, QStringLiteral("1.0"), QStringLiteral("2014-05-06 10:11:12")));
    ZOVAHistoryModel m = benchRecording();
    // This name has a comma, quotes and a line feed, so the values row spans two lines of the file
    // yet must count as one row for the reader.
    m.recordName = QStringLiteral("Name, \"odd\"\n\u6D4B");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    ASSERT_TRUE(ItemCsv::writeFile(path, [&](CsvWriter &w) { ItemCsv::writeRecording(w, m, rs, nullptr); }));

    QProcess py;
    // newline='' stops Python from turning the CR LF inside a field into LF, which would break the
    // comparison. json.dumps escapes non-ASCII characters, so the encoding of the output stream
    // does not matter.
    py.start(python, {QStringLiteral("-c"),
                      QStringLiteral("import csv,json,sys\n"
                                     "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                     "    print(json.dumps(list(csv.reader(f))))\n"),
                      path});
    // This is false on a timeout and also when the process never started, so the exit code is read
    // after it holds.
    ASSERT_TRUE(py.waitForFinished(kEventWaitMs));
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    const QByteArray out = py.readAllStandardOutput();
    // Parse Python's JSON with Qt's.
    const QJsonArray rows = QJsonDocument::fromJson(out).array();
    // Rows 0 to 2 are the recording's column names, its values and the reading columns. Reading i
    // is therefore in row 3 + i, and its first column holds i + 1.
    ASSERT_EQ(rows.size(), 3 + names.size());
    EXPECT_EQ(rows[1].toArray()[0].toString(), *m.recordName);
    for (int i = 0; i < names.size(); ++i) {
        const QJsonArray row = rows[3 + i].toArray();
        ASSERT_EQ(row.size(), 5);
        EXPECT_EQ(row[1].toString(), names[i]);
        EXPECT_EQ(row[0].toString(), QString::number(i + 1));
    }
}

namespace {
// Adds one shared list of awkward readings to the table fixture. Tests rely on its order: R_3, at
// index 2, becomes row 3 of an export.
class StoredItemCsvTest : public StoreTest::TablesTest
{
protected:
    // Readings with every odd text: absent, empty (written as stored), quoted, bad time.
    std::vector<ZOVAHistoryDetailModel> odd()
    {
        std::vector<ZOVAHistoryDetailModel> list = benchReadings();
        list.push_back(reading(QStringLiteral("R_3"), QString(), QStringLiteral("2014-05-06 13:00:00")));
        list.push_back(reading(QStringLiteral("a, \"b\""), QStringLiteral("-OL"), QStringLiteral("bad time")));
        // A default model has no texts set, so its row must read (null) in the four columns after
        // the number.
        ZOVAHistoryDetailModel absent;
        list.push_back(absent);
        return list;
    }
};
} // namespace

// The streamed CSVs hold the very bytes the in-memory writer makes from the same readings.
TEST_F(StoredItemCsvTest, StreamedCsvsMatchTheWriterOverTheSameReadings)
{
    const std::vector<ZOVAHistoryDetailModel> list = odd();
    ZOVADBManager &store = StoreTest::store();
    ZOVAHistoryModel recording = benchRecording();
    // The returned number must be put on the model, since the streamed export is given no readings
    // and finds the rows by that number.
    recording.historyRecordID = store.addHistoryWithDetails(recording, list);
    ASSERT_GT(recording.historyRecordID, 0);
    ZOVAEngineerRecordModel record;
    record.engineerID = 3;
    record.engineerRecordID = 9;
    record.engineerRecordName = QStringLiteral("Pump");
    // Readings of recordings and of project records share one table: -1 fills the recording number
    // here, and 3 and 9 name the owning project and record.
    ASSERT_TRUE(StoreTestAccess::writer().historyDetailDAO().addHistoryDetailWithOwner(list, -1, 3, 9));
    // Record 10 has no rows in the store, so the project export must write its header lines with
    // no readings under them.
    ZOVAEngineerRecordModel unstored = record;
    unstored.engineerRecordID = 10;
    ZOVAEngineerModel project;
    project.engineerID = 3;
    project.engineerName = QStringLiteral("Lab");
    project.engineerRecordArray = std::vector<ZOVAEngineerRecordModel>{record, unstored};

    const StoredTimeText english(kEnglish);
    // The cast gives both items the same pointer type; with a bare nullptr the compiler could not
    // deduce the type of the list.
    for (const StoredTimeText *times : {static_cast<const StoredTimeText *>(nullptr), &english}) {
        EXPECT_EQ(build([&](CsvWriter &w) { EXPECT_TRUE(ItemCsv::writeStoredRecording(StoreTest::store(), w, recording, times)); }),
                  build([&](CsvWriter &w) { ItemCsv::writeRecording(w, recording, list, times); }));
        EXPECT_EQ(build([&](CsvWriter &w) { EXPECT_TRUE(ItemCsv::writeStoredProjectRecord(StoreTest::store(), w, record, times)); }),
                  build([&](CsvWriter &w) { ItemCsv::writeProjectRecord(w, record, list, times); }));
        const QByteArray streamed =
            build([&](CsvWriter &w) { EXPECT_TRUE(ItemCsv::writeStoredProject(StoreTest::store(), w, project, times)); });
        EXPECT_EQ(streamed, build([&](CsvWriter &w) {
                      // Neither record holds readings in memory, so the in-memory writer asks for
                      // both and gets the list for 9 and nothing for 10, matching what the store
                      // holds.
                      ItemCsv::writeProject(w, project, times, [&](const ZOVAEngineerRecordModel &r) {
                          return r.engineerRecordID == 9 ? list : std::vector<ZOVAHistoryDetailModel>{};
                      });
                  }));
    }
    // An empty displayed value is written empty, as stored.
    EXPECT_TRUE(build([&](CsvWriter &w) { ItemCsv::writeStoredRecording(StoreTest::store(), w, recording, nullptr); })
                    .contains("\n3,R_3,VDC,,2014-05-06 13:00:00\n"));
}

// Readings in memory on a record do not stand in for the stored ones: a shown "0.0000"
// must not reach the file.
TEST_F(StoredItemCsvTest, ProjectCsvTakesEveryRecordsReadingsFromTheStore)
{
    ASSERT_TRUE(StoreTestAccess::writer().historyDetailDAO().addHistoryDetailWithOwner(odd(), -1, 3, 9));
    ZOVAEngineerRecordModel record;
    record.engineerID = 3;
    record.engineerRecordID = 9;
    std::vector<ZOVAHistoryDetailModel> shown = odd();
    // This is R_3, stored with an empty value. The in-memory copy differs from the store in this
    // one value, so row 3 tells which source was used.
    shown[2].valueExtra = QStringLiteral("0.0000");
    record.engineerRecDataArray = shown;
    ZOVAEngineerModel project;
    project.engineerID = 3;
    project.engineerRecordArray = std::vector<ZOVAEngineerRecordModel>{record};
    const QByteArray csv = build([&](CsvWriter &w) { ItemCsv::writeStoredProject(StoreTest::store(), w, project, nullptr); });
    EXPECT_TRUE(csv.contains("\n3,R_3,VDC,,2014-05-06 13:00:00\n")) << csv.constData();
}

// A project CSV reads with a larger page cache; the connection (a pooled reader in the app)
// gets its own size back whether the CSV was written or its read failed.
TEST_F(StoredItemCsvTest, ProjectCsvGivesTheConnectionItsOwnCacheBack)
{
    FMDatabase &db = *StoreTest::store().database();
    // Gives 0 when the query fails or has no row, which cannot be mistaken for the 123 set below.
    const auto cacheSize = [&db] {
        auto rs = db.executeQuery(QStringLiteral("PRAGMA cache_size"));
        return rs && rs->next() ? rs->intForColumnIndex(0) : 0;
    };
    ASSERT_TRUE(db.executeUpdate(QStringLiteral("PRAGMA cache_size=123")));
    ASSERT_TRUE(StoreTestAccess::writer().historyDetailDAO().addHistoryDetailWithOwner(odd(), -1, 3, 9));
    ZOVAEngineerRecordModel record;
    record.engineerID = 3;
    record.engineerRecordID = 9;
    ZOVAEngineerModel project;
    project.engineerID = 3;
    project.engineerRecordArray = std::vector<ZOVAEngineerRecordModel>{record};
    const QByteArray csv = build([&](CsvWriter &w) { EXPECT_TRUE(ItemCsv::writeStoredProject(StoreTest::store(), w, project, nullptr)); });
    EXPECT_TRUE(csv.contains("\n3,R_3,VDC,,2014-05-06 13:00:00\n")) << csv.constData();
    EXPECT_EQ(cacheSize(), 123);
    // With the table gone, the next export fails while reading, which exercises the restore on the
    // error path.
    ASSERT_TRUE(db.executeUpdate(QStringLiteral("DROP TABLE tb_History_detail")));
    QTemporaryDir dir;
    // The lambda drops the result of writeStoredProject, so the failure has to reach writeFile
    // through the writer they share.
    EXPECT_FALSE(ItemCsv::writeFile(dir.filePath(QStringLiteral("Lab.csv")), [&](CsvWriter &w) {
        ItemCsv::writeStoredProject(StoreTest::store(), w, project, nullptr);
    }));
    EXPECT_EQ(cacheSize(), 123);
}

TEST_F(StoredItemCsvTest, AFailedReadFailsTheFileAndKeepsTheOldOne)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Bench 1.csv"));
    ASSERT_TRUE(ItemCsv::writeFile(path, [](CsvWriter &w) { w.rawLine(u"old\n"); }));
    ASSERT_TRUE(StoreTestAccess::writer().database()->executeUpdate(QStringLiteral("DROP TABLE tb_History_detail")));
    EXPECT_FALSE(ItemCsv::writeFile(path, [](CsvWriter &w) { ItemCsv::writeStoredRecording(StoreTest::store(), w, benchRecording(), nullptr); }));
    ZOVAEngineerModel project;
    // A default record is enough: the project needs one so that the export goes looking for
    // readings in the dropped table.
    project.engineerRecordArray = std::vector<ZOVAEngineerRecordModel>{ZOVAEngineerRecordModel{}};
    EXPECT_FALSE(ItemCsv::writeFile(path, [&](CsvWriter &w) { ItemCsv::writeStoredProject(StoreTest::store(), w, project, nullptr); }));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old\n"));
}

namespace {
// A text as stored: its bytes, or NULL.
struct Stored
{
    const char *bytes; // nullptr: NULL
    int size = -1;      // -1: up to the terminating zero
};

// An empty string is a real pointer and binds as empty text, so NULL and empty stay different in
// the table. SQLITE_TRANSIENT makes SQLite take its own copy of the bytes. An explicit size
// carries a text past a zero byte inside it, where -1 would stop.
void bindStored(sqlite3_stmt *stmt, int index, const Stored &text)
{
    if (!text.bytes)
        sqlite3_bind_null(stmt, index);
    else
        sqlite3_bind_text(stmt, index, text.bytes, text.size, SQLITE_TRANSIENT);
}
} // namespace

// Every way to the file gives the same bytes for the texts that are hard to get right:
// the readings streamed from the store, the viewer's loaded columns and the models (the
// writer's QString path, the bytes the files have always had), each against the field
// expected.
TEST_F(StoredItemCsvTest, TrickyStoredTextsGiveTheSameBytesOnEveryPath)
{
    struct Case
    {
        Stored text;       // stored as name, function and displayed value
        const char *field; // as each of them is written
        Stored time;
        // Already quoted where the CSV needs it, unlike the stored time, whose quotes are added
        // when the expected row is built.
        const char *english; // the time's English CSV form
    };
    // Times that are not in the valid stored form pass through unchanged: 30 February, a trailing
    // blank, a full-width digit or a leading byte-order mark. Otherwise 13:11:12 turns into
    // 01:11:12 PM and 00:00:00 into 12:00:00 AM.
    const Case cases[] = {
        {{"plain"}, "plain", {"2014-05-06 13:11:12"}, "2014-05-06 01:11:12 PM"},
        {{"a,b"}, "\"a,b\"", {"2014-05-06 13:11:12"}, "2014-05-06 01:11:12 PM"},
        {{"say \"hi\""}, "\"say \"\"hi\"\"\"", {"2014-05-06 00:00:00"}, "2014-05-06 12:00:00 AM"},
        {{"two\nlines"}, "\"two\nlines\"", {"2014-05-06 12:00:00"}, "2014-05-06 12:00:00 PM"},
        {{"cr\r\nlf"}, "\"cr\r\nlf\"", {"2014-05-06 12:00:00"}, "2014-05-06 12:00:00 PM"},
        {{"\xE6\xB5\x8B\xE9\x87\x8F\xE7\x82\xB9 10 k\xCE\xA9"}, "\xE6\xB5\x8B\xE9\x87\x8F\xE7\x82\xB9 10 k\xCE\xA9",
         {"2014-02-30 10:00:00"}, "2014-02-30 10:00:00"},
        {{"\xF0\x9F\x94\x8B, \"\xE6\xB5\x8B\""}, "\"\xF0\x9F\x94\x8B, \"\"\xE6\xB5\x8B\"\"\"", {"bad, time"},
         "\"bad, time\""},
        {{nullptr}, "(null)", {nullptr}, "(null)"},
        {{"(null)"}, "(null)", {""}, ""},
        {{""}, "", {"2014-05-06 23:59:59"}, "2014-05-06 11:59:59 PM"},
        {{"bench_42"}, "bench_42", {"2014-05-06 23:59:59"}, "2014-05-06 11:59:59 PM"},
        {{"007"}, "007", {"2014-05-06 13:11:12"}, "2014-05-06 01:11:12 PM"},
        {{"-1.2345E+06"}, "-1.2345E+06", {"2014-05-06 13:11:12 "}, "2014-05-06 13:11:12 "},
        {{"12345678901234567"}, "12345678901234567", {"\xEF\xBC\x92" "014-05-06 13:11:12"},
         "\xEF\xBC\x92" "014-05-06 13:11:12"}, // a full-width digit
        // Not UTF-8: written as a QString made of the bytes is (a replacement character).
        {{"bad \xFF byte"}, "bad \xEF\xBF\xBD byte", {"2014-05-06 13:11:12"}, "2014-05-06 01:11:12 PM"},
        {{"nul\0inside", 10}, "nul\0inside", {"2014-05-06 13:11:12"},
         "2014-05-06 01:11:12 PM"},
        // A leading byte-order mark is part of the stored text: kept on every path.
        {{"\xEF\xBB\xBF" "bom"}, "\xEF\xBB\xBF" "bom", {"2014-05-06 13:11:12"}, "2014-05-06 01:11:12 PM"},
        {{"\xEF\xBB\xBF" "a,b"}, "\"\xEF\xBB\xBF" "a,b\"", {"\xEF\xBB\xBF" "2014-05-06 13:11:12"},
         "\xEF\xBB\xBF" "2014-05-06 13:11:12"},
        {{"\xEF\xBB\xBF\xEF\xBB\xBF" "x"}, "\xEF\xBB\xBF\xEF\xBB\xBF" "x", {"2014-05-06 13:11:12"},
         "2014-05-06 01:11:12 PM"},
        {{"\xEF\xBB\xBF" "bad \xFF"}, "\xEF\xBB\xBF" "bad \xEF\xBF\xBD", {"2014-05-06 13:11:12"},
         "2014-05-06 01:11:12 PM"},
    };
    ZOVAHistoryModel recording = benchRecording();
    // Added without readings; the rows go in below as raw bytes, since a QString could not carry
    // the lone 0xFF byte into the table.
    recording.historyRecordID = StoreTest::store().addHistoryWithDetails(recording, {});
    ASSERT_GT(recording.historyRecordID, 0);
    sqlite3 *db = StoreTestAccess::writer().database()->sqliteHandle();
    sqlite3_stmt *insert = nullptr;
    // The two -1 values fill the project and record numbers, as these rows belong to a recording.
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "INSERT INTO tb_History_detail (historyRecordID,engineerID,engineerRecordID,valueName,"
                                 "valueType,valueExtra,recordTime) VALUES (?,-1,-1,?,?,?,?)",
                                 -1, &insert, nullptr),
              SQLITE_OK);
    for (const Case &c : cases) {
        // Bindings survive sqlite3_reset, but each turn binds all five parameters anew, so no text
        // carries over from the case before.
        sqlite3_bind_int(insert, 1, recording.historyRecordID);
        for (int column = 2; column <= 4; ++column)
            bindStored(insert, column, c.text);
        bindStored(insert, 5, c.time);
        ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
        // Without the reset, SQLite would refuse the next binds on a statement that has already
        // been stepped.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);

    const StoredTimeText english(kEnglish);
    for (const StoredTimeText *times : {static_cast<const StoredTimeText *>(nullptr), &english}) {
        SCOPED_TRACE(times ? "English times" : "times as stored");
        // Empty columns yield just the three header lines. The rows are then put together by hand
        // from the table, so they do not depend on the writer being tested.
        QByteArray expected = build([&](CsvWriter &w) { ItemCsv::writeRecording(w, recording, ReadingColumns(), times); });
        int k = 0;
        for (const Case &c : cases) {
            // A text with an explicit size has a zero inside, so its field cannot be measured by
            // the terminator. The text's own size is used, which holds as long as the field needs
            // no quotes: "nul", the zero and "inside" make 10 bytes in both.
            const QByteArray field = c.text.size < 0 ? QByteArray(c.field) : QByteArray(c.field, c.text.size);
            const QByteArray storedTime = c.time.bytes ? QByteArray(c.time.bytes) : QByteArray("(null)");
            // A comma is the one reason for quotes looked for here, as in "bad, time". A new case
            // whose time holds a quote or a line break would need more.
            const QByteArray time =
                times ? QByteArray(c.english) : (storedTime.contains(',') ? '"' + storedTime + '"' : storedTime);
            expected += QByteArray::number(++k) + ',' + field + ',' + field + ',' + field + ',' + time + '\n';
        }
        // Line by line, so a difference names its case.
        const auto lines = [](const QByteArray &csv) {
            // Fields with line feeds are split over several entries, in the same way on both
            // sides, so equal lists still mean equal bytes. toStdString keeps a zero byte inside a
            // text.
            std::vector<std::string> out;
            for (const QByteArray &line : csv.split('\n'))
                out.push_back(line.toStdString());
            return out;
        };
        const QByteArray streamed =
            build([&](CsvWriter &w) { EXPECT_TRUE(ItemCsv::writeStoredRecording(StoreTest::store(), w, recording, times)); });
        EXPECT_EQ(lines(streamed), lines(expected));
        // All three routes must give the rows in the order of insertion, since the expected row
        // numbers follow the table of cases.
        const ReadingColumns columns = StoreTest::store().readingColumnsByRecordId(recording.historyRecordID);
        EXPECT_EQ(lines(build([&](CsvWriter &w) { ItemCsv::writeRecording(w, recording, columns, times); })),
                  lines(expected));
        // Here the texts have become QStrings, so the 0xFF byte is already a replacement
        // character, EF BF BD in UTF-8; the other two routes must write the same.
        const auto models = StoreTest::store().getHistoryDetailByRecordId(recording.historyRecordID);
        EXPECT_EQ(lines(build([&](CsvWriter &w) { ItemCsv::writeRecording(w, recording, models, times); })),
                  lines(expected));
    }
}
