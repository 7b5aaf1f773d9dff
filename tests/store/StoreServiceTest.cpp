// The one way to the record store: writes in order on the writer, reads on snapshot
// readers, answers on the asker's thread or not at all, failures told, saves never dropped,
// and at quit one whole file.
#include "StoreTestSupport.h"
#include "StoreFileRows.h"

#include "Alert.h"
#include "AppPaths.h"
#include "DB.h"
#include "FaultyVfs.h"
#include "LogCapture.h"
#include "RecordStoreCheck.h"
#include "RecordingSave.h"
#include "StoreService.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int Timeout = 60000;

using Answer = StoreService::SaveAnswer;

StoreService &service()
{
    return StoreService::instance();
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool execute(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    const bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK
                    && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

RecordingSave recordingSave(const QString &name, int readings)
{
    RecordingSave save;
    save.header = StoreTest::header(name, QStringLiteral("V"), readings);
    save.readings = StoreTest::readings(readings, name);
    return save;
}

// Saves through the service and waits for its answer.
std::optional<Answer> saveAndWait(const RecordingSave &save, QObject *asker)
{
    std::optional<Answer> answer;
    service().saveRecording(save, asker, [&answer](Answer a) { answer = a; });
    if (!QTest::qWaitFor([&] { return answer.has_value(); }, Timeout))
        ADD_FAILURE() << "no answer to a save";
    return answer;
}

int recordingsNamed(const QString &name)
{
    int found = 0;
    for (const ZOVAHistoryModel &m : ZOVADBManager::defaultManager().getAllHistory())
        found += m.recordName == name ? 1 : 0;
    return found;
}

// Records the alerts the store service shows instead of opening them.
struct ShownAlerts
{
    ShownAlerts()
    {
        Alert::setAnswerer([this](const Alert::Request &r) -> std::optional<int> {
            messages << r.message;
            return 0;
        });
    }
    ~ShownAlerts() { Alert::setAnswerer({}); }
    QStringList messages;
};

} // namespace

TEST(StoreServiceTest, WritesRunInTheOrderAskedAndAReadSeesTheWritesAskedBeforeIt)
{
    ASSERT_TRUE(ZOVADBManager::defaultManager().createAllTableNeeded());
    QObject asker;
    // A delete followed by an add of the same kind, many times over: the writer keeps the order.
    auto order = std::make_shared<std::vector<int>>();
    ZOVAToolModel tool;
    tool.alarmName = QStringLiteral("P");
    tool.alarmType = QStringLiteral("DC V");
    int32_t id = ZOVADBManager::defaultManager().addToolByToolModel(tool);
    auto last = std::make_shared<int32_t>(id);
    for (int i = 0; i < 40; ++i) {
        service().write(&asker, [order, last, i](ZOVADBManager &db) {
            order->push_back(2 * i);
            db.delToolByAlarmID(*last);
        }, {});
        service().write(&asker, [order, last, tool, i](ZOVADBManager &db) {
            order->push_back(2 * i + 1);
            *last = db.addToolByToolModel(tool);
        }, {});
    }
    std::optional<size_t> seen;
    service().read<size_t>(&asker, [](ZOVADBManager &db) { return db.getAllTools().size(); },
                           [&seen](size_t n) { seen = n; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.has_value(); }, Timeout));
    std::vector<int> expected(80);
    for (int i = 0; i < 80; ++i)
        expected[size_t(i)] = i;
    EXPECT_EQ(*order, expected);
    // Every delete found the preset the add before it made: one preset, the newest.
    EXPECT_EQ(*seen, 1u);
    EXPECT_EQ(ZOVADBManager::defaultManager().getAllTools().front().alarmID, *last);
}

TEST(StoreServiceTest, AnswersComeOnTheAskersThreadAndNotAtAllOnceItIsGone)
{
    ASSERT_TRUE(ZOVADBManager::defaultManager().createAllTableNeeded());
    QObject kept;
    auto *gone = new QObject;
    QThread *answeredOn = nullptr;
    int late = 0;
    service().read(&kept, [](ZOVADBManager &db) { db.getAllTools(); },
                   [&answeredOn] { answeredOn = QThread::currentThread(); });
    service().read(gone, [](ZOVADBManager &db) { db.getAllTools(); }, [&late] { ++late; });
    service().write(gone, [](ZOVADBManager &) {}, [&late] { ++late; });
    delete gone;
    service().waitForPendingWork();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answeredOn != nullptr; }, Timeout));
    QCoreApplication::processEvents();
    EXPECT_EQ(answeredOn, QThread::currentThread());
    EXPECT_EQ(late, 0);
}

TEST(StoreServiceTest, AReadThatFailsIsToldNeverAnEmptyAnswer)
{
    ASSERT_TRUE(ZOVADBManager::defaultManager().createAllTableNeeded());
    ASSERT_GT(ZOVADBManager::defaultManager().addHistoryWithDetails(StoreTest::header(QStringLiteral("kept")),
                                                                     StoreTest::readings(2)), 0);
    // Another program broke the table the list reads.
    ASSERT_TRUE(execute(DB::databaseFilePath(), "ALTER TABLE tb_History RENAME TO tb_History_gone"));
    QObject asker;
    ShownAlerts alerts;
    bool answered = false;
    QString reason;
    service().read<std::vector<ZOVAHistoryModel>>(
        &asker, [](ZOVADBManager &db) { return db.getAllHistory(); },
        [&answered](std::vector<ZOVAHistoryModel>) { answered = true; }, [&reason](const QString &r) { reason = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reason.isEmpty(); }, Timeout));
    EXPECT_FALSE(answered);
    EXPECT_TRUE(reason.contains(QStringLiteral("tb_History"))) << reason.toStdString();

    // Without a handler of its own the user is told.
    service().read<std::vector<ZOVAHistoryModel>>(
        &asker, [](ZOVADBManager &db) { return db.getAllHistory(); },
        [&answered](std::vector<ZOVAHistoryModel>) { answered = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.messages.isEmpty(); }, Timeout));
    EXPECT_FALSE(answered);
    EXPECT_TRUE(alerts.messages.first().contains(QStringLiteral("cannot be read"))) << alerts.messages.first().toStdString();
}

TEST(StoreServiceTest, AtQuitTheStoreFileAloneHoldsEverySave)
{
    ASSERT_TRUE(ZOVADBManager::defaultManager().createAllTableNeeded());
    QObject asker;
    ASSERT_EQ(saveAndWait(recordingSave(QStringLiteral("Q1"), 2), &asker), Answer::Stored);
    const QString path = DB::databaseFilePath();
    ASSERT_GT(QFileInfo(path + QStringLiteral("-wal")).size(), 0); // the save is in the log until the quit
    service().shutdown();
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-shm")));
    const StoreFileCopy copy = copyOfStoreFile(path);
    EXPECT_EQ(copy.recordings, 1);
    EXPECT_EQ(copy.readings, 2);
}

// Homes and disks that fail in ways other than damage: the store is never set aside, the
// user is told, and a recording that cannot go in is held until it can.
TEST(StoreServiceTest, FailuresThatAreNotDamageNeverMoveTheStoreAndAreTold)
{
    using Fault = FaultyVfs::Fault;
    struct Case
    {
        const char *name;
        Fault fault;
        RecordStoreCheck::Problem problem; // what the check finds
        Answer answer;                     // what a save gets
    };
    const Case cases[] = {
        // Write-ahead logging is proven at open and given up for the rollback journal.
        {"no shared memory maps", Fault::NoSharedMemory, RecordStoreCheck::Problem::None, Answer::Stored},
        {"reads fail", Fault::ReadFails, RecordStoreCheck::Problem::Unreadable, Answer::Held},
        {"out of memory", Fault::OutOfMemory, RecordStoreCheck::Problem::Unreadable, Answer::Held},
        {"disk full", Fault::DiskFull, RecordStoreCheck::Problem::None, Answer::Held},
        {"read-only file", Fault::ReadOnly, RecordStoreCheck::Problem::None, Answer::Held},
    };
    const QString path = DB::databaseFilePath();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        service().shutdown();
        QFile::remove(path);
        ASSERT_TRUE(ZOVADBManager::defaultManager().createAllTableNeeded());
        ASSERT_GT(ZOVADBManager::defaultManager().addHistoryWithDetails(StoreTest::header(QStringLiteral("old")),
                                                                         StoreTest::readings(40)), 0);
        service().shutdown();
        {
            FaultyVfs vfs;
            vfs.set(c.fault);
            LogCapture log;
            const RecordStoreCheck::Result checked = RecordStoreCheck::check(path);
            EXPECT_EQ(checked.problem, c.problem) << log.lines().join(QLatin1Char('\n')).toStdString();
            EXPECT_NE(checked.outcome, RecordStoreCheck::Outcome::Renewed);
            if (c.problem == RecordStoreCheck::Problem::Unreadable) {
                EXPECT_FALSE(checked.reason.isEmpty());
                EXPECT_TRUE(log.contains(QStringLiteral("cannot be read")));
            }
            EXPECT_TRUE(QDir(AppPaths::documents()).entryList({QStringLiteral("sample.sqlite.damaged-*")}).isEmpty());

            QObject asker;
            QSignalSpy held(&service(), &StoreService::savesHeld);
            EXPECT_EQ(saveAndWait(recordingSave(QStringLiteral("new"), 30), &asker), c.answer);
            if (c.answer == Answer::Held) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return held.count() > 0; }, Timeout));
                EXPECT_FALSE(held.last().at(1).toString().isEmpty()); // why, in SQLite's words
                EXPECT_EQ(service().heldCount(), 1);
            }
            if (c.fault == Fault::NoSharedMemory) {
                EXPECT_TRUE(log.contains(QStringLiteral("rollback journal")));
            }
            // Once the file system is well again, the held recording goes in.
            QSignalSpy stored(&service(), &StoreService::heldSavesStored);
            vfs.set(Fault::None);
            if (c.answer == Answer::Held) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return stored.count() > 0; }, Timeout))
                    << log.lines().join(QLatin1Char('\n')).toStdString();
            }
            service().shutdown(); // no connection outlives the file system it was opened on
        }
        EXPECT_EQ(recordingsNamed(QStringLiteral("old")), 1);
        EXPECT_EQ(recordingsNamed(QStringLiteral("new")), 1);
        EXPECT_EQ(service().heldCount(), 0);
    }
}

// The whole-file check runs while the app saves; damage it finds sets the file aside exactly
// as it was found, and what was saved meanwhile moves into the fresh store.
TEST(StoreServiceTest, ASaveDuringTheLateCheckEndsInTheFreshStoreAndTheDamagedFileIsKeptAsFound)
{
    struct Case
    {
        const char *name;
        bool atEnd; // the damage is in the last pages, else in the middle
    };
    const Case cases[] = {{"damaged in its middle", false}, {"damaged at its end", true}};
    const QString path = DB::databaseFilePath();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        service().shutdown();
        for (const QString &name : QDir(AppPaths::documents()).entryList({QStringLiteral("sample.sqlite*")}))
            QFile::remove(QDir(AppPaths::documents()).filePath(name));
        ASSERT_TRUE(ZOVADBManager::defaultManager().createAllTableNeeded());
        ASSERT_GT(ZOVADBManager::defaultManager().addHistoryWithDetails(StoreTest::header(QStringLiteral("old")),
                                                                         StoreTest::readings(3000)), 0);
        service().shutdown();
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            const qint64 pages = file.size() / 4096;
            ASSERT_GT(pages, 20);
            file.seek((c.atEnd ? pages - 2 : pages / 2) * 4096);
            ASSERT_EQ(file.write(QByteArray(4096, char(0x5a))), 4096);
        }
        const QByteArray found = fileBytes(path);

        // The app starts: the header check passes, the file is kept as found until checked.
        ASSERT_EQ(RecordStoreCheck::check(path, QDateTime::currentDateTime(), RecordStoreCheck::Depth::Header).outcome,
                  RecordStoreCheck::Outcome::Sound);
        service().keepNewRows(true);
        QObject asker;
        const std::optional<Answer> answer = saveAndWait(recordingSave(QStringLiteral("Q1"), 30), &asker);
        ASSERT_TRUE(answer.has_value());

        const QDateTime now(QDate(2026, 12, 13), QTime(9, 0, 0));
        int moved = -1;
        const RecordStoreCheck::Result result =
            RecordStoreCheck::checkContents(path, now, nullptr, [&](RecordStoreCheck::Problem problem) {
                auto renewed = service().renewDamaged(path, now, problem, &moved);
                renewed.recordingsMoved = moved;
                return renewed;
            });
        ASSERT_EQ(result.outcome, RecordStoreCheck::Outcome::Renewed);
        EXPECT_EQ(fileBytes(result.keptPath), found);
        // Saved before the check found the damage: moved; refused by the damaged file: held
        // and stored into the fresh one.
        EXPECT_EQ(result.recordingsMoved, *answer == Answer::Stored ? 1 : 0);
        ASSERT_TRUE(QTest::qWaitFor([] { return recordingsNamed(QStringLiteral("Q1")) == 1; }, Timeout));
        EXPECT_EQ(ZOVADBManager::defaultManager().getHistoryDetailByRecordId(
                      ZOVADBManager::defaultManager().getAllHistory().front().historyRecordID).size(),
                  30u);
        EXPECT_EQ(recordingsNamed(QStringLiteral("old")), 0);
        service().shutdown();
        EXPECT_EQ(fileBytes(result.keptPath), found);
    }
}

// Another program holds the store: the save is answered within seconds, not when it is free,
// and goes in once the store is free; reads go on meanwhile.
TEST(StoreServiceTest, AStoreHeldByAnotherProgramIsToldAndTheSaveGoesInOnceItIsFree)
{
    ASSERT_TRUE(ZOVADBManager::defaultManager().createAllTableNeeded());
    const QString path = DB::databaseFilePath();
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    QObject asker;
    QSignalSpy told(&service(), &StoreService::storeHeldByAnother);
    QSignalSpy stored(&service(), &StoreService::heldSavesStored);
    std::optional<Answer> answer;
    service().saveRecording(recordingSave(QStringLiteral("Q1"), 10), &asker, [&answer](Answer a) { answer = a; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, Timeout));
    EXPECT_EQ(*answer, Answer::Held);
    // The list still answers while the store is held.
    std::optional<size_t> listed;
    service().read<size_t>(&asker, [](ZOVADBManager &db) { return db.getAllHistory().size(); },
                           [&listed](size_t n) { listed = n; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed.has_value(); }, Timeout));
    EXPECT_EQ(*listed, 0u);

    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stored.count() > 0; }, Timeout));
    EXPECT_GE(told.count() + stored.count(), 1);
    EXPECT_EQ(recordingsNamed(QStringLiteral("Q1")), 1);
}

// A recording still held at quit is kept on disk and stored at the next start; a kept file
// that is not whole is set aside and told, never half-stored.
TEST(StoreServiceTest, HeldSavesOutliveAQuitAndABrokenKeptFileIsToldNotStored)
{
    ASSERT_TRUE(ZOVADBManager::defaultManager().createAllTableNeeded());
    service().closeConnections(); // opened again on the full disk below
    RecordingSave save = recordingSave(QStringLiteral("kept"), 25);
    save.header.gps.reset();            // NULL stays NULL
    save.readings[3].valueName = QString(); // empty stays empty
    const std::optional<RecordingSave> back = RecordingSave::fromBytes(save.toBytes());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, save);

    {
        // Still full at the quit's last try: the recording goes to disk instead.
        FaultyVfs full;
        full.set(FaultyVfs::Fault::DiskFull);
        service().hold(save, QStringLiteral("disk full"));
        service().shutdown();
    }
    const QDir folder(StoreService::keptSavesFolder());
    const QStringList kept = folder.entryList({QStringLiteral("*.zrec")});
    ASSERT_EQ(kept.size(), 1);
    // A second, cut short.
    const QByteArray bytes = fileBytes(folder.filePath(kept.first()));
    QFile cut(folder.filePath(QStringLiteral("0-cut.zrec")));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(bytes.left(bytes.size() / 2));
    cut.close();

    QSignalSpy lost(&service(), &StoreService::savesLost);
    QSignalSpy stored(&service(), &StoreService::heldSavesStored);
    service().restoreKeptSaves();
    ASSERT_TRUE(QTest::qWaitFor([&] { return stored.count() > 0; }, Timeout));
    EXPECT_EQ(lost.count(), 1);
    EXPECT_EQ(recordingsNamed(QStringLiteral("kept")), 1);
    EXPECT_TRUE(folder.entryList({QStringLiteral("*.zrec")}).isEmpty());
    EXPECT_EQ(folder.entryList({QStringLiteral("*.unreadable")}).size(), 1);
}

// Another program holds the store, saves wait behind a writer that holds its connection as a
// save waiting for that program's lock does: a list asked meanwhile is answered from its
// snapshot while all of it lasts, on a reader opened then or one already open.
TEST(StoreServiceTest, AListIsAnsweredWhileTheStoreIsHeldAndSavesWait)
{
    struct Case
    {
        const char *name;
        bool warmReader;
    };
    const Case cases[] = {{"cold readers", false}, {"a warm reader", true}};
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        ASSERT_TRUE(ZOVADBManager::defaultManager().createAllTableNeeded());
        ASSERT_GT(ZOVADBManager::defaultManager().addHistoryWithDetails(
                      StoreTest::header(QStringLiteral("before %1").arg(round)), StoreTest::readings(3)), 0);
        const size_t stored = ZOVADBManager::defaultManager().getAllHistory().size();
        service().closeConnections();
        QObject asker;
        if (c.warmReader) {
            std::optional<size_t> warmed;
            service().read<size_t>(&asker, [](ZOVADBManager &db) { return db.getAllTools().size(); },
                                   [&warmed](size_t n) { warmed = n; });
            ASSERT_TRUE(QTest::qWaitFor([&] { return warmed.has_value(); }, Timeout));
        }
        sqlite3 *other = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(DB::databaseFilePath()).constData(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        // The writer waits, its connection held, until the test lets it go.
        auto release = std::make_shared<std::promise<void>>();
        std::shared_future<void> released = release->get_future().share();
        service().write(nullptr, [released](ZOVADBManager &db) {
            std::lock_guard held(db.database()->lock());
            released.wait();
        }, {});
        std::vector<std::optional<Answer>> answers(3);
        for (size_t i = 0; i < answers.size(); ++i)
            service().saveRecording(recordingSave(QStringLiteral("waiting %1.%2").arg(round).arg(i), 5), &asker,
                                    [&answers, i](Answer a) { answers[i] = a; });

        std::optional<size_t> listed;
        service().read<size_t>(&asker, [](ZOVADBManager &db) { return db.getAllHistory().size(); },
                               [&listed](size_t n) { listed = n; });
        const bool answeredWhileHeld = QTest::qWaitFor([&] { return listed.has_value(); }, Timeout);
        const bool savesStillWaiting = std::none_of(answers.begin(), answers.end(),
                                                    [](const std::optional<Answer> &a) { return a.has_value(); });
        release->set_value();
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        ASSERT_TRUE(answeredWhileHeld);
        EXPECT_TRUE(savesStillWaiting);
        EXPECT_EQ(*listed, stored); // what was stored before the hold, none of the waiting saves
        for (size_t i = 0; i < answers.size(); ++i) {
            const QString name = QStringLiteral("waiting %1.%2").arg(round).arg(i);
            EXPECT_TRUE(QTest::qWaitFor([&] { return recordingsNamed(name) == 1; }, Timeout)) << name.toStdString();
        }
    }
}

// A task is handed the store of the connection it runs on: a write the writer's, a read a
// reader's own, on which nothing can be written (a read that tries fails and says why).
TEST(StoreServiceTest, EachTaskIsHandedTheStoreOfItsConnection)
{
    ASSERT_TRUE(ZOVADBManager::defaultManager().createAllTableNeeded());
    struct Handed
    {
        bool writer = false;
        int32_t preset = 0;
    };
    QObject asker;
    ZOVAToolModel tool;
    tool.alarmName = QStringLiteral("P");
    std::optional<Handed> wrote;
    service().write<Handed>(
        &asker,
        [tool](ZOVADBManager &db) {
            return Handed{&db == &ZOVADBManager::defaultManager(), db.addToolByToolModel(tool)};
        },
        [&wrote](Handed h) { wrote = h; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return wrote.has_value(); }, Timeout));
    EXPECT_TRUE(wrote->writer);
    EXPECT_GT(wrote->preset, 0);

    std::optional<Handed> read;
    QString reason;
    service().read<Handed>(
        &asker,
        [tool](ZOVADBManager &db) {
            return Handed{&db == &ZOVADBManager::defaultManager(), db.addToolByToolModel(tool)};
        },
        [&read](Handed h) { read = h; }, [&reason](const QString &r) { reason = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return read.has_value() || !reason.isEmpty(); }, Timeout));
    EXPECT_FALSE(read.has_value());
    EXPECT_TRUE(reason.contains(QStringLiteral("readonly"))) << reason.toStdString();
    EXPECT_EQ(ZOVADBManager::defaultManager().getAllTools().size(), 1u);
}
