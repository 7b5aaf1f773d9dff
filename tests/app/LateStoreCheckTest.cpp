// A quit during the renewal of a damaged store does not wait for it; the file stays as it was
// found, and the next start finishes the renewal after its window with nothing lost.
#include "StoreTestAccess.h"
#include "AppPaths.h"
#include "BaseDao.h"
#include "DB.h"
#include "LateStoreCheck.h"
#include "LogCapture.h"
#include "RecordStoreCheck.h"
#include "StartupCheck.h"
#include "StoreFileRows.h"
#include "StoreService.h"
#include "ZOVADBManager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <future>
#include <optional>

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(LateStoreCheckTest, AQuitDuringARenewalDoesNotWaitForItAndTheNextStartFinishesItAfterTheWindow)
{
    StoreService &service = StoreService::instance();
    const QString path = DB::databaseFilePath();
    ZOVADBManager &store = StoreTestAccess::writer();
    ASSERT_TRUE(store.createAllTableNeeded());
    std::vector<ZOVAHistoryDetailModel> readings(3000);
    for (size_t i = 0; i < readings.size(); ++i) {
        readings[i].valueName = QStringLiteral("reading %1").arg(i);
        readings[i].engineerID = -1;
        readings[i].engineerRecordID = -1;
    }
    ZOVAHistoryModel header;
    header.recordName = QStringLiteral("old");
    ASSERT_GT(store.addHistoryWithDetails(header, readings), 0);
    service.shutdown();
    const std::vector<qint64> leaves = leafPagesOf(path, "tb_History_detail");
    ASSERT_GT(leaves.size(), 10u);
    ASSERT_TRUE(damagePages(path, {leaves[leaves.size() / 2]}));
    const QByteArray found = fileBytes(path);
    ASSERT_EQ(RecordStoreCheck::check(path, QDateTime::currentDateTime(), RecordStoreCheck::Depth::Header).outcome,
              RecordStoreCheck::Outcome::Sound);
    service.awaitCheck();

    // The writer is busy when the check finds the damage: its renewal waits behind that work.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> busy{false};
    service.write(nullptr, [released, &busy](ZOVADBManager &) {
        busy = true;
        released.wait();
    }, {});
    ASSERT_TRUE(QTest::qWaitFor([&busy] { return busy.load(); }, 30000));
    {
        LogCapture log;
        LateStoreCheck check(path);
        int answers = 0;
        QObject::connect(&check, &LateStoreCheck::finished, [&answers](const RecordStoreCheck::Result &) { ++answers; });
        check.start(false);
        ASSERT_TRUE(QTest::qWaitFor([&log] { return log.contains(QStringLiteral("is damaged")); }, 30000));

        QElapsedTimer quit;
        quit.start();
        check.cancel();
        EXPECT_LT(quit.elapsed(), 2000);
        EXPECT_FALSE(check.running());
        release.set_value();
        service.waitForPendingWork();
        QTest::qWait(100);
        EXPECT_EQ(answers, 0);
    }
    EXPECT_TRUE(QDir(AppPaths::documents()).entryList({QStringLiteral("sample.sqlite.damaged-*")}).isEmpty());
    service.shutdown();
    EXPECT_EQ(fileBytes(path), found);

    // The next start: the window does not wait for the renewal (the file stays in place as
    // found); the check after it finishes the renewal.
    const RecordStoreCheck::Result beforeWindow =
        RecordStoreCheck::check(path, QDateTime::currentDateTime(), RecordStoreCheck::Depth::Header);
    EXPECT_EQ(beforeWindow.outcome, RecordStoreCheck::Outcome::Sound);
    EXPECT_FALSE(beforeWindow.contentsChecked);
    EXPECT_EQ(fileBytes(path), found);
    service.awaitCheck();
    std::optional<RecordStoreCheck::Result> finished;
    LateStoreCheck after(path);
    QObject::connect(&after, &LateStoreCheck::finished,
                     [&finished](const RecordStoreCheck::Result &result) { finished = result; });
    after.start(false);
    ASSERT_TRUE(QTest::qWaitFor([&finished] { return finished.has_value(); }, 60000));
    const RecordStoreCheck::Result next = *finished;
    EXPECT_EQ(next.outcome, RecordStoreCheck::Outcome::Renewed);
    EXPECT_TRUE(next.salvaged);
    EXPECT_EQ(fileBytes(next.keptPath), found);
    EXPECT_FALSE(QFileInfo::exists(RecordStoreCheck::renewalNotePath()));
    // The user is told how much could not be read.
    const auto told = StartupCheck::recordStoreProblem(path, next);
    ASSERT_TRUE(told.has_value());
    EXPECT_TRUE(told->message.contains(QStringLiteral("%1 readings and 0 recordings could not be read").arg(next.readingsLost)))
        << told->message.toStdString();
    ZOVADBManager &renewed = StoreTestAccess::writer();
    const auto history = renewed.getAllHistory();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history.front().recordName, QStringLiteral("old"));
    EXPECT_EQ(qint64(renewed.getHistoryDetailByRecordId(history.front().historyRecordID).size()),
              3000 - next.readingsLost);
    EXPECT_GT(next.readingsLost, 0);
    service.storeChecked(true);
    service.waitForPendingWork();
    service.shutdown();
}

} // namespace
