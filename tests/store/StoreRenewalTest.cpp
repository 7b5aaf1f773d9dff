// One damage, one renewal: whichever finds it first renews the store, the other leaves the new
// one alone; a renewal cut short by a quit or a kill is finished at the next start, and the
// file set aside is the damaged file exactly as it was found.
#include "StoreTestAccess.h"
#include "StoreTestSupport.h"
#include "StoreFileRows.h"

#include "AppPaths.h"
#include "DB.h"
#include "RecordStoreCheck.h"
#include "StoreFilesSupport.h"
#include "RecordingSave.h"
#include "StoreService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <future>
#include <optional>

namespace {

using StoreTest::recordingSave;

constexpr int Timeout = 60000;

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
