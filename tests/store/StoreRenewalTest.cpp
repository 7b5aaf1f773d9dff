// One damage, one renewal: whichever finds it first renews the store, the other leaves the new
// one alone; a renewal cut short by a quit or a kill is finished at the next start, and the
// file set aside is the damaged file exactly as it was found.
#include "StoreTestAccess.h"
#include "EventWait.h"
#include "StoreTestSupport.h"
#include "StoreFileRows.h"

#include "AppPaths.h"
#include "DB.h"
#include "RecordStoreCheck.h"
#include "StoreFilesSupport.h"
#include "RecordingSave.h"
#include "RenewalVerdict.h"
#include "StoreService.h"
#include "StoreTables.h"
#include "StoreUpkeep.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <future>
#include <optional>

namespace {

using StoreTest::recordingSave;

constexpr int Timeout = kEventWaitMs;

StoreService &service()
{
    return StoreService::instance();
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The store files set aside in the documents folder (their logs not counted).
QStringList keptFiles()
{
    QStringList kept;
    for (const QString &name : QDir(AppPaths::documents()).entryList({QStringLiteral("sample.sqlite.damaged-*")}))
        if (!name.endsWith(QLatin1String("-wal")) && !name.endsWith(QLatin1String("-shm"))
            && !name.endsWith(QLatin1String("-journal")))
            kept << name;
    return kept;
}

std::optional<StoreService::SaveAnswer> saveAndWait(const RecordingSave &save, QObject *asker)
{
    std::optional<StoreService::SaveAnswer> answer;
    service().saveRecording(save, asker, [&answer](StoreService::SaveAnswer a) { answer = a; });
    if (!QTest::qWaitFor([&] { return answer.has_value(); }, Timeout))
        ADD_FAILURE() << "no answer to a save";
    return answer;
}

// How many readings the recording of that name has; -1 when there is none, -2 for several.
int readingsOf(const QString &name)
{
    int found = -1;
    for (const ZOVAHistoryModel &m : StoreTestAccess::writer().getAllHistory())
        if (m.recordName == name)
            found = found == -1 ? int(StoreTestAccess::writer().getHistoryDetailByRecordId(m.historyRecordID).size())
                                : -2;
    return found;
}

// A store of one recording of 3000 readings, closed, with one reading page damaged; the
// app then starts on it: the header check passes and the file is kept as found until its
// whole-file check. Answers the file's bytes as found.
QByteArray startOnDamagedStore(bool lastPage)
{
    const QString path = DB::databaseFilePath();
    EXPECT_TRUE(StoreTestAccess::writer().createAllTableNeeded());
    EXPECT_GT(StoreTestAccess::writer().addHistoryWithDetails(StoreTest::header(QStringLiteral("old")),
                                                                     StoreTest::readings(3000)),
              0);
    service().shutdown();
    const std::vector<qint64> leaves = leafPagesOf(path, "tb_History_detail");
    EXPECT_GT(leaves.size(), 20u);
    if (leaves.size() > 20) {
        EXPECT_TRUE(damagePages(path, {lastPage ? leaves.back() : leaves[leaves.size() / 2]}));
    }
    const QByteArray found = fileBytes(path);
    EXPECT_EQ(RecordStoreCheck::check(path, QDateTime::currentDateTime(), RecordStoreCheck::Depth::Header).outcome,
              RecordStoreCheck::Outcome::Sound);
    service().awaitCheck();
    return found;
}

TEST(StoreRenewalTest, OneDamageIsRenewedOnceWhicheverFindsItFirst)
{
    struct Case
    {
        const char *name;
        bool atOnce; // the check runs beside the save, else it reports after the save's renewal
    };
    const Case cases[] = {{"a save renews, then the check that read the old file reports", false},
                          {"the check and a save meet the damage at once", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = DB::databaseFilePath();
        const QByteArray found = startOnDamagedStore(true);
        QSignalSpy renewedBySave(&service(), &StoreService::storeRenewed);
        const QDateTime now(QDate(2026, 12, 13), QTime(9, 0, 0));
        const quint64 seen = service().renewals();
        const auto renew = [&](RecordStoreCheck::Problem problem, quint64 renewalsSeen) {
            int moved = 0;
            return service().renewDamaged(path, now, problem, &moved, renewalsSeen);
        };
        std::future<RecordStoreCheck::Result> check;
        if (c.atOnce)
            check = std::async(std::launch::async, [&] { return RecordStoreCheck::checkContents(path, now, nullptr, renew); });
        QObject asker;
        EXPECT_EQ(saveAndWait(recordingSave(QStringLiteral("Q1"), 30), &asker), StoreService::SaveAnswer::Stored);
        const RecordStoreCheck::Result checked =
            c.atOnce ? check.get() : renew(RecordStoreCheck::Problem::Malformed, seen);
        QTest::qWait(50);
        QCoreApplication::processEvents();

        const int renewedTold = int(renewedBySave.count()) + (checked.outcome == RecordStoreCheck::Outcome::Renewed ? 1 : 0);
        EXPECT_EQ(renewedTold, 1);
        EXPECT_EQ(service().renewals(), seen + 1);
        ASSERT_EQ(keptFiles().size(), 1) << keptFiles().join(u',').toStdString();
        EXPECT_EQ(fileBytes(QDir(AppPaths::documents()).filePath(keptFiles().front())), found);
        EXPECT_EQ(readingsOf(QStringLiteral("Q1")), 30);
        EXPECT_EQ(readingsOf(QStringLiteral("old")), rowsIn(path, "tb_History_detail") - 30);
        EXPECT_GT(readingsOf(QStringLiteral("old")), 2800);
        service().shutdown();
        for (const QString &name : QDir(AppPaths::documents()).entryList({QStringLiteral("sample.sqlite*")}))
            QFile::remove(QDir(AppPaths::documents()).filePath(name));
        QDir(StoreService::keptSavesFolder()).removeRecursively();
    }
}

// What a kill leaves on disk: the files as they are at that moment.
void copyFiles(const QString &fromFolder, const QString &toFolder, const QStringList &names)
{
    for (const QString &name : names) {
        if (QFileInfo::exists(QDir(fromFolder).filePath(name))) {
            ASSERT_TRUE(QFile::copy(QDir(fromFolder).filePath(name), QDir(toFolder).filePath(name)))
                << name.toStdString();
        }
    }
}

TEST(StoreRenewalTest, ARenewalCutShortIsFinishedAfterTheNextStartsWindowWithTheFileAsideAsFound)
{
    enum class Stop { Quit, KillWhileCopying, KillWhileMovingAside };
    struct Case
    {
        const char *name;
        Stop stop;
    };
    const Case cases[] = {{"a quit while the rows are copied", Stop::Quit},
                          {"a kill while the rows are copied", Stop::KillWhileCopying},
                          {"a kill between the file and its log going aside", Stop::KillWhileMovingAside}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = DB::databaseFilePath();
        const QString documents = AppPaths::documents();
        const QByteArray found = startOnDamagedStore(false);
        // Saved since the start: in the log beside the file as found, and in the outbox.
        QObject asker;
        ASSERT_EQ(saveAndWait(recordingSave(QStringLiteral("Q1"), 12), &asker), StoreService::SaveAnswer::Stored);

        QTemporaryDir disk;
        const QStringList storeNames = {QStringLiteral("sample.sqlite"), QStringLiteral("sample.sqlite-wal"),
                                        QStringLiteral("sample.sqlite.renewing")};
        int moved = -1;
        const RecordStoreCheck::Result cut = service().renewDamaged(
            path, QDateTime::currentDateTime(), RecordStoreCheck::Problem::Malformed, &moved, service().renewals(), [&] {
                if (c.stop != Stop::Quit && !QFileInfo::exists(disk.filePath(QStringLiteral("store-renewing")))) {
                    copyFiles(documents, disk.path(), storeNames);
                    copyFiles(AppPaths::library(), disk.path(), {QStringLiteral("store-renewing")});
                }
                return true;
            });
        EXPECT_EQ(cut.outcome, RecordStoreCheck::Outcome::NotKept);
        EXPECT_TRUE(cut.keptPath.isEmpty());
        EXPECT_TRUE(QFileInfo::exists(RecordStoreCheck::renewalNotePath()));
        service().shutdown();
        EXPECT_EQ(fileBytes(path), found);
        if (c.stop != Stop::Quit) {
            for (const QString &name : QDir(documents).entryList({QStringLiteral("sample.sqlite*")}))
                QFile::remove(QDir(documents).filePath(name));
            copyFiles(disk.path(), documents, storeNames);
            QFile::remove(RecordStoreCheck::renewalNotePath());
            copyFiles(disk.path(), AppPaths::library(), {QStringLiteral("store-renewing")});
            ASSERT_EQ(fileBytes(path), found);
            ASSERT_TRUE(QFileInfo::exists(path + QStringLiteral("-wal")));
        }
        if (c.stop == Stop::KillWhileMovingAside) {
            const QString kept = RecordStoreCheck::damagedPath(path, QDateTime(QDate(2026, 12, 13), QTime(8, 0)));
            RecordStoreCheck::noteRenewal(RecordStoreCheck::Problem::Malformed, kept);
            ASSERT_TRUE(QFile::rename(path, kept));
        }

        // The next start: before the window only what is quick (a file already aside); the copy
        // of the rows left to do waits for after the window, the file in place as found, and
        // the whole-file check then finishes it without reading the file whole first.
        const RecordStoreCheck::Result beforeWindow =
            RecordStoreCheck::check(path, QDateTime::currentDateTime(), RecordStoreCheck::Depth::Header);
        RecordStoreCheck::Result next = beforeWindow;
        if (c.stop != Stop::KillWhileMovingAside) {
            EXPECT_EQ(beforeWindow.outcome, RecordStoreCheck::Outcome::Sound);
            EXPECT_FALSE(beforeWindow.contentsChecked);
            EXPECT_EQ(fileBytes(path), found);
            EXPECT_TRUE(keptFiles().isEmpty());
            EXPECT_TRUE(QFileInfo::exists(RecordStoreCheck::renewalNotePath()));
            service().awaitCheck();
            next = StoreFiles::checkAndRenew(path, QDateTime::currentDateTime());
        }
        EXPECT_EQ(next.outcome, RecordStoreCheck::Outcome::Renewed);
        EXPECT_TRUE(next.salvaged);
        EXPECT_GT(next.readingsLost, 0);
        EXPECT_LT(next.readingsLost, 200);
        EXPECT_EQ(next.recordingsLost, 0);
        ASSERT_EQ(keptFiles().size(), 1) << keptFiles().join(u',').toStdString();
        EXPECT_EQ(next.keptPath, QDir(documents).filePath(keptFiles().front()));
        EXPECT_EQ(fileBytes(next.keptPath), found);
        EXPECT_FALSE(QFileInfo::exists(RecordStoreCheck::renewalNotePath()));
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".renewing")));
        // Nothing lost: the saves of the run came with the log, and the outbox adds none twice.
        EXPECT_EQ(readingsOf(QStringLiteral("Q1")), 12);
        EXPECT_EQ(readingsOf(QStringLiteral("old")), 3000 - int(next.readingsLost));
        service().restoreKeptSaves();
        service().waitForPendingWork();
        EXPECT_EQ(readingsOf(QStringLiteral("Q1")), 12);
        service().storeChecked(true);
        service().waitForPendingWork();
        service().shutdown();
        EXPECT_EQ(fileBytes(next.keptPath), found);
        for (const QString &name : QDir(documents).entryList({QStringLiteral("sample.sqlite*")}))
            QFile::remove(QDir(documents).filePath(name));
        QDir(StoreService::keptSavesFolder()).removeRecursively();
    }
}

} // namespace

namespace {

// A quit before the check ended, and no renewal begun: the next start opens the file (its
// checks, the writer) without copying the last run's log into it, and the damage the check
// then finds is set aside as first found, with the saves of both runs kept.
TEST(StoreRenewalTest, AQuitBeforeTheCheckEndedLeavesTheFileAsFoundForTheNextStart)
{
    const QString path = DB::databaseFilePath();
    const QByteArray found = startOnDamagedStore(false);
    QObject asker;
    ASSERT_EQ(saveAndWait(recordingSave(QStringLiteral("Q1"), 12), &asker), StoreService::SaveAnswer::Stored);
    service().shutdown();
    ASSERT_EQ(fileBytes(path), found);
    ASSERT_GT(QFileInfo(path + QStringLiteral("-wal")).size(), 0);

    // The next start: its header check and first save leave the file as it was.
    EXPECT_EQ(RecordStoreCheck::check(path, QDateTime::currentDateTime(), RecordStoreCheck::Depth::Header).outcome,
              RecordStoreCheck::Outcome::Sound);
    EXPECT_EQ(fileBytes(path), found);
    service().awaitCheck();
    ASSERT_EQ(saveAndWait(recordingSave(QStringLiteral("Q2"), 7), &asker), StoreService::SaveAnswer::Stored);
    const QDateTime now(QDate(2026, 12, 13), QTime(10, 0, 0));
    const RecordStoreCheck::Result result = StoreFiles::checkAndRenew(path, now);
    ASSERT_EQ(result.outcome, RecordStoreCheck::Outcome::Renewed);
    EXPECT_EQ(fileBytes(result.keptPath), found);
    EXPECT_EQ(readingsOf(QStringLiteral("Q1")), 12);
    EXPECT_EQ(readingsOf(QStringLiteral("Q2")), 7);
    EXPECT_FALSE(QFileInfo::exists(RecordStoreCheck::uncheckedNotePath()));
    service().shutdown();
    EXPECT_EQ(fileBytes(result.keptPath), found);
}

} // namespace

namespace {

// How the file's first page is overwritten: after its 100-byte header (SQLite then calls the
// file malformed), or whole, the header too (not a database).
enum class FirstPage { AfterHeader, Whole };

struct FirstPageCase
{
    const char *name;
    FirstPage how;
    RecordStoreCheck::Problem problem;
};

const FirstPageCase firstPageCases[] = {
    {"the first page overwritten after its header", FirstPage::AfterHeader, RecordStoreCheck::Problem::Malformed},
    {"the first page overwritten whole", FirstPage::Whole, RecordStoreCheck::Problem::NotDatabase},
};

bool damageFirstPage(const QString &path, FirstPage how)
{
    QFile file(path);
    const int from = how == FirstPage::AfterHeader ? 100 : 0;
    return file.open(QIODevice::ReadWrite) && file.seek(from)
           && file.write(QByteArray(4096 - from, char(0x5a))) == 4096 - from;
}

QString recordingName(int r)
{
    return QStringLiteral("R%1").arg(r);
}

// A store the app made: recordings saved as the app saves them, the store then found whole
// (the outbox let go of them, so nothing but the store holds them), closed with its log copied
// in. `deleted` of them are then deleted as History deletes them.
void appMadeStore(int recordings, int each, int deleted = 0)
{
    ASSERT_TRUE(StoreTestAccess::writer().createAllTableNeeded());
    QObject asker;
    for (int r = 0; r < recordings; ++r)
        ASSERT_EQ(saveAndWait(recordingSave(recordingName(r), each), &asker), StoreService::SaveAnswer::Stored);
    service().storeChecked(true);
    service().waitForPendingWork();
    for (const ZOVAHistoryModel &m : StoreTestAccess::writer().getAllHistory()) {
        const int r = m.recordName.value_or(QString()).mid(1).toInt();
        if (r < deleted) {
            bool gone = false;
            service().writeAndWait([&](ZOVADBManager &db) { gone = db.delHistoryByHistoryRecordID(m.historyRecordID); });
            ASSERT_TRUE(gone) << r;
        }
    }
    service().shutdown();
    ASSERT_EQ(StoreFiles::outboxFiles(), 0);
    ASSERT_EQ(rowsIn(DB::databaseFilePath(), "tb_History_detail"), (recordings - deleted) * each);
}

// Every recording from `first` to `recordings` is there once, with all its readings in the
// order they were taken; no other recording is.
void expectRecordings(int first, int recordings, int each)
{
    const std::vector<ZOVAHistoryModel> all = StoreTestAccess::writer().getAllHistory();
    EXPECT_EQ(int(all.size()), recordings - first);
    for (const ZOVAHistoryModel &m : all) {
        const QString name = m.recordName.value_or(QString());
        const int r = name.startsWith(u'R') ? name.mid(1).toInt() : -1;
        EXPECT_TRUE(r >= first && r < recordings) << name.toStdString();
        const std::vector<ZOVAHistoryDetailModel> readings =
            StoreTestAccess::writer().getHistoryDetailByRecordId(m.historyRecordID);
        ASSERT_EQ(int(readings.size()), each) << name.toStdString();
        for (int i = 0; i < each; ++i)
            ASSERT_EQ(readings[size_t(i)].valueName.value_or(QString()), QStringLiteral("%1_%2").arg(name).arg(i + 1))
                << name.toStdString();
    }
    EXPECT_EQ(rowsIn(DB::databaseFilePath(), "tb_History_detail"), (recordings - first) * each);
}

void clearStore()
{
    service().shutdown();
    for (const QString &name : QDir(AppPaths::documents()).entryList({QStringLiteral("sample.sqlite*")}))
        QFile::remove(QDir(AppPaths::documents()).filePath(name));
    QDir(StoreService::keptSavesFolder()).removeRecursively();
    QFile::remove(RenewalVerdict::path());
    QFile::remove(RecordStoreCheck::renewalNotePath());
    StoreSalvage::Lost::forget();
}

// The start finds the file's first page damaged: the one renewal reads every leaf page that is
// intact, so the new store holds every recording whole, and the start tells it.
TEST(StoreRenewalTest, ADamagedFirstPageAtTheOpenKeepsEveryReadingOnAnIntactPage)
{
    constexpr int Recordings = 20, Each = 300;
    for (const FirstPageCase &c : firstPageCases) {
        SCOPED_TRACE(c.name);
        const QString path = DB::databaseFilePath();
        appMadeStore(Recordings, Each);
        ASSERT_TRUE(damageFirstPage(path, c.how));
        const QByteArray found = fileBytes(path);

        const RecordStoreCheck::Result result = service().upkeep().open(path);
        EXPECT_EQ(result.outcome, RecordStoreCheck::Outcome::Renewed);
        EXPECT_EQ(result.problem, c.problem);
        EXPECT_TRUE(result.salvaged);
        EXPECT_EQ(result.readingsLost, 0);
        EXPECT_EQ(result.recordingsLost, 0);
        ASSERT_EQ(keptFiles().size(), 1) << keptFiles().join(u',').toStdString();
        EXPECT_EQ(result.keptPath, QDir(AppPaths::documents()).filePath(keptFiles().front()));
        EXPECT_EQ(fileBytes(result.keptPath), found);
        // It stands alone: the empty log and index that opening it made did not go with it.
        EXPECT_EQ(QDir(AppPaths::documents()).entryList({keptFiles().front() + QStringLiteral("*")}).join(u','),
                  keptFiles().front());
        expectRecordings(0, Recordings, Each);
        EXPECT_FALSE(QFileInfo::exists(RecordStoreCheck::renewalNotePath()));
        // Kept on disk until the user has seen it.
        const QList<RecordStoreCheck::Result> unseen = RenewalVerdict::unseen();
        ASSERT_EQ(unseen.size(), 1);
        EXPECT_EQ(unseen.front().keptPath, result.keptPath);
        EXPECT_TRUE(unseen.front().salvaged);
        EXPECT_EQ(unseen.front().readingsLost, 0);
        RenewalVerdict::seen(result.keptPath);
        EXPECT_TRUE(RenewalVerdict::unseen().isEmpty());
        clearStore();
    }
}

// A kill anywhere in the renewal the open began: the next start finishes it before the window
// (the file does not read, so nothing could use it meanwhile), keeps every reading, and still
// has what the renewal did to tell until the user has seen it.
TEST(StoreRenewalTest, AKillAnywhereInTheRenewalAtTheOpenIsFinishedAndToldAtTheNextStart)
{
    constexpr int Recordings = 8, Each = 300;
    enum class Left { Note, NoteWithPlace, FileAside, NewStoreAndNote, OnlyWhatWasLost };
    const struct
    {
        const char *name;
        Left left;
    } cases[] = {
        {"the note written, the file still in place", Left::Note},
        {"the note names where the file goes, the file still in place", Left::NoteWithPlace},
        {"the file aside, no new store yet", Left::FileAside},
        {"the new store in place, the note still there", Left::NewStoreAndNote},
        {"the renewal done, its alert not yet shown", Left::OnlyWhatWasLost},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = DB::databaseFilePath();
        appMadeStore(Recordings, Each);
        ASSERT_TRUE(damageFirstPage(path, FirstPage::Whole));
        const QByteArray found = fileBytes(path);
        const QString place = RecordStoreCheck::damagedPath(path, QDateTime(QDate(2026, 12, 13), QTime(8, 0)));
        const auto problem = RecordStoreCheck::Problem::NotDatabase;
        switch (c.left) {
        case Left::Note:
            RecordStoreCheck::noteRenewal(problem);
            break;
        case Left::NoteWithPlace:
            RecordStoreCheck::noteRenewal(problem, place);
            break;
        case Left::FileAside:
            RecordStoreCheck::noteRenewal(problem, place);
            ASSERT_TRUE(QFile::rename(path, place));
            break;
        case Left::NewStoreAndNote:
        case Left::OnlyWhatWasLost: {
            const RecordStoreCheck::Result first = service().upkeep().open(path);
            ASSERT_EQ(first.outcome, RecordStoreCheck::Outcome::Renewed);
            service().shutdown();
            if (c.left == Left::NewStoreAndNote)
                RecordStoreCheck::noteRenewal(problem, first.keptPath);
            break;
        }
        }

        // The next start.
        const RecordStoreCheck::Result next = service().upkeep().open(path);
        EXPECT_EQ(next.outcome, c.left == Left::OnlyWhatWasLost ? RecordStoreCheck::Outcome::Sound
                                                                : RecordStoreCheck::Outcome::Renewed);
        ASSERT_EQ(keptFiles().size(), 1) << keptFiles().join(u',').toStdString();
        const QString kept = QDir(AppPaths::documents()).filePath(keptFiles().front());
        EXPECT_EQ(fileBytes(kept), found);
        expectRecordings(0, Recordings, Each);
        EXPECT_FALSE(QFileInfo::exists(RecordStoreCheck::renewalNotePath()));
        const QList<RecordStoreCheck::Result> unseen = RenewalVerdict::unseen();
        ASSERT_EQ(unseen.size(), 1);
        EXPECT_EQ(unseen.front().keptPath, kept);
        EXPECT_EQ(unseen.front().problem, problem);
        EXPECT_TRUE(unseen.front().salvaged);
        EXPECT_EQ(unseen.front().readingsLost, 0);
        EXPECT_EQ(unseen.front().recordingsLost, 0);
        clearStore();
    }
}

// SQLite's own default leaves a deleted row's bytes on the pages it frees; a build may differ.
int secureDeleteOff(sqlite3 *db, const char **, const sqlite3_api_routines *)
{
    sqlite3_exec(db, "PRAGMA secure_delete=OFF", nullptr, nullptr, nullptr);
    return SQLITE_OK;
}

int secureDelete(sqlite3 *db)
{
    sqlite3_stmt *query = nullptr;
    int on = -1;
    if (sqlite3_prepare_v2(db, "PRAGMA secure_delete", -1, &query, nullptr) == SQLITE_OK
        && sqlite3_step(query) == SQLITE_ROW)
        on = sqlite3_column_int(query, 0);
    sqlite3_finalize(query);
    return on;
}

// Recordings deleted through the app leave nothing a salvage could read back when the file's
// first page, and with it the list of free pages, is lost: whatever SQLite's build makes the
// default, the store's connections overwrite what a delete frees.
TEST(StoreRenewalTest, ADeletedRecordingNeverComesBackThroughASalvage)
{
    constexpr int Recordings = 30, Each = 300, Deleted = 10;
    ASSERT_EQ(sqlite3_auto_extension(reinterpret_cast<void (*)()>(secureDeleteOff)), SQLITE_OK);
    const auto restore = qScopeGuard([] { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(secureDeleteOff)); });
    {
        sqlite3 *plain = nullptr;
        ASSERT_EQ(sqlite3_open(":memory:", &plain), SQLITE_OK);
        EXPECT_EQ(secureDelete(plain), 0);
        sqlite3_close(plain);
    }
    for (const FirstPageCase &c : firstPageCases) {
        SCOPED_TRACE(c.name);
        const QString path = DB::databaseFilePath();
        appMadeStore(Recordings, Each, Deleted);
        EXPECT_EQ(secureDelete(StoreTestAccess::writer().database()->sqliteHandle()), 1);
        service().shutdown();
        ASSERT_TRUE(damageFirstPage(path, c.how));

        const RecordStoreCheck::Result result = service().upkeep().open(path);
        EXPECT_EQ(result.outcome, RecordStoreCheck::Outcome::Renewed);
        // The kept ones whole; not one deleted reading or header, nor a "Recovered" owner.
        expectRecordings(Deleted, Recordings, Each);
        EXPECT_EQ(rowsIn(path, "tb_History"), Recordings - Deleted);
        EXPECT_EQ(rowsIn(path, StoreTables::OutboxKeys), Recordings - Deleted);
        clearStore();
    }
}

} // namespace
