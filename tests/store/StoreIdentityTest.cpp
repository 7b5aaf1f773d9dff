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
#include "OutboxWriter.h"
#include "RecordStoreCheck.h"
#include "RecordingOutbox.h"
#include "RecordingSave.h"
#include "StoreService.h"
#include "StoreTables.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QFileInfo>
#include <QTest>

#include <sqlite3.h>

#include <algorithm>

#include <map>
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

// Whole, or (the check pending) told that the log beside the file belongs to it.
void quit()
{
    QString problem;
    const bool whole = service().shutdown(&problem);
    EXPECT_TRUE(whole || problem == QString::fromLatin1(StoreService::CheckPendingReason)) << problem.toStdString();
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

// The seeds of the random sequences: a few by default, 1..N with ZOVA_IDENTITY_SEEDS=N.
std::vector<unsigned> identitySeeds()
{
    const int wanted = qEnvironmentVariableIntValue("ZOVA_IDENTITY_SEEDS");
    std::vector<unsigned> seeds;
    for (int s = 1; s <= (wanted > 0 ? wanted : 4); ++s)
        seeds.push_back(unsigned(s));
    return seeds;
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
    EXPECT_TRUE(child.waitForStarted(10000));
    QByteArray out;
    while (out.count("stored") < wanted && child.state() == QProcess::Running) {
        if (!child.waitForReadyRead(30000))
            break;
        out += child.readAllStandardOutput();
    }
    child.kill(); // SIGKILL, mid-transaction as likely as not
    EXPECT_TRUE(child.waitForFinished(10000));
    out += child.readAllStandardOutput();
    QStringList names;
    for (int n = 0; n < int(out.count("stored")); ++n)
        names << prefix + QString::number(n);
    return names;
}

} // namespace

// Any order of saves, deletes, renames, presets, project records, quits, starts, kills of a
// run mid-save and damage to a page of the store leaves the store, after the next start, as
// the user last saw it: each recording once, with its count and its readings in order. Where
// a page was damaged, every recording whose outbox file was still kept is there whole, and
// nothing is there twice. On the write-ahead log and on the rollback journal.
TEST(StoreIdentityTest, RandomSequencesLeaveTheStoreAsTheUserLastSawIt)
{
    for (const bool rollback : {false, true}) {
        for (const unsigned seed : identitySeeds()) {
            SCOPED_TRACE(std::string(rollback ? "rollback journal" : "write-ahead log") + ", seed "
                         + std::to_string(seed));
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
            // Recordings saved while the check was pending: their outbox files are kept.
            QSet<QString> kept;
            bool pending = true;
            int made = 0;
            for (int step = 0; step < 40; ++step) {
                std::vector<QString> names;
                for (const auto &[name, shown] : seen.history)
                    if (name != QLatin1String("old") && shown.readings > 0)
                        names.push_back(name);
                const int what = pick(12);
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
                    // The disk damages a page; the next start's check finds it.
                    quit();
                    const QString path = DB::databaseFilePath();
                    const char *const tables[] = {"tb_History_detail", "tb_History", StoreTables::OutboxKeys};
                    const char *table = tables[pick(3)];
                    const std::vector<qint64> leaves = leafPagesOf(path, table);
                    const qint64 page = leaves.empty() || pick(2) == 0 ? StoreFiles::rootPageOf(path, table)
                                                                        : leaves[size_t(pick(int(leaves.size())))];
                    ASSERT_GT(page, 1);
                    ASSERT_NO_FATAL_FAILURE(StoreFiles::damagePage(path, page));
                    ASSERT_NO_FATAL_FAILURE(start(Check::FindsDamage));
                    const View view = history();
                    for (const auto &[name, shown] : view) {
                        EXPECT_FALSE(name.contains(QStringLiteral("(again)"))) << name.toStdString();
                        EXPECT_TRUE(shown.inOrder) << name.toStdString();
                    }
                    // A recording whose file was kept is there whole, its renames kept.
                    for (const QString &name : std::as_const(kept)) {
                        ASSERT_TRUE(view.count(name)) << name.toStdString() << " step " << step;
                        EXPECT_EQ(view.at(name).readings, seen.history[name].readings) << name.toStdString();
                    }
                    // From here the user sees what the renewal kept.
                    seen.history = view;
                    seen.presets = presets();
                    projects = projectRecords();
                    kept.clear();
                    pending = false;
                    break;
                }
                default: {
                    quit();
                    const bool passes = pick(2) == 0;
                    ASSERT_NO_FATAL_FAILURE(start(passes ? Check::Passes : Check::StaysPending));
                    if (passes)
                        kept.clear();
                    pending = !passes;
                    break;
                }
                }
                ASSERT_EQ(history(), seen.history) << "step " << step << " (" << what << ")";
            }
            quit();
            ASSERT_NO_FATAL_FAILURE(start(Check::Passes));
            EXPECT_EQ(history(), seen.history);
            EXPECT_EQ(projectRecords(), projects);
            EXPECT_EQ(presets(), seen.presets);
            quit();
            service().shutdown();
        }
    }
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
