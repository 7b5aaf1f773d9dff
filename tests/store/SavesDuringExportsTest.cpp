// Exports read a snapshot on a reader of the store service: a save, a preset and the History
// list asked while one is half-way are answered before it ends, and the export holds the store
// as it was when it began.
#include "StoreTestAccess.h"
#include "EventWait.h"
#include "StoreTestSupport.h"

#include "BulkCsvBuilder.h"
#include "ItemCsv.h"
#include "StoreService.h"

#include <QIODevice>
#include <QTest>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

namespace {

constexpr int Timeout = kEventWaitMs;

// Takes the export's bytes, but holds its first write until released: the export is then
// stopped half-way with its snapshot open.
class HeldDevice : public QIODevice
{
public:
    HeldDevice() { open(QIODevice::WriteOnly); }
    bool writing() const
    {
        std::lock_guard lock(m_mutex);
        return m_writing;
    }
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
    }
    QByteArray bytes() const
    {
        std::lock_guard lock(m_mutex);
        return m_bytes;
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        std::unique_lock lock(m_mutex);
        m_writing = true;
        m_changed.wait_for(lock, std::chrono::seconds(60), [this] { return m_released; });
        m_bytes.append(data, size);
        return size;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_writing = false;
    bool m_released = false;
    QByteArray m_bytes;
};

} // namespace

TEST(SavesDuringExportsTest, ASavePresetAndListAreAnsweredWhileAnExportIsHalfWay)
{
    ZOVADBManager &db = StoreTestAccess::writer();
    ASSERT_TRUE(db.createAllTableNeeded());
    const int32_t recording = db.addHistoryWithDetails(StoreTest::header(QStringLiteral("Exported")),
                                                       StoreTest::readings(3000, QStringLiteral("exported")));
    ASSERT_GT(recording, 0);
    ZOVAEngineerModel project;
    project.engineerName = QStringLiteral("Site");
    project.engineerID = db.addEngineerWithModel(project);
    ASSERT_GT(project.engineerID, 0);
    ZOVAEngineerRecordModel record;
    record.engineerID = project.engineerID;
    record.engineerRecordName = QStringLiteral("R1");
    const int32_t recordID = db.addEngineerRecordWithModel(record);
    ASSERT_TRUE(db.addEngineerRecordDetails(project.engineerID, recordID, StoreTest::readings(2000, QStringLiteral("site"))));
    const ZOVAHistoryModel header = db.getHistoryHeaderByHistoryRecordID(recording);

    struct Case
    {
        const char *name;
        std::function<bool(ZOVADBManager &, QIODevice *)> exportInto;
    };
    const Case cases[] = {
        {"item CSV",
         [header](ZOVADBManager &store, QIODevice *device) {
             CsvWriter out(device);
             return ItemCsv::writeStoredRecording(store, out, header, nullptr) && out.flush();
         }},
        {"project CSV",
         [project](ZOVADBManager &store, QIODevice *device) {
             CsvWriter out(device);
             return ItemCsv::writeStoredProject(store, out, project, nullptr) && out.flush();
         }},
        {"Export all",
         [](ZOVADBManager &store, QIODevice *device) { return BulkCsvBuilder(false).writeRecordings(store, device); }},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        QObject asker;
        auto device = std::make_shared<HeldDevice>();
        std::optional<bool> exported;
        StoreService::instance().read<bool>(
            &asker, [device, work = c.exportInto](ZOVADBManager &store) { return work(store, device.get()); },
            [&exported](bool ok) { exported = ok; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return device->writing(); }, Timeout));

        // Half-way through the export: each is answered, and the export still waits.
        const QString name = QStringLiteral("during %1").arg(round);
        std::optional<StoreService::SaveAnswer> saved;
        RecordingSave save;
        save.header = StoreTest::header(name);
        save.readings = StoreTest::readings(10, QStringLiteral("during"));
        StoreService::instance().saveRecording(save, &asker, [&saved](StoreService::SaveAnswer a) { saved = a; });
        std::optional<int32_t> preset;
        ZOVAToolModel tool;
        tool.alarmName = name;
        StoreService::instance().write<int32_t>(
            &asker, [tool](ZOVADBManager &store) { return store.addToolByToolModel(tool); },
            [&preset](int32_t id) { preset = id; });
        std::optional<size_t> listed;
        StoreService::instance().read<size_t>(
            &asker, [](ZOVADBManager &store) { return store.getAllHistory().size(); },
            [&listed](size_t n) { listed = n; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return saved && preset && listed; }, Timeout));
        EXPECT_EQ(*saved, StoreService::SaveAnswer::Stored);
        EXPECT_GT(*preset, 0);
        EXPECT_EQ(*listed, size_t(1 + round)); // the save asked before it is in the list
        EXPECT_FALSE(exported.has_value());

        device->release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return exported.has_value(); }, Timeout));
        EXPECT_TRUE(*exported);
        // The export holds the store as it was when it began.
        EXPECT_FALSE(device->bytes().contains(name.toUtf8()));
    }
}

// The very recording being written out is deleted half-way, and another is saved: both are
// done while the export waits, and the file holds the recording as it was when it began.
TEST(SavesDuringExportsTest, ARecordingDeletedWhileItIsExportedIsStillWrittenWhole)
{
    ZOVADBManager &db = StoreTestAccess::writer();
    ASSERT_TRUE(db.createAllTableNeeded());
    ZOVAHistoryModel exported = StoreTest::header(QStringLiteral("exported"));
    exported.historyRecordID = db.addHistoryWithDetails(exported, StoreTest::readings(60000));
    ASSERT_GT(exported.historyRecordID, 0);

    QObject asker;
    auto device = std::make_shared<HeldDevice>();
    std::optional<bool> written;
    StoreService::instance().read<bool>(
        &asker,
        [device, exported](ZOVADBManager &store) {
            CsvWriter out(device.get());
            return ItemCsv::writeStoredRecording(store, out, exported, nullptr) && out.flush();
        },
        [&written](bool ok) { written = ok; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return device->writing(); }, Timeout));

    std::optional<std::pair<int32_t, bool>> changed;
    StoreService::instance().write<std::pair<int32_t, bool>>(
        &asker,
        [id = exported.historyRecordID](ZOVADBManager &store) {
            const int32_t saved =
                store.addHistoryWithDetails(StoreTest::header(QStringLiteral("saved meanwhile")), StoreTest::readings(30000));
            return std::make_pair(saved, store.delHistoryByHistoryRecordID(id));
        },
        [&changed](std::pair<int32_t, bool> answer) { changed = answer; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.has_value(); }, Timeout));
    EXPECT_FALSE(written.has_value());
    device->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return written.has_value(); }, Timeout));
    ASSERT_TRUE(*written);

    EXPECT_GT(changed->first, 0);
    EXPECT_TRUE(changed->second);
    EXPECT_EQ(db.readingColumnsByRecordId(changed->first).size(), 30000u);
    EXPECT_EQ(db.readingColumnsByRecordId(exported.historyRecordID).size(), 0u);
    const QList<QByteArray> lines = device->bytes().split('\n');
    EXPECT_EQ(lines.size(), 3 + 60000 + 1); // two header lines, the data line, the readings, the last line end
    EXPECT_TRUE(lines.at(lines.size() - 2).startsWith("60000,rec_60000,"));
}
