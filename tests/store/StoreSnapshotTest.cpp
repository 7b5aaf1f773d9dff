// Long reads of the store (exports, the whole-file check) run on connections of their own:
// a recording saved meanwhile neither waits for them nor changes what they read, and it is
// stored whole.
#include "CsvWriter.h"
#include "ItemCsv.h"
#include "RecordStoreCheck.h"
#include "StoreSnapshot.h"
#include "StoreTestSupport.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

using namespace StoreTest;

namespace {

// A file that takes the first block and then holds the writer until it is released: an
// export caught in the middle of its read.
class HeldDevice : public QBuffer
{
public:
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    bool waitForFirstBlock()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return m_blocks > 0; });
    }

protected:
    qint64 writeData(const char *data, qint64 size) override
    {
        {
            std::unique_lock lock(m_mutex);
            ++m_blocks;
            m_changed.notify_all();
            // Bounded, so a store that did make the save wait fails the test instead of hanging.
            m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return m_released; });
        }
        return QBuffer::writeData(data, size);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_blocks = 0;
    bool m_released = false;
};

int storedReadings(int32_t id)
{
    return int(store().readingColumnsByRecordId(id).size());
}

TEST(StoreSnapshotTest, ARecordingSavedDuringAnExportIsStoredWholeAndTheExportReadsOneSnapshot)
{
    ASSERT_TRUE(store().createAllTableNeeded());
    const ZOVAHistoryModel exported = [] {
        ZOVAHistoryModel h = header(QStringLiteral("exported"));
        h.historyRecordID = store().addHistoryWithDetails(h, readings(60000));
        return h;
    }();
    ASSERT_GT(exported.historyRecordID, 0);

    HeldDevice file;
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    auto exporting = std::async(std::launch::async, [&file, &exported] {
        CsvWriter out(&file);
        const bool read = ItemCsv::writeStoredRecording(out, exported, nullptr);
        return read && out.flush();
    });
    ASSERT_TRUE(file.waitForFirstBlock());

    // The export is in the middle of its read: a save goes on, and so does a delete of the
    // very recording being written out.
    auto saving = std::async(std::launch::async, [] {
        const int32_t id = store().addHistoryWithDetails(header(QStringLiteral("saved meanwhile")), readings(30000));
        const bool deleted = store().delHistoryByHistoryRecordID(store().getAllHistory().front().historyRecordID);
        return std::make_pair(id, deleted);
    });
    const bool savedWhileHeld = saving.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    file.release();
    EXPECT_TRUE(savedWhileHeld);
    const auto [saved, deleted] = saving.get();
    ASSERT_TRUE(exporting.get());

    EXPECT_GT(saved, 0);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(storedReadings(saved), 30000);
    EXPECT_EQ(storedReadings(exported.historyRecordID), 0);
    // The file holds the recording as it was when the export began: every reading.
    const QList<QByteArray> lines = file.data().split('\n');
    EXPECT_EQ(lines.size(), 3 + 60000 + 1); // two header lines, the data line, the readings, the last line end
    EXPECT_TRUE(lines.at(lines.size() - 2).startsWith("60000,rec_60000,"));
}

TEST(StoreSnapshotTest, ARecordingSavedDuringTheWholeFileCheckIsStoredWhole)
{
    ASSERT_TRUE(store().createAllTableNeeded());
    for (int i = 0; i < 4; ++i)
        ASSERT_GT(store().addHistoryWithDetails(header(QStringLiteral("old")), readings(50000)), 0);
    const QString path = ZOVADBManager::databaseFilePath();
    auto check = std::async(std::launch::async, [path] { return RecordStoreCheck::checkContents(path); });
    const int32_t saved = store().addHistoryWithDetails(header(QStringLiteral("meanwhile")), readings(20000));
    const RecordStoreCheck::Result result = check.get();
    EXPECT_EQ(result.outcome, RecordStoreCheck::Outcome::Sound);
    EXPECT_TRUE(result.contentsChecked);
    ASSERT_GT(saved, 0);
    EXPECT_EQ(storedReadings(saved), 20000);
    EXPECT_EQ(store().getAllHistory().size(), 5u);
}

// Without a write-ahead log (a store that could not take it) a reader would make writers
// fail: the long read then holds the store lock, as before.
TEST(StoreSnapshotTest, AStoreInTheRollbackJournalIsReadUnderTheStoreLock)
{
    ASSERT_TRUE(store().createAllTableNeeded());
    auto db = BaseDao::sharedDatabase();
    ASSERT_EQ(db->stringForQuery(QStringLiteral("PRAGMA journal_mode=DELETE")), QStringLiteral("delete"));
    {
        const StoreSnapshot snapshot;
        EXPECT_NE(snapshot.handle(), nullptr);
        EXPECT_FALSE(snapshot.ownConnection());
    }
    ASSERT_EQ(db->stringForQuery(QStringLiteral("PRAGMA journal_mode=WAL")), QStringLiteral("wal"));
    const StoreSnapshot snapshot;
    EXPECT_TRUE(snapshot.ownConnection());
}

} // namespace
