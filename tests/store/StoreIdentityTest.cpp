// A stored recording is known by its outbox key, never by a row id SQLite hands out again:
// whatever the user saved, deleted, renamed or added, a quit and the next start (its check
// passing, pending or finding damage) leave the store as the user last saw it.
#include "StoreTestAccess.h"
#include "StoreFilesSupport.h"
#include "StoreTestSupport.h"

#include "FaultyVfs.h"
#include "LogCapture.h"
#include "StoreFileRows.h"
#include "OutboxKeyDAO.h"
#include "OutboxReader.h"
#include "OutboxWriter.h"
#include "RecordStoreCheck.h"
#include "RecordingOutbox.h"
#include "RecordingSave.h"
#include "StoreService.h"
#include "StoreTables.h"
#include "StoreUpkeep.h"
#include "AppPaths.h"
#include "Alert.h"
#include "CloudCopyVerdict.h"
#include "PlacedBackupNote.h"
#include "SettingManager.h"
#include "UbiquityContainer.h"
#include "iCloudManager.h"
#include "iCloudSynchronizer.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <sqlite3.h>

#include <algorithm>

#include <map>
#include <set>
#include <optional>
#include <random>

// Names as text in a failure's message.
static void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

using Answer = StoreService::SaveAnswer;
constexpr int Timeout = 60000;

StoreService &service()
{
    return StoreService::instance();
}

// What the user sees of a recording in History.
struct Shown
{
    int readings = 0;
    QString firstName; // the first reading's name (renamed or not)
    bool inOrder = true; // its readings come in the order they were taken
    bool operator==(const Shown &) const = default;
};
void PrintTo(const Shown &shown, std::ostream *os)
{
    *os << shown.readings << " readings, first " << shown.firstName.toStdString()
        << (shown.inOrder ? "" : ", out of order");
}
// By name; a recording History lists twice shows as a second entry of its own.
using View = std::map<QString, Shown>;

// What the user last saw: History and the alarm presets.
struct Seen
{
    View history;
    QStringList presets;
};

RecordingSave recording(const QString &name, int readings)
{
    return StoreTest::recordingSave(name, readings);
}

void save(const RecordingSave &r)
{
    QObject asker;
    std::optional<Answer> answer;
    service().saveRecording(r, &asker, [&answer](Answer a) { answer = a; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, Timeout));
    ASSERT_EQ(*answer, Answer::Stored);
}

// A write as a screen asks it, waited for.
void write(const std::function<void(ZOVADBManager &)> &work)
{
    QObject asker;
    bool done = false;
    service().write(&asker, work, [&done] { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, Timeout));
}

int32_t idOf(ZOVADBManager &db, const QString &name)
{
    for (const ZOVAHistoryModel &m : db.getAllHistory())
        if (m.recordName == name)
            return m.historyRecordID;
    return -1;
}

// One recording as a screen shows it, under its name (again where the name is taken).
void show(View &view, QString name, const std::vector<ZOVAHistoryDetailModel> &details)
{
    while (view.count(name))
        name += QStringLiteral(" (again)");
    Shown &shown = view[name];
    shown.readings = int(details.size());
    shown.firstName = details.empty() ? QString() : details.front().valueName.value_or(QString());
    shown.inOrder = std::is_sorted(details.begin(), details.end(),
                                   [](const auto &x, const auto &y) { return x.recordNumble <= y.recordNumble; });
}

// History as a reader shows it, with each recording's readings.
View history()
{
    View view;
    EXPECT_TRUE(service().readAndWait([&view](ZOVADBManager &db) {
        for (const ZOVAHistoryModel &m : db.getAllHistory()) {
            const auto details = db.getHistoryDetailByRecordId(m.historyRecordID);
            show(view, m.recordName.value_or(QString()), details);
            EXPECT_EQ(m.historyRecordCount, QString::number(details.size())) << m.recordName->toStdString();
        }
    }));
    return view;
}

QStringList presets()
{
    QStringList names;
    EXPECT_TRUE(service().readAndWait([&names](ZOVADBManager &db) {
        for (const ZOVAToolModel &t : db.getAllTools())
            names << t.alarmName.value_or(QString());
    }));
    names.sort();
    return names;
}

int keyRows()
{
    int rows = -1;
    service().readAndWait([&rows](ZOVADBManager &db) {
        rows = db.database()->intForQuery(QStringLiteral("select count(*) from tb_Outbox_stored"));
    });
    return rows;
}

enum class Check { Passes, StaysPending, FindsDamage };

// A start as the app makes it: the check pending, the outbox's recordings stored, then the
// check's verdict.
void start(Check check)
{
    service().awaitCheck();
    service().restoreKeptSaves();
    service().waitForPendingWork();
    if (check == Check::Passes) {
        service().storeChecked(true);
    } else if (check == Check::FindsDamage) {
        const QString path = DB::databaseFilePath();
        const QDateTime now = QDateTime::currentDateTime();
        int moved = 0;
        const RecordStoreCheck::Result renewed =
            service().renewDamaged(path, now, RecordStoreCheck::Problem::Malformed, &moved, service().renewals());
        ASSERT_EQ(renewed.outcome, RecordStoreCheck::Outcome::Renewed);
    }
    service().waitForPendingWork();
}

// Whole, or (the check pending) told that the log beside the file belongs to it, or, on a
// machine too busy for the quit's own budget, told that its closing goes on at the next start;
// nothing the user asked is left undone (each step waited for its writes).
void quit()
{
    QString problem;
    const bool whole = service().shutdown(&problem);
    EXPECT_TRUE(whole || problem == QString::fromLatin1(StoreService::CheckPendingReason)
                || problem == QLatin1String("work on the record store did not end in time"))
        << problem.toStdString();
}

// A fresh store with one older recording, the check pending as at every start after a run
// that wrote anything.
void freshStart(Seen &seen)
{
    StoreFiles::removeStoreFiles();
    ASSERT_TRUE(StoreTestAccess::writer().createAllTableNeeded());
    ASSERT_NO_FATAL_FAILURE(save(recording(QStringLiteral("old"), 30)));
    seen.history[QStringLiteral("old")] = {30, QStringLiteral("old_1")};
    service().storeChecked(true);
    service().waitForPendingWork();
    quit();
    service().awaitCheck();
}

// The same, with no note of an earlier case's backup left to steer this one's.
void freshStartWithoutBackupNotes(Seen &seen)
{
    ASSERT_NO_FATAL_FAILURE(freshStart(seen));
    for (const QString &note : {CloudCopyVerdict::path(), PlacedBackupNote::path(), iCloudManager::pendingBackupNotePath()})
        QFile::remove(note);
}

} // namespace

// The steps users met: a recording deleted while the check was pending came back after the
// next start, and one saved after it was gone with its file.
TEST(StoreIdentityTest, ADeleteThenSavesThenAQuitLeaveWhatTheUserSawWhateverTheCheckSays)
{
    for (const Check check : {Check::Passes, Check::StaysPending, Check::FindsDamage}) {
        SCOPED_TRACE(int(check));
        Seen seen;
        ASSERT_NO_FATAL_FAILURE(freshStart(seen));
        ASSERT_NO_FATAL_FAILURE(save(recording(QStringLiteral("A"), 10)));
        ASSERT_NO_FATAL_FAILURE(write([](ZOVADBManager &db) { EXPECT_TRUE(db.delHistoryByHistoryRecordID(idOf(db, "A"))); }));
        ASSERT_NO_FATAL_FAILURE(save(recording(QStringLiteral("B"), 20)));
        ASSERT_NO_FATAL_FAILURE(save(recording(QStringLiteral("C"), 5)));
        // A rename after the save survives the replay.
        ASSERT_NO_FATAL_FAILURE(write([](ZOVADBManager &db) {
            const auto details = db.getHistoryDetailByRecordId(idOf(db, "B"));
            ASSERT_FALSE(details.empty());
            EXPECT_TRUE(db.modifyHistoryDetailValueNameByHistoryDetailID(details.front().historyDetailRecordID,
                                                                         QStringLiteral("inlet")));
        }));
        seen.history[QStringLiteral("B")] = {20, QStringLiteral("inlet")};
        seen.history[QStringLiteral("C")] = {5, QStringLiteral("C_1")};
        EXPECT_EQ(history(), seen.history);
        quit();

        ASSERT_NO_FATAL_FAILURE(start(check));
        EXPECT_EQ(history(), seen.history);
        // The key table keeps no row of a recording that is gone.
        EXPECT_EQ(keyRows(), int(seen.history.size()));
        if (check != Check::StaysPending) {
            EXPECT_EQ(StoreFiles::outboxFiles(), 0);
        }
        quit();
    }
}

// A project record, or a project with its records, deleted while the check is pending stays
// deleted, and a record made later under the same id keeps only its own readings.
TEST(StoreIdentityTest, ProjectRecordsDeletedStayDeletedAndALaterRecordKeepsItsOwnReadings)
{
    struct Case
    {
        const char *name;
        bool wholeProject;
    };
    for (const Case c : {Case{"record", false}, Case{"project", true}}) {
        SCOPED_TRACE(c.name);
        Seen seen;
        ASSERT_NO_FATAL_FAILURE(freshStart(seen));
        int32_t projectID = -1, recordID = -1;
        ZOVAEngineerRecordModel record;
        ASSERT_NO_FATAL_FAILURE(write([&](ZOVADBManager &db) {
            ZOVAEngineerModel project;
            project.engineerName = QStringLiteral("Pump A");
            projectID = db.addEngineerWithModel(project);
            record.engineerID = projectID;
            record.engineerRecordName = QStringLiteral("Kill1");
            recordID = db.addEngineerRecordWithModel(record);
        }));
        RecordingSave intoRecord;
        intoRecord.project = true;
        intoRecord.engineerID = projectID;
        intoRecord.engineerRecordID = recordID;
        intoRecord.readings = StoreTest::readings(7, QStringLiteral("p"));
        ASSERT_NO_FATAL_FAILURE(save(intoRecord));
        ASSERT_NO_FATAL_FAILURE(write([&](ZOVADBManager &db) {
            if (c.wholeProject)
                EXPECT_TRUE(db.delEngineerWithEngineerID(projectID));
            else
                EXPECT_TRUE(db.delEngineerRecordWithReadings(projectID, recordID));
            // A new record takes the id the deleted one had.
            ZOVAEngineerModel project;
            project.engineerName = QStringLiteral("Pump B");
            record.engineerID = c.wholeProject ? db.addEngineerWithModel(project) : projectID;
            record.engineerRecordName = QStringLiteral("Later");
            EXPECT_EQ(db.addEngineerRecordWithModel(record), recordID);
            projectID = record.engineerID;
        }));
        quit();
        ASSERT_NO_FATAL_FAILURE(start(Check::Passes));
        service().readAndWait([&](ZOVADBManager &db) {
            EXPECT_TRUE(db.getHistoryDetailByEngineerID(projectID, recordID).empty());
        });
        EXPECT_EQ(history(), seen.history);
        EXPECT_EQ(keyRows(), 1); // "old" alone
        quit();
    }
}

namespace {

// Recordings of project records as the Projects screen shows them, by record name.
View projectRecords()
{
    View view;
    EXPECT_TRUE(service().readAndWait([&view](ZOVADBManager &db) {
        for (const ZOVAEngineerModel &project : db.getAllEngineers())
            for (const ZOVAEngineerRecordModel &record : db.getEngineerRecordsByEngineerID(project.engineerID)) {
                const auto details = db.getHistoryDetailByEngineerID(record.engineerID, record.engineerRecordID);
                show(view, record.engineerRecordName.value_or(QString()), details);
            }
    }));
    return view;
}

// Another run of the app killed while it stores: what it said it stored is there, whole.
// Answers the names it stored, the one it may have stored as it was killed included where
// the store has it.
QStringList killedRun(const QString &prefix, int wanted, bool noSharedMemory)
{
    QProcess child;
    if (noSharedMemory) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ZOVA_NO_SHARED_MEMORY"), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
    }
    child.start(QStringLiteral(ZOVA_STORE_CRASH_CHILD), {QStringLiteral("200"), prefix});
    EXPECT_TRUE(child.waitForStarted(60000));
    QByteArray out;
    while (out.count("stored") < wanted && child.state() == QProcess::Running) {
        if (!child.waitForReadyRead(30000))
            break;
        out += child.readAllStandardOutput();
    }
    child.kill(); // SIGKILL, mid-transaction as likely as not
    EXPECT_TRUE(child.waitForFinished(60000));
    out += child.readAllStandardOutput();
    QStringList names;
    for (int n = 0; n < int(out.count("stored")); ++n)
        names << prefix + QString::number(n);
    return names;
}

} // namespace

namespace {

// What a page of the store file holds, read as another program would before the disk damages it.
struct PageRows
{
    QByteArray tree;            // the table or index it belongs to
    bool tableLeaf = false;     // a leaf of a table: its rows go with it
    std::vector<qint64> rowids; // those rows
};

qint64 varint(const QByteArray &bytes, int &at)
{
    qint64 value = 0;
    for (int i = 0; i < 9 && at < bytes.size(); ++i) {
        const auto byte = uchar(bytes[at++]);
        if (i == 8)
            return (value << 8) | byte;
        value = (value << 7) | (byte & 0x7f);
        if (!(byte & 0x80))
            break;
    }
    return value;
}

int pageSizeOf(const QString &path)
{
    QFile file(path);
    const QByteArray head = file.open(QIODevice::ReadOnly) ? file.read(18) : QByteArray();
    if (head.size() < 18)
        return 4096;
    const int size = (uchar(head[16]) << 8) | uchar(head[17]);
    return size == 1 ? 65536 : size;
}

std::vector<qint64> pagesOf(const QString &path, const char *sql)
{
    std::vector<qint64> pages;
    sqlite3 *db = nullptr;
    sqlite3_stmt *query = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, sql, -1, &query, nullptr) == SQLITE_OK)
        while (sqlite3_step(query) == SQLITE_ROW)
            pages.push_back(sqlite3_column_int64(query, 0));
    sqlite3_finalize(query);
    sqlite3_close(db);
    return pages;
}

PageRows rowsOnPage(const QString &path, qint64 page)
{
    PageRows rows;
    sqlite3 *db = nullptr;
    sqlite3_stmt *query = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, "SELECT name FROM dbstat WHERE pageno = ?", -1, &query, nullptr) == SQLITE_OK) {
        sqlite3_bind_int64(query, 1, page);
        if (sqlite3_step(query) == SQLITE_ROW)
            rows.tree = reinterpret_cast<const char *>(sqlite3_column_text(query, 0));
    }
    sqlite3_finalize(query);
    sqlite3_close(db);
    const int size = pageSizeOf(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek((page - 1) * size))
        return rows;
    const QByteArray bytes = file.read(size);
    const int head = page == 1 ? 100 : 0;
    if (bytes.size() < head + 8 || uchar(bytes[head]) != 0x0d)
        return rows;
    rows.tableLeaf = true;
    const int cells = (uchar(bytes[head + 3]) << 8) | uchar(bytes[head + 4]);
    for (int c = 0; c < cells && head + 9 + 2 * c < bytes.size(); ++c) {
        int at = (uchar(bytes[head + 8 + 2 * c]) << 8) | uchar(bytes[head + 9 + 2 * c]);
        varint(bytes, at); // the row's size
        rows.rowids.push_back(varint(bytes, at));
    }
    return rows;
}

// A page the disk damages, of each kind a store has: the first page (after its 100-byte header,
// or whole), a table's root, an inner page of the readings, a leaf of a table, an index's page.
struct Target
{
    std::string what;
    qint64 page = 1;
    bool keepHeader = false;
};

Target pickTarget(const QString &path, const std::function<int(int)> &pick)
{
    const char *const tables[] = {"tb_History_detail", "tb_History", StoreTables::OutboxKeys, "tb_Alarm_record"};
    const char *table = tables[pick(4)];
    const Target root{std::string("the root of ") + table, StoreFiles::rootPageOf(path, table)};
    const auto any = [&pick](const std::vector<qint64> &pages) { return pages[size_t(pick(int(pages.size())))]; };
    switch (pick(6)) {
    case 0:
        return {"the first page after its header", 1, true};
    case 1:
        return {"the whole first page", 1, false};
    case 2:
        return root;
    case 3: {
        const auto inner =
            pagesOf(path, "SELECT pageno FROM dbstat WHERE name = 'tb_History_detail' AND pagetype = 'internal'");
        return inner.empty() ? root : Target{"an inner page of the readings", any(inner)};
    }
    case 4: {
        const auto leaves = leafPagesOf(path, table);
        return leaves.empty() ? root : Target{std::string("a leaf of ") + table, any(leaves)};
    }
    default: {
        const auto pages = pagesOf(path, "SELECT pageno FROM dbstat WHERE name IN (SELECT name FROM sqlite_master "
                                         "WHERE type = 'index')");
        return pages.empty() ? root : Target{"a page of an index", any(pages)};
    }
    }
}

void damage(const QString &path, const Target &target)
{
    const int size = pageSizeOf(path);
    const int from = target.keepHeader ? 100 : 0;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek((target.page - 1) * size + from));
    ASSERT_EQ(file.write(QByteArray(size - from, char(0x5a))), size - from);
}

// A recording or project record as stored: its id, name and readings (row id, name) in order.
struct Stored
{
    qint32 id = -1;
    QString name;
    std::vector<std::pair<qint64, QString>> readings;
};
struct Contents
{
    std::vector<Stored> recordings;
    std::vector<Stored> records;
    std::vector<std::pair<qint64, QString>> presets;
};

Stored stored(qint32 id, const QString &name, const std::vector<ZOVAHistoryDetailModel> &details)
{
    Stored s{id, name, {}};
    for (const ZOVAHistoryDetailModel &d : details)
        s.readings.emplace_back(d.historyDetailRecordID, d.valueName.value_or(QString()));
    return s;
}

Contents contents()
{
    Contents c;
    EXPECT_TRUE(service().readAndWait([&c](ZOVADBManager &db) {
        for (const ZOVAHistoryModel &m : db.getAllHistory())
            c.recordings.push_back(stored(m.historyRecordID, m.recordName.value_or(QString()),
                                          db.getHistoryDetailByRecordId(m.historyRecordID)));
        for (const ZOVAEngineerModel &project : db.getAllEngineers())
            for (const ZOVAEngineerRecordModel &record : db.getEngineerRecordsByEngineerID(project.engineerID))
                c.records.push_back(stored(record.engineerRecordID, record.engineerRecordName.value_or(QString()),
                                           db.getHistoryDetailByEngineerID(record.engineerID, record.engineerRecordID)));
        for (const ZOVAToolModel &t : db.getAllTools())
            c.presets.emplace_back(t.alarmID, t.alarmName.value_or(QString()));
    }));
    return c;
}

// The recordings the outbox still keeps a file of: a renewal writes them again whole.
struct KeptFiles
{
    QSet<QString> recordings;
    QSet<qint32> records;
};

KeptFiles keptFiles()
{
    KeptFiles kept;
    for (const QString &file : RecordingOutbox::files()) {
        const auto reader = OutboxReader::open(file);
        if (!reader)
            continue;
        if (reader->header().project)
            kept.records.insert(reader->header().engineerRecordID);
        else
            kept.recordings.insert(reader->header().header.recordName.value_or(QString()));
    }
    return kept;
}

// What the user is to see after the renewal: every row on an intact page; a recording whose
// file the outbox kept, whole; a recording whose header was on the page, under the salvage's
// "Recovered" name.
struct Expected
{
    Seen seen;
    View projects;
    qint64 readingsLost = 0;
    qint64 rowsLost = 0; // of readings, headers and presets
};

Expected afterDamage(const Contents &before, const PageRows &page, const KeptFiles &kept, const Seen &seen,
                     const View &projects)
{
    const std::set<qint64> gone(page.rowids.begin(), page.rowids.end());
    const auto lost = [&](const char *table, qint64 rowid) {
        return page.tableLeaf && page.tree == table && gone.count(rowid) > 0;
    };
    Expected e;
    const auto left = [&](const Stored &s) {
        Shown shown;
        for (const auto &[rowid, name] : s.readings) {
            if (lost("tb_History_detail", rowid)) {
                ++e.readingsLost;
                ++e.rowsLost;
                continue;
            }
            if (shown.readings++ == 0)
                shown.firstName = name;
        }
        return shown;
    };
    for (const Stored &r : before.recordings) {
        const Shown shown = left(r);
        e.rowsLost += lost("tb_History", r.id) ? 1 : 0;
        if (kept.recordings.contains(r.name) && seen.history.count(r.name))
            e.seen.history[r.name] = seen.history.at(r.name);
        else if (!lost("tb_History", r.id))
            e.seen.history[r.name] = shown;
        else if (shown.readings > 0) // nothing is left to tell of a header without readings
            e.seen.history[QStringLiteral("Recovered %1").arg(r.id)] = shown;
    }
    for (const Stored &r : before.records) {
        const Shown shown = left(r);
        e.projects[r.name] = kept.records.contains(r.id) && projects.count(r.name) ? projects.at(r.name) : shown;
    }
    for (const auto &[id, name] : before.presets) {
        if (!lost("tb_Alarm_record", id))
            e.seen.presets << name;
        else
            ++e.rowsLost;
    }
    e.seen.presets.sort();
    return e;
}

// History and the presets a cloud backup holds, read as another computer would.
Seen backupIn(const QString &path)
{
    Seen seen;
    sqlite3 *db = nullptr;
    sqlite3_stmt *headers = nullptr, *readings = nullptr, *tools = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK
        || sqlite3_prepare_v2(db, "SELECT historyRecordID, recordName FROM tb_History", -1, &headers, nullptr) != SQLITE_OK
        || sqlite3_prepare_v2(db, "SELECT valueName FROM tb_History_detail WHERE historyRecordID = ? ORDER BY "
                                  "historyDetailRecordID", -1, &readings, nullptr) != SQLITE_OK
        || sqlite3_prepare_v2(db, "SELECT alarmName FROM tb_Alarm_record", -1, &tools, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "the backup " << path.toStdString() << " does not read: " << sqlite3_errmsg(db);
    } else {
        while (sqlite3_step(headers) == SQLITE_ROW) {
            QString name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(headers, 1)));
            while (seen.history.count(name))
                name += QStringLiteral(" (again)");
            Shown &shown = seen.history[name];
            sqlite3_bind_int64(readings, 1, sqlite3_column_int64(headers, 0));
            while (sqlite3_step(readings) == SQLITE_ROW)
                if (shown.readings++ == 0)
                    shown.firstName = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(readings, 0)));
            sqlite3_reset(readings);
        }
        while (sqlite3_step(tools) == SQLITE_ROW)
            seen.presets << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(tools, 0)));
        seen.presets.sort();
    }
    sqlite3_finalize(headers);
    sqlite3_finalize(readings);
    sqlite3_finalize(tools);
    sqlite3_close(db);
    return seen;
}

// The project records a cloud backup holds, as the Projects screen would show them.
View projectsIn(const QString &path)
{
    View view;
    sqlite3 *db = nullptr;
    sqlite3_stmt *records = nullptr, *readings = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK
        || sqlite3_prepare_v2(db, "SELECT r.engineerID, r.engineerRecordID, r.engineerRecordName FROM tb_Engineer_record r "
                                  "JOIN tb_Engineer e ON e.engineerID = r.engineerID", -1, &records, nullptr) != SQLITE_OK
        || sqlite3_prepare_v2(db, "SELECT valueName FROM tb_History_detail WHERE engineerID = ? AND engineerRecordID = ? "
                                  "ORDER BY historyDetailRecordID", -1, &readings, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "the backup " << path.toStdString() << " does not read: " << sqlite3_errmsg(db);
    } else {
        while (sqlite3_step(records) == SQLITE_ROW) {
            QString name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(records, 2)));
            while (view.count(name))
                name += QStringLiteral(" (again)");
            Shown &shown = view[name];
            sqlite3_bind_int64(readings, 1, sqlite3_column_int64(records, 0));
            sqlite3_bind_int64(readings, 2, sqlite3_column_int64(records, 1));
            while (sqlite3_step(readings) == SQLITE_ROW)
                if (shown.readings++ == 0)
                    shown.firstName = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(readings, 0)));
            sqlite3_reset(readings);
        }
    }
    sqlite3_finalize(records);
    sqlite3_finalize(readings);
    sqlite3_close(db);
    return view;
}

bool operator==(const Seen &a, const Seen &b)
{
    return a.history == b.history && a.presets == b.presets;
}
void PrintTo(const Seen &seen, std::ostream *os)
{
    *os << ::testing::PrintToString(seen.history) << ", presets " << seen.presets.join(u',').toStdString();
}

// Lets the cloud copies and questions a step started end: each answer may start the next
// copy, so it waits until a dozen turns in a row start nothing (a busy machine's included),
// and a backup asked while the check was pending has been taken once the check passed.
void settle()
{
    QDeadlineTimer limit(60000);
    for (int quiet = 0; quiet < 12 && !limit.hasExpired();) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QTest::qWait(10);
        const bool waiting = !service().checkPending() && iCloudManager::backupsAwaitingCheck() > 0;
        quiet = QThreadPool::globalInstance()->activeThreadCount() == 0 && !waiting ? quiet + 1 : 0;
    }
}

// The cloud folder of a sequence and the person's answers to its questions: "no" unless the
// step says otherwise.
class CloudSide
{
public:
    CloudSide()
    {
        iCloudSynchronizer::synchronizer().setContainer(std::make_shared<UbiquityContainer>(m_folder.path()));
        Alert::setAnswerer([this](const Alert::Request &r) -> std::optional<int> {
            asked << r.tag;
            return answers.value(r.tag, 0);
        });
    }
    ~CloudSide()
    {
        QThreadPool::globalInstance()->waitForDone();
        Alert::setAnswerer({});
        iCloudSynchronizer::synchronizer().stopTransfers(false);
        SettingManager::setiCloud(false);
    }
    QString file() const { return m_folder.filePath(QStringLiteral("sample.sqlite")); }
    bool holdsBackup() const { return QFileInfo::exists(file()); }
    QHash<int, int> answers;
    QList<int> asked;

private:
    QTemporaryDir m_folder;
};

// A start as the app makes it, the upkeep's open before the window and its steps after it, to
// their end. Answers the renewal's verdict where the open, the check or a save found damage.
std::optional<RecordStoreCheck::Result> upkeepStart()
{
    StoreUpkeep &upkeep = service().upkeep();
    std::optional<RecordStoreCheck::Result> renewed;
    bool ended = false;
    QObject guard;
    QObject::connect(&upkeep, &StoreUpkeep::checkFinished, &guard, [&renewed](const RecordStoreCheck::Result &r) {
        if (r.outcome == RecordStoreCheck::Outcome::Renewed)
            renewed = r;
    });
    // A kept recording stored at the start may meet the damage first.
    QObject::connect(&service(), &StoreService::storeRenewed, &guard,
                     [&renewed](const RecordStoreCheck::Result &r) { renewed = r; });
    QObject::connect(&upkeep, &StoreUpkeep::finished, &guard, [&ended] { ended = true; });
    const RecordStoreCheck::Result opened = upkeep.open(DB::databaseFilePath());
    if (opened.outcome == RecordStoreCheck::Outcome::Renewed)
        renewed = opened;
    EXPECT_NE(opened.outcome, RecordStoreCheck::Outcome::NotKept);
    // The tables, asked of the writer as the window is made.
    service().write<bool>(&guard, [](ZOVADBManager &db) { return db.createAllTableNeeded(ZOVADBManager::Indexes::TablesOnly); },
                          [](bool made) { EXPECT_TRUE(made); });
    upkeep.start();
    EXPECT_TRUE(QTest::qWaitFor([&ended] { return ended; }, Timeout));
    service().waitForPendingWork();
    return renewed;
}

// The file alone, as another program or the disk finds it after a quit: the log written in.
void checkpoint(const QString &path)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// The seeds of one group of random sequences: ten on each journal by default, in two groups so
// that each stays well inside CI's time for a test; ZOVA_IDENTITY_SEEDS=N runs N on each, and
// ZOVA_IDENTITY_SEED=N that one seed alone (in the first group).
std::vector<unsigned> seedsOfGroup(int group)
{
    const int wanted = std::max(10, qEnvironmentVariableIntValue("ZOVA_IDENTITY_SEEDS"));
    const int perGroup = (wanted + 1) / 2;
    std::vector<unsigned> seeds;
    for (int s = group * perGroup + 1; s <= std::min(wanted, (group + 1) * perGroup); ++s)
        seeds.push_back(unsigned(s));
    if (const int one = qEnvironmentVariableIntValue("ZOVA_IDENTITY_SEED"); one > 0)
        return group == 0 ? std::vector<unsigned>{unsigned(one)} : std::vector<unsigned>{};
    return seeds;
}

struct Sequences
{
    bool rollback;
    int group;
};
// Named by its journal and group (the test's name in ctest holds it).
void PrintTo(const Sequences &s, std::ostream *os)
{
    *os << (s.rollback ? "rollback journal" : "write-ahead log") << ", group " << s.group + 1;
}

class RandomSequences : public ::testing::TestWithParam<Sequences>
{
};

} // namespace

// Any order of saves, deletes, renames, presets, project records, quits, starts, kills of a
// run mid-save, damage to any kind of page of the store, cloud backups and restores into a
// fresh home leaves the store, after the next start, as the user last saw it: each recording
// once, with its count and its readings in order. Damage is found as the app finds it, by the
// upkeep's open, its whole-file check or a save, and takes only the rows on the damaged page,
// which the renewal counts; a recording whose outbox file was still kept is there whole,
// nothing deleted comes back. The cloud backup is only ever what the user last saw at some
// backup; after a renewal that lost rows it stays as it was until the person restores it or
// says yes to replacing it.
TEST_P(RandomSequences, LeaveTheStoreAsTheUserLastSawIt)
{
    const bool rollback = GetParam().rollback;
    const QByteArray ownHome = qgetenv("ZOVA_HOME");
    for (const unsigned seed : seedsOfGroup(GetParam().group)) {
        SCOPED_TRACE(std::string(rollback ? "rollback journal" : "write-ahead log") + ", seed " + std::to_string(seed));
        service().shutdown();
        std::optional<FaultyVfs> vfs;
        if (rollback) {
            vfs.emplace();
            vfs->set(FaultyVfs::Fault::NoSharedMemory);
        }
        std::mt19937 random(seed);
        auto pick = [&random](int n) { return int(random() % unsigned(n)); };
        Seen seen;
        View projects;
        ASSERT_NO_FATAL_FAILURE(freshStart(seen));
        // The cloud side: the switch, the last backup and what it held, and whether a renewal
        // that lost rows holds it until the person chose.
        for (const QString &note : {CloudCopyVerdict::path(), PlacedBackupNote::path(), iCloudManager::pendingBackupNotePath()})
            QFile::remove(note);
        std::vector<std::unique_ptr<QTemporaryDir>> homes;
        CloudSide cloud;
        const auto homeBack = qScopeGuard([&ownHome] {
            StoreService::instance().shutdown();
            qputenv("ZOVA_HOME", ownHome);
        });
        bool cloudOn = false;
        std::optional<Seen> backedUp;
        View backedUpProjects;
        bool held = false;
        // After a start's cloud step: the backup is the one before, or, unless a renewal holds
        // it, what the user sees now.
        const auto cloudAfterStart = [&] {
            if (!cloudOn)
                return;
            settle();
            if (!cloud.holdsBackup()) {
                EXPECT_FALSE(backedUp.has_value());
                return;
            }
            const Seen there = backupIn(cloud.file());
            if (held && backedUp) {
                EXPECT_EQ(there, *backedUp) << "a backup the renewal holds was replaced";
            } else if (there == seen && projectsIn(cloud.file()) == projects) {
                backedUp = seen;
                backedUpProjects = projects;
                held = false;
            } else {
                EXPECT_TRUE(backedUp && there == *backedUp && projectsIn(cloud.file()) == backedUpProjects)
                    << ::testing::PrintToString(there);
            }
        };
        // Recordings saved while the check was pending: their outbox files must still be kept.
        QSet<QString> kept;
        bool pending = true;
        int made = 0;
        for (int step = 0; step < 40; ++step) {
            std::vector<QString> names;
            for (const auto &[name, shown] : seen.history)
                if (name != QLatin1String("old") && !name.startsWith(QLatin1String("Recovered ")))
                    names.push_back(name);
            const int what = pick(14);
            SCOPED_TRACE("step " + std::to_string(step) + ", case " + std::to_string(what));
            // No copy runs behind the steps' backs: the cloud holds the backup last seen taken.
            EXPECT_EQ(cloud.holdsBackup(), backedUp.has_value());
            if (backedUp && cloud.holdsBackup()) {
                EXPECT_EQ(backupIn(cloud.file()), *backedUp);
                EXPECT_EQ(projectsIn(cloud.file()), backedUpProjects);
            }
            switch (what) {
            case 0:
            case 1:
            case 2: {
                const QString name = QStringLiteral("R%1").arg(++made);
                const int count = 1 + pick(25) + (pick(4) == 0 ? 400 : 0);
                ASSERT_NO_FATAL_FAILURE(save(recording(name, count)));
                seen.history[name] = {count, name + QStringLiteral("_1")};
                if (pending)
                    kept.insert(name);
                break;
            }
            case 3:
                if (!names.empty()) {
                    const QString name = names[size_t(pick(int(names.size())))];
                    ASSERT_NO_FATAL_FAILURE(write([name](ZOVADBManager &db) {
                        EXPECT_TRUE(db.delHistoryByHistoryRecordID(idOf(db, name)));
                    }));
                    seen.history.erase(name);
                    kept.remove(name);
                }
                break;
            case 4:
                if (!names.empty()) {
                    const QString name = names[size_t(pick(int(names.size())))];
                    if (seen.history[name].readings == 0)
                        break;
                    const QString renamed = QStringLiteral("n%1").arg(step);
                    ASSERT_NO_FATAL_FAILURE(write([name, renamed](ZOVADBManager &db) {
                        const auto details = db.getHistoryDetailByRecordId(idOf(db, name));
                        ASSERT_FALSE(details.empty());
                        EXPECT_TRUE(db.modifyHistoryDetailValueNameByHistoryDetailID(
                            details.front().historyDetailRecordID, renamed));
                    }));
                    seen.history[name].firstName = renamed;
                }
                break;
            case 5: {
                const QString name = QStringLiteral("P%1").arg(step);
                ASSERT_NO_FATAL_FAILURE(write([name](ZOVADBManager &db) {
                    ZOVAToolModel tool;
                    tool.alarmName = name;
                    tool.alarmType = QStringLiteral("DC V");
                    EXPECT_GT(db.addToolByToolModel(tool), 0);
                }));
                seen.presets << name;
                seen.presets.sort();
                break;
            }
            case 6: {
                // A project record filled by a recording.
                RecordingSave into;
                into.project = true;
                const QString name = QStringLiteral("rec%1").arg(step);
                ASSERT_NO_FATAL_FAILURE(write([&into, name](ZOVADBManager &db) {
                    ZOVAEngineerModel project;
                    project.engineerName = QStringLiteral("Pump %1").arg(name);
                    into.engineerID = db.addEngineerWithModel(project);
                    ZOVAEngineerRecordModel record;
                    record.engineerID = into.engineerID;
                    record.engineerRecordName = name;
                    into.engineerRecordID = db.addEngineerRecordWithModel(record);
                }));
                const int count = 1 + pick(30);
                into.readings = StoreTest::readings(count, name);
                ASSERT_NO_FATAL_FAILURE(save(into));
                projects[name] = {count, name + QStringLiteral("_1")};
                break;
            }
            case 7: {
                // Another run, killed while it stores.
                quit();
                const QString prefix = QStringLiteral("K%1_").arg(step);
                const QStringList stored = killedRun(prefix, 1 + pick(3), rollback);
                for (const QString &name : stored)
                    seen.history[name] = {200, QStringLiteral("crash_1")};
                ASSERT_NO_FATAL_FAILURE(start(Check::StaysPending));
                pending = true;
                // One stored as the kill came, before it could say so, is there whole.
                const QString next = prefix + QString::number(stored.size());
                const View view = history();
                if (view.count(next))
                    seen.history[next] = {200, QStringLiteral("crash_1")};
                break;
            }
            case 8: {
                // The disk damages a page of the file; the next start finds it.
                const Contents before = contents();
                quit();
                const QString path = DB::databaseFilePath();
                ASSERT_NO_FATAL_FAILURE(checkpoint(path));
                const Target target = pickTarget(path, pick);
                SCOPED_TRACE(target.what + ", step " + std::to_string(step));
                ASSERT_GE(target.page, 1);
                const PageRows rows = rowsOnPage(path, target.page);
                const KeptFiles files = keptFiles();
                // What was saved while the check was pending is still kept beside the store.
                for (const QString &name : std::as_const(kept))
                    EXPECT_TRUE(files.recordings.contains(name)) << name.toStdString();
                const Expected expected = afterDamage(before, rows, files, seen, projects);
                ASSERT_NO_FATAL_FAILURE(damage(path, target));
                if (cloudOn)
                    iCloudManager::shareManager()->forgetQuestions();
                held = held || (backedUp && expected.rowsLost > 0);
                const std::optional<RecordStoreCheck::Result> renewed = upkeepStart();
                ASSERT_TRUE(renewed.has_value());
                EXPECT_TRUE(renewed->salvaged);
                EXPECT_EQ(renewed->readingsLost, expected.readingsLost);
                const View view = history();
                for (const auto &[name, shown] : view)
                    EXPECT_TRUE(shown.inOrder) << name.toStdString();
                EXPECT_EQ(view, expected.seen.history);
                EXPECT_EQ(presets(), expected.seen.presets);
                EXPECT_EQ(projectRecords(), expected.projects);
                seen = expected.seen;
                projects = expected.projects;
                kept.clear();
                pending = false;
                cloudAfterStart();
                for (const QString &file : QDir(AppPaths::documents()).entryList({QStringLiteral("sample.sqlite.damaged-*")}))
                    QFile::remove(QDir(AppPaths::documents()).filePath(file));
                break;
            }
            case 9: {
                if (!cloudOn) {
                    SettingManager::setiCloud(true);
                    cloudOn = true;
                    break;
                }
                // A backup asked from a screen; where a renewal holds the backup there, the
                // person keeps it, replaces it, or restores it (with no recording waiting in
                // the outbox, which the restored store would not hold).
                iCloudManager &manager = *iCloudManager::shareManager();
                manager.forgetQuestions();
                // A copy waits for the store's check; a later start's takes it.
                const bool waits = service().checkPending();
                const int choice = pick(3) == 2 && RecordingOutbox::files().isEmpty() && !waits ? 2 : pick(2);
                SCOPED_TRACE("a backup, choice " + std::to_string(choice) + (held ? ", held" : ""));
                if (choice == 1 || !held)
                    cloud.answers = {{iCloudManager::RenewedReplaceTag, 1}, {iCloudManager::ReplaceTag, 1}};
                else if (choice == 2)
                    cloud.answers = {{iCloudManager::RenewedRestoreTag, 1}, {iCloudManager::ConfirmationTag, 1}};
                manager.syn2iCloud();
                settle();
                cloud.answers.clear();
                if (waits) {
                    EXPECT_EQ(cloud.holdsBackup(), backedUp.has_value());
                    if (backedUp) {
                        EXPECT_EQ(backupIn(cloud.file()), *backedUp);
                    }
                } else if (held && backedUp && choice == 0) {
                    EXPECT_EQ(backupIn(cloud.file()), *backedUp);
                } else if (held && backedUp && choice == 2) {
                    seen = *backedUp;
                    projects = backedUpProjects;
                    EXPECT_EQ(presets(), seen.presets);
                    EXPECT_EQ(projectRecords(), projects);
                    held = false;
                } else {
                    EXPECT_EQ(backupIn(cloud.file()), seen);
                    EXPECT_EQ(projectsIn(cloud.file()), projects);
                    backedUp = seen;
                    backedUpProjects = projects;
                    held = false;
                }
                break;
            }
            case 10: {
                if (!backedUp)
                    break;
                // Another computer: a fresh home turns the switch on; its start leaves the
                // backup there as it is, and the person restores it.
                // No copy of this home's may still run once the home is another.
                settle();
                quit();
                service().shutdown();
                // A quit of a store changed since its backup takes one when its time allows,
                // as a start does.
                cloudAfterStart();
                homes.push_back(std::make_unique<QTemporaryDir>());
                qputenv("ZOVA_HOME", homes.back()->path().toUtf8());
                SettingManager::setiCloud(true);
                cloudOn = true;
                iCloudManager::shareManager()->forgetQuestions();
                EXPECT_FALSE(upkeepStart().has_value());
                settle();
                EXPECT_EQ(backupIn(cloud.file()), *backedUp) << "a fresh home's start replaced the backup";
                cloud.answers = {{iCloudManager::RequestTag, 1}, {iCloudManager::ConfirmationTag, 1}};
                iCloudManager::shareManager()->startSynchronizeData();
                settle();
                cloud.answers.clear();
                EXPECT_EQ(iCloudSynchronizer::synchronizer().lastRestoreOutcome(),
                          iCloudSynchronizer::RestoreOutcome::Restored);
                seen = *backedUp;
                projects = backedUpProjects;
                EXPECT_EQ(presets(), seen.presets);
                EXPECT_EQ(projectRecords(), projects);
                held = false;
                kept.clear();
                pending = false;
                break;
            }
            default: {
                quit();
                const bool passes = pick(2) == 0;
                if (passes) {
                    if (cloudOn)
                        iCloudManager::shareManager()->forgetQuestions();
                    EXPECT_FALSE(upkeepStart().has_value());
                    cloudAfterStart();
                    kept.clear();
                } else {
                    ASSERT_NO_FATAL_FAILURE(start(Check::StaysPending));
                }
                pending = !passes;
                break;
            }
            }
            ASSERT_EQ(history(), seen.history) << "step " << step << " (" << what << ")";
        }
        quit();
        EXPECT_FALSE(upkeepStart().has_value());
        cloudAfterStart();
        EXPECT_EQ(history(), seen.history);
        EXPECT_EQ(projectRecords(), projects);
        EXPECT_EQ(presets(), seen.presets);
        quit();
        service().shutdown();
        QFile::remove(CloudCopyVerdict::path());
    }
}

INSTANTIATE_TEST_SUITE_P(StoreIdentityTest, RandomSequences,
                         ::testing::Values(Sequences{false, 0}, Sequences{false, 1}, Sequences{true, 0},
                                           Sequences{true, 1}),
                         [](const ::testing::TestParamInfo<Sequences> &info) {
                             return std::string(info.param.rollback ? "RollbackJournal" : "WriteAheadLog")
                                    + std::to_string(info.param.group + 1);
                         });

// A backup asked while the store's check is pending waits for the check, counted until it is
// taken; once the check passed it is taken from the store as it then is (a save made since
// included). The sequences above wait for it rather than for a while.
TEST(StoreIdentityTest, ABackupAskedWhileTheCheckIsPendingIsCountedUntilTakenOnceItPasses)
{
    Seen seen;
    ASSERT_NO_FATAL_FAILURE(freshStartWithoutBackupNotes(seen));
    CloudSide cloud;
    SettingManager::setiCloud(true);
    ASSERT_TRUE(service().checkPending());
    const int before = iCloudManager::backupsAwaitingCheck();
    EXPECT_FALSE(iCloudManager::shareManager()->syn2iCloud());
    settle();
    EXPECT_EQ(iCloudManager::backupsAwaitingCheck(), before + 1);
    EXPECT_FALSE(cloud.holdsBackup());
    ASSERT_NO_FATAL_FAILURE(save(recording(QStringLiteral("since"), 4)));
    seen.history[QStringLiteral("since")] = {4, QStringLiteral("since_1")};

    service().storeChecked(true);
    ASSERT_TRUE(QTest::qWaitFor([] { return iCloudManager::backupsAwaitingCheck() == 0; }, Timeout));
    settle();
    ASSERT_TRUE(cloud.holdsBackup());
    EXPECT_EQ(backupIn(cloud.file()), seen);
    EXPECT_FALSE(QFile::exists(iCloudManager::pendingBackupNotePath()));
    quit();
    for (const QString &note : {CloudCopyVerdict::path(), PlacedBackupNote::path()})
        QFile::remove(note);
}

// A restore replaces the store whole: a recording saved while the check was pending (its
// outbox file kept for the check) is gone with the store it was in, and stays gone at the
// next start, whether its check is pending or passes.
TEST(StoreIdentityTest, ARecordingARestoreReplacedStaysGoneAfterTheNextStart)
{
    Seen seen;
    ASSERT_NO_FATAL_FAILURE(freshStartWithoutBackupNotes(seen));
    CloudSide cloud;
    SettingManager::setiCloud(true);
    service().storeChecked(true);
    EXPECT_TRUE(iCloudManager::shareManager()->syn2iCloud());
    settle();
    ASSERT_EQ(backupIn(cloud.file()), seen);
    quit();

    service().awaitCheck();
    ASSERT_NO_FATAL_FAILURE(save(recording(QStringLiteral("replaced"), 5)));
    ASSERT_EQ(StoreFiles::outboxFiles(), 1);
    EXPECT_TRUE(iCloudManager::shareManager()->download());
    settle();
    EXPECT_EQ(history(), seen.history);
    EXPECT_EQ(StoreFiles::outboxFiles(), 0);
    quit();
    for (const Check check : {Check::StaysPending, Check::Passes}) {
        SCOPED_TRACE(int(check));
        ASSERT_NO_FATAL_FAILURE(start(check));
        EXPECT_EQ(history(), seen.history);
        quit();
    }
    for (const QString &note : {CloudCopyVerdict::path(), PlacedBackupNote::path()})
        QFile::remove(note);
}

// A renewal after a run whose saves waited for the check (their outbox files kept) writes a
// recording it lost any of again whole from its file: the key's page damaged, the headers'
// page, a page of readings. Each recording is there once, under its own name, with all its
// readings in the order taken; a reading renamed since its save keeps its name. On the
// write-ahead log and on the rollback journal of a home without shared memory maps.
TEST(StoreIdentityTest, AReplayAfterDamageWritesAgainWholeWhatWasLost)
{
    struct Case
    {
        const char *name;
        const char *table; // whose page the disk damages
        bool middle;       // a leaf amid the table's (else its root)
    };
    const Case cases[] = {
        {"the keys' page", "tb_Outbox_stored", false},
        {"the headers' page", "tb_History", false},
        {"a page amid B's readings", "tb_History_detail", true},
        {"the readings' root page", "tb_History_detail", false},
    };
    for (const bool rollback : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (rollback ? ", rollback journal" : ", write-ahead log"));
            std::optional<FaultyVfs> vfs;
            if (rollback) {
                service().shutdown();
                vfs.emplace();
                vfs->set(FaultyVfs::Fault::NoSharedMemory);
            }
            Seen seen;
            ASSERT_NO_FATAL_FAILURE(freshStart(seen));
            // The next run saves while its check is pending, then quits.
            service().awaitCheck();
            ASSERT_NO_FATAL_FAILURE(save(recording(QStringLiteral("A"), 1000)));
            ASSERT_NO_FATAL_FAILURE(save(recording(QStringLiteral("B"), 3000)));
            ASSERT_NO_FATAL_FAILURE(write([](ZOVADBManager &db) {
                const auto details = db.getHistoryDetailByRecordId(idOf(db, "B"));
                ASSERT_FALSE(details.empty());
                EXPECT_TRUE(db.modifyHistoryDetailValueNameByHistoryDetailID(details.front().historyDetailRecordID,
                                                                             QStringLiteral("inlet")));
            }));
            seen.history[QStringLiteral("A")] = {1000, QStringLiteral("A_1")};
            seen.history[QStringLiteral("B")] = {3000, QStringLiteral("inlet")};
            quit();
            ASSERT_EQ(StoreFiles::outboxFiles(), 2);
            // A later run's checkpoint puts the log into the file; then the disk damages a page.
            const QString path = DB::databaseFilePath();
            {
                sqlite3 *db = nullptr;
                ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
                sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
                sqlite3_close(db);
            }
            std::vector<qint64> pages = leafPagesOf(path, c.table);
            ASSERT_FALSE(pages.empty());
            const qint64 page = c.middle ? pages[pages.size() - pages.size() / 4] : StoreFiles::rootPageOf(path, c.table);
            ASSERT_NO_FATAL_FAILURE(StoreFiles::damagePage(path, page));

            ASSERT_NO_FATAL_FAILURE(start(Check::FindsDamage));
            const View view = history();
            if (QString(c.table) == QLatin1String("tb_History")) {
                // "old" has no file left: its readings stay under the salvage's "Recovered".
                ASSERT_EQ(view.size(), seen.history.size());
                EXPECT_EQ(view.at(QStringLiteral("A")), seen.history[QStringLiteral("A")]);
                EXPECT_EQ(view.at(QStringLiteral("B")), seen.history[QStringLiteral("B")]);
                const auto old = std::prev(view.end());
                EXPECT_TRUE(old->first.startsWith(QStringLiteral("Recovered "))) << old->first.toStdString();
                EXPECT_EQ(old->second.readings, 30);
            } else {
                EXPECT_EQ(view, seen.history);
            }
            EXPECT_EQ(keyRows(), int(seen.history.size()) - (QString(c.table) == QLatin1String("tb_Outbox_stored")));
            service().storeChecked(true);
            service().waitForPendingWork();
            EXPECT_EQ(StoreFiles::outboxFiles(), 0);
            quit();
            vfs.reset();
        }
    }
}

// A renewal an earlier run made (or the next start finished) tells the replay what it lost
// through its note: a kept file whose key and header the renewal lost finds its recording,
// gives it its own name back and is not stored twice.
TEST(StoreIdentityTest, AReplayInALaterRunKnowsWhatTheRenewalLostFromItsNote)
{
    Seen seen;
    ASSERT_NO_FATAL_FAILURE(freshStart(seen));
    const QString file = OutboxWriter::writeWhole(RecordingOutbox::folder(), recording(QStringLiteral("Q1"), 40));
    ASSERT_FALSE(file.isEmpty());
    int32_t id = -1;
    ASSERT_NO_FATAL_FAILURE(write([&](ZOVADBManager &db) {
        ASSERT_EQ(RecordingOutbox::store(db, file).outcome, RecordingOutbox::Outcome::Stored);
        id = idOf(db, "Q1");
        // As the renewal left it: the key's row and the header lost, the readings kept under
        // the salvage's own header.
        ASSERT_TRUE(db.database()->executeUpdate(QStringLiteral("DELETE FROM tb_Outbox_stored WHERE historyRecordID = ?"), {id}));
        ASSERT_TRUE(db.database()->executeUpdate(
            QStringLiteral("UPDATE tb_History SET recordName = 'Recovered ' || historyRecordID, recordDate = NULL WHERE "
                           "historyRecordID = ?"),
            {id}));
    }));
    StoreSalvage::Lost lost;
    lost.keys = true;
    lost.headers.insert(id);
    lost.keep();
    ASSERT_NO_FATAL_FAILURE(write([&](ZOVADBManager &db) {
        EXPECT_EQ(RecordingOutbox::store(db, file).outcome, RecordingOutbox::Outcome::AlreadyStored);
    }));
    seen.history[QStringLiteral("Q1")] = {40, QStringLiteral("Q1_1")};
    EXPECT_EQ(history(), seen.history);
    EXPECT_EQ(keyRows(), 2); // "old" kept its key; Q1 has its own back
    StoreSalvage::Lost::forget();
    QFile::remove(file);
    quit();
}

// Edits asked behind a long save before a quit are made; the save, cut short, goes in at the
// next start, once; the quit says the store was closed whole.
TEST(StoreIdentityTest, EditsAskedBeforeAQuitAreMadeAndTheLongSaveGoesInNextTime)
{
    Seen seen;
    ASSERT_NO_FATAL_FAILURE(freshStart(seen));
    service().storeChecked(true);
    ASSERT_NO_FATAL_FAILURE(save(recording(QStringLiteral("gone"), 3)));
    LogCapture log;
    QObject asker;
    service().saveRecording(recording(QStringLiteral("long"), 200000), &asker, {});
    service().write(&asker, [](ZOVADBManager &db) {
        ZOVAToolModel tool;
        tool.alarmName = QStringLiteral("limit");
        db.addToolByToolModel(tool);
    }, {});
    service().write(&asker, [](ZOVADBManager &db) { db.delHistoryByHistoryRecordID(idOf(db, "gone")); }, {});
    quit();
    EXPECT_FALSE(log.contains(QStringLiteral("cannot rollback")));

    ASSERT_NO_FATAL_FAILURE(start(Check::Passes));
    seen.history[QStringLiteral("long")] = {200000, QStringLiteral("long_1")};
    EXPECT_EQ(history(), seen.history);
    EXPECT_EQ(presets(), QStringList{QStringLiteral("limit")});
    quit();
}

// With another program holding the store and nothing of the user's waiting, the service's own
// writes (the start's, a held save's retry) hold no read: History answers at once.
TEST(StoreIdentityTest, AReadWaitsOnlyForTheUsersOwnWrites)
{
    StoreFiles::removeStoreFiles();
    ASSERT_TRUE(StoreTestAccess::writer().createAllTableNeeded());
    ASSERT_NO_FATAL_FAILURE(save(recording(QStringLiteral("old"), 3)));
    quit();
    // A recording kept from the last run waits in the outbox.
    ASSERT_FALSE(OutboxWriter::writeWhole(StoreService::keptSavesFolder(), recording(QStringLiteral("kept"), 4)).isEmpty());
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(DB::databaseFilePath()).constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    service().awaitCheck();
    service().restoreKeptSaves();
    QObject asker;
    std::optional<size_t> listed;
    QElapsedTimer waited;
    waited.start();
    service().read<size_t>(&asker, [](ZOVADBManager &db) { return db.getAllHistory().size(); },
                           [&listed](size_t n) { listed = n; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed.has_value(); }, Timeout));
    const qint64 answeredAfter = waited.elapsed();
    const int stillWaiting = StoreFiles::outboxFiles();
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(*listed, 1u);
    EXPECT_EQ(stillWaiting, 1);
    // Not the two seconds a read waits for a write the user asked.
    EXPECT_LT(answeredAfter, StoreService::ReadWaitsForWritesMs);
    service().storeChecked(true);
    service().waitForPendingWork();
    EXPECT_TRUE(QTest::qWaitFor([&] { return history().count(QStringLiteral("kept")) == 1; }, Timeout));
    quit();
}

// One list of the store's tables: a fresh store, and the schema the app makes, hold each.
TEST(StoreIdentityTest, TheStoresTablesAreOneList)
{
    StoreFiles::removeStoreFiles();
    ASSERT_TRUE(StoreTestAccess::writer().createAllTableNeeded());
    for (const QString &table : StoreTables::names()) {
        SCOPED_TRACE(table.toStdString());
        EXPECT_EQ(StoreTest::rowCount(table), 0);
    }
    EXPECT_TRUE(StoreTables::names().contains(QStringLiteral("tb_Outbox_stored")));
    quit();
}
