// Exports read a snapshot on a reader of the store service: a save, a preset and the History
// list asked while one is half-way are answered before it ends, and the export holds the store
// as it was when it began.
#include "StoreTestSupport.h"

#include "BulkCsvBuilder.h"
#include "ItemCsv.h"
#include "StoreService.h"

#include <QIODevice>
#include <QTest>

#include <condition_variable>
#include <mutex>

namespace {

constexpr int Timeout = 60000;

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
    ZOVADBManager &db = ZOVADBManager::defaultManager();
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
        std::function<bool(QIODevice *)> exportInto;
    };
    const Case cases[] = {
        {"item CSV",
         [header](QIODevice *device) {
             CsvWriter out(device);
             return ItemCsv::writeStoredRecording(out, header, nullptr) && out.flush();
         }},
        {"project CSV",
         [project](QIODevice *device) {
             CsvWriter out(device);
             return ItemCsv::writeStoredProject(out, project, nullptr) && out.flush();
         }},
        {"Export all", [](QIODevice *device) { return BulkCsvBuilder(false).writeRecordings(device); }},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        QObject asker;
        auto device = std::make_shared<HeldDevice>();
        std::optional<bool> exported;
        StoreService::instance().read<bool>(
            &asker, [device, work = c.exportInto] { return work(device.get()); },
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
            &asker, [tool] { return ZOVADBManager::defaultManager().addToolByToolModel(tool); },
            [&preset](int32_t id) { preset = id; });
        std::optional<size_t> listed;
        StoreService::instance().read<size_t>(
            &asker, [] { return ZOVADBManager::defaultManager().getAllHistory().size(); },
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
