// What a quit answers when it could not close the store whole: the count of changes not made
// and of recordings not kept, each in its right number, before SQLite's words for why. And
// what a quit keeps: a delete of millions of readings (a recording's, a project's, a project
// record's) outlasts it, and every change the user asked before it is in the store after the
// next start, whether the quit or a kill came while the readings were going.
#include "StoreShutdown.h"
#include "EventWait.h"

#include "PendingDeletes.h"
#include "StoreFilesSupport.h"
#include "StoreService.h"
#include "StoreTestAccess.h"
#include "StoreTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <initializer_list>
#include <iostream>
#include <vector>

TEST(StoreShutdownTest, TheQuitsAnswerCountsWhatWasLeftUndoneBeforeWhy)
{
    struct Case
    {
        const char *name;
        int changesNotMade;
        int recordingsLost;
        const char *lostWhy;
        const char *why;
        const char *answer;
    };
    const std::vector<Case> cases = {
        {"closed whole", 0, 0, "", "", ""},
        {"only the closing failed", 0, 0, "", "disk I/O error", "disk I/O error"},
        {"one change", 1, 0, "", "database is locked", "1 change asked before the quit could not be made; database is locked"},
        {"changes", 3, 0, "", "database is locked", "3 changes asked before the quit could not be made; database is locked"},
        {"one recording", 0, 1, "disk full", "", "1 recording could not be kept (disk full)"},
        {"a recording with no reason known", 0, 1, "", "", "1 recording could not be kept"},
        {"recordings and the closing", 0, 2, "disk full", "disk I/O error",
         "2 recordings could not be kept (disk full); disk I/O error"},
        {"both", 2, 1, "disk full", "work on the record store did not end in time",
         "1 recording could not be kept (disk full); 2 changes asked before the quit could not be made; work on the "
         "record store did not end in time"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StoreShutdown::problemText(c.changesNotMade, c.recordingsLost, QString::fromLatin1(c.lostWhy),
                                             QString::fromLatin1(c.why)),
                  QString::fromLatin1(c.answer));
    }
}

namespace {

using Owner = PendingDeletes::Owner;

// Runs `sql` with `values` bound (?1, ?2, ...) on a connection of its own (the store
// service's are left alone); answers the first column of its first row, 0 for no row, or -1.
qint64 onOwnConnection(const char *sql, std::initializer_list<qint64> values = {})
{
    sqlite3 *db = nullptr;
    sqlite3_stmt *statement = nullptr;
    qint64 answer = -1;
    if (sqlite3_open(QFile::encodeName(DB::databaseFilePath()).constData(), &db) == SQLITE_OK
        && sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 10000);
        int i = 0;
        for (qint64 value : values)
            sqlite3_bind_int64(statement, ++i, value);
        const int rc = sqlite3_step(statement);
        answer = rc == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : rc == SQLITE_DONE ? 0 : -1;
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return answer;
}

// Each kind of item a delete in steps takes, as the tests make, count and list it.
struct Kind
{
    const char *name;
    const char *process; // the crash child's word for it
    // Adds the item `name` with `readings` readings; answers whose they are.
    Owner (*add)(const QString &name, int readings);
    // How the app asks it deleted.
    bool (*remove)(ZOVADBManager &store, const Owner &owner);
    // Whether a list of the store shows it.
    bool (*listed)(ZOVADBManager &store, const QString &name);
};

// `count` readings of `owner` (of a project: of its record `record`), put in as a store of
// many runs holds them.
void addReadings(const Owner &owner, int count, int32_t record = -1)
{
    const bool recording = owner.kind == Owner::Kind::Recording;
    ASSERT_EQ(onOwnConnection("WITH RECURSIVE k(x) AS (VALUES(0) UNION ALL SELECT x+1 FROM k LIMIT ?1) INSERT INTO "
                              "tb_History_detail(recordNumble,value,valueName,recordTime,historyRecordID,engineerID,"
                              "engineerRecordID,valueUnit,valueExtra,valueType) SELECT x, x*0.001, 'r_'||x, "
                              "'2026-12-12 10:00:00', ?2, ?3, ?4, 'V', '0', 'DC' FROM k",
                              {count, recording ? owner.id : -1, recording ? -1 : owner.id,
                               recording ? -1 : (owner.kind == Owner::Kind::Project ? record : owner.record)}),
              0);
}

qint64 readingsOf(const Owner &owner)
{
    switch (owner.kind) {
    case Owner::Kind::Project:
        return onOwnConnection("SELECT count(*) FROM tb_History_detail WHERE engineerID = ?1", {owner.id});
    case Owner::Kind::ProjectRecord:
        return onOwnConnection("SELECT count(*) FROM tb_History_detail WHERE engineerID = ?1 AND engineerRecordID = ?2",
                               {owner.id, owner.record});
    case Owner::Kind::Recording:
        break;
    }
    return onOwnConnection("SELECT count(*) FROM tb_History_detail WHERE historyRecordID = ?1", {owner.id});
}

int32_t addProject(const QString &name)
{
    ZOVAEngineerModel project;
    project.engineerName = name;
    return StoreTestAccess::writer().addEngineerWithModel(project);
}

int32_t addRecord(int32_t projectID, const QString &name)
{
    ZOVAEngineerRecordModel record;
    record.engineerID = projectID;
    record.engineerRecordName = name;
    record.engineerRecordCount = QStringLiteral("0");
    return StoreTestAccess::writer().addEngineerRecordWithModel(record);
}

const Kind kinds[] = {
    {"a recording", "recording",
     [](const QString &name, int readings) {
         const Owner owner = Owner::recording(StoreTestAccess::writer().addHistory(StoreTest::header(name)));
         addReadings(owner, readings);
         return owner;
     },
     [](ZOVADBManager &store, const Owner &owner) { return store.delHistoryByHistoryRecordID(owner.id); },
     [](ZOVADBManager &store, const QString &name) {
         const auto all = store.getAllHistory();
         return std::any_of(all.begin(), all.end(), [&](const ZOVAHistoryModel &m) { return m.recordName == name; });
     }},
    {"a project", "project",
     [](const QString &name, int readings) {
         const int32_t project = addProject(name);
         const int32_t record = addRecord(project, name + QStringLiteral(" record"));
         const Owner owner = Owner::project(project);
         addReadings(owner, readings, record);
         return owner;
     },
     [](ZOVADBManager &store, const Owner &owner) { return store.delEngineerWithEngineerID(owner.id); },
     [](ZOVADBManager &store, const QString &name) {
         const auto all = store.getAllEngineers();
         const auto records = store.getAllEngineerRecords();
         return std::any_of(all.begin(), all.end(), [&](const ZOVAEngineerModel &m) { return m.engineerName == name; })
                || std::any_of(records.begin(), records.end(), [&](const ZOVAEngineerRecordModel &m) {
                       return m.engineerRecordName == name + QStringLiteral(" record");
                   });
     }},
    {"a project record", "record",
     [](const QString &name, int readings) {
         const int32_t project = addProject(name + QStringLiteral(" holder"));
         const Owner owner = Owner::projectRecord(project, addRecord(project, name));
         addReadings(owner, readings);
         return owner;
     },
     [](ZOVADBManager &store, const Owner &owner) { return store.delEngineerRecordWithReadings(owner.id, owner.record); },
     [](ZOVADBManager &store, const QString &name) {
         const auto records = store.getAllEngineerRecords();
         return std::any_of(records.begin(), records.end(),
                            [&](const ZOVAEngineerRecordModel &m) { return m.engineerRecordName == name; });
     }},
};

// Many more readings than one step of the delete takes, so that it runs for a while.
constexpr int kLongDelete = 1000000;
constexpr int kTimeoutMs = kEventWaitMs;

bool hasPreset(const QString &name)
{
    const std::vector<ZOVAToolModel> tools = StoreTestAccess::writer().getAllTools();
    return std::any_of(tools.begin(), tools.end(), [&](const ZOVAToolModel &t) { return t.alarmName == name; });
}

// A fresh store holding the item "long" of `readings` readings and "kept" of 10 of `kind`.
void freshStoreWith(const Kind &kind, int readings, Owner *long_, Owner *kept)
{
    StoreFiles::removeStoreFiles();
    QFile::remove(PendingDeletes::notePath());
    QFile::remove(StoreService::notClosedNotePath());
    ASSERT_TRUE(StoreTestAccess::writer().createAllTableNeeded());
    *long_ = kind.add(QStringLiteral("long"), readings);
    *kept = kind.add(QStringLiteral("kept"), 10);
    ASSERT_EQ(readingsOf(*long_), readings);
}

// What the next start finds of the delete: the item and its readings gone, nothing left to
// finish, the item beside it whole, and a new item of the same kind with only its own readings.
void expectDeletedAfterNextStart(const Kind &kind, const Owner &deleted, const Owner &kept)
{
    ZOVADBManager &store = StoreTestAccess::writer(); // the next start's opening
    EXPECT_FALSE(kind.listed(store, QStringLiteral("long")));
    EXPECT_EQ(readingsOf(deleted), 0);
    EXPECT_TRUE(PendingDeletes::noted().isEmpty());
    EXPECT_TRUE(kind.listed(store, QStringLiteral("kept")));
    EXPECT_EQ(readingsOf(kept), 10);
    const Owner next = kind.add(QStringLiteral("new"), 3);
    EXPECT_EQ(readingsOf(next), 3);
}

} // namespace

// Deleted, a preset asked after it, and the quit at once: the quit makes every change asked
// (nothing to tell at the next start), lists hide the item at once, and the next start
// finishes the delete before anything else writes.
TEST(StoreShutdownTest, AQuitDuringALongDeleteMakesEveryChangeAskedBeforeIt)
{
    for (const Kind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        Owner deleted, kept;
        ASSERT_NO_FATAL_FAILURE(freshStoreWith(kind, kLongDelete, &deleted, &kept));

        QObject asker;
        StoreService::instance().write<bool>(
            &asker, [&kind, deleted](ZOVADBManager &store) { return kind.remove(store, deleted); }, [](bool) {});
        ZOVAToolModel preset;
        preset.alarmName = QStringLiteral("after the delete");
        preset.alarmType = QStringLiteral("V");
        StoreService::instance().write<int32_t>(
            &asker, [preset](ZOVADBManager &store) { return store.addToolByToolModel(preset); }, [](int32_t) {});
        // The quit comes at once, as a user quits right after deleting.
        QString problem;
        EXPECT_TRUE(StoreService::instance().shutdown(&problem)) << problem.toStdString();
        EXPECT_FALSE(QFileInfo::exists(StoreService::notClosedNotePath()));

        // Between the runs, as a reader sees the store: the item is in no list.
        bool listed = true;
        ASSERT_TRUE(StoreService::instance().readAndWait(
            [&](ZOVADBManager &store) { listed = kind.listed(store, QStringLiteral("long")); }));
        EXPECT_FALSE(listed);

        expectDeletedAfterNextStart(kind, deleted, kept);
        EXPECT_TRUE(hasPreset(*preset.alarmName));
        StoreFiles::removeStoreFiles();
    }
}

// A kill at any point of the delete: right after it was noted (its rows still there, as a
// note written by hand stands for), or while its readings go (a process of its own killed).
// The next start finishes what the user asked.
TEST(StoreShutdownTest, AKillDuringALongDeleteIsFinishedAtTheNextStart)
{
    for (const Kind &kind : kinds) {
        for (const bool killedProcess : {false, true}) {
            SCOPED_TRACE(std::string(kind.name) + (killedProcess ? ", its process killed" : ", noted only"));
            Owner deleted, kept;
            ASSERT_NO_FATAL_FAILURE(freshStoreWith(kind, killedProcess ? kLongDelete : 30, &deleted, &kept));
            StoreService::instance().closeConnections();
            if (!killedProcess) {
                QFile note(PendingDeletes::notePath());
                ASSERT_TRUE(QDir().mkpath(QFileInfo(note).path()));
                ASSERT_TRUE(note.open(QIODevice::WriteOnly));
                // A line no version wrote is passed over, and the rest still done.
                note.write("remove everything\n" + deleted.line() + '\n');
                note.close();
            } else {
                QProcess child;
                QStringList arguments{QStringLiteral("delete"), QString::fromLatin1(kind.process),
                                      QString::number(deleted.id)};
                if (deleted.kind == Owner::Kind::ProjectRecord)
                    arguments << QString::number(deleted.record);
                child.start(QStringLiteral(ZOVA_STORE_CRASH_CHILD), arguments);
                ASSERT_TRUE(child.waitForStarted(kEventWaitMs));
                // Killed once the item is gone from the lists and its readings are going.
                const char *rows = deleted.kind == Owner::Kind::Recording
                                       ? "SELECT count(*) FROM tb_History WHERE historyRecordID = ?1"
                                   : deleted.kind == Owner::Kind::Project
                                       ? "SELECT count(*) FROM tb_Engineer WHERE engineerID = ?1"
                                       : "SELECT count(*) FROM tb_Engineer_record WHERE engineerRecordID = ?2";
                const bool going = QTest::qWaitFor(
                    [&] {
                        return child.state() == QProcess::NotRunning
                               || (onOwnConnection(rows, {deleted.id, deleted.record}) == 0
                                   && readingsOf(deleted) < kLongDelete);
                    },
                    kTimeoutMs);
                child.kill();
                ASSERT_TRUE(child.waitForFinished(kTimeoutMs));
                ASSERT_TRUE(going);
                if (child.exitStatus() != QProcess::CrashExit)
                    std::cout << "[ note     ] " << kind.name << ": the delete ended before the kill\n";
                else
                    EXPECT_TRUE(PendingDeletes::noted().contains(deleted));
            }
            expectDeletedAfterNextStart(kind, deleted, kept);
            StoreFiles::removeStoreFiles();
        }
    }
}
