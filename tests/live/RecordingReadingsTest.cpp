// The readings of a recording in progress: on disk as they come, a bounded few in memory,
// and all of them in memory where the disk refuses them.
#include "FileSizeLimit.h"
#include "OutboxReader.h"
#include "OutboxWriter.h"
#include "RecordingReadings.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

ZOVAHistoryDetailModel reading(int i)
{
    ZOVAHistoryDetailModel m;
    m.value = float(i);
    m.recordNumble = i * 10;
    m.valueName = QStringLiteral("Run_%1").arg(i + 1);
    m.recordTime = QStringLiteral("2026-12-13 09:00:00");
    m.valueUnit = QStringLiteral("V");
    return m;
}

RecordingSave header()
{
    RecordingSave save;
    save.header.recordName = QStringLiteral("Run");
    return save;
}

std::vector<ZOVAHistoryDetailModel> readBack(const QString &path)
{
    std::vector<ZOVAHistoryDetailModel> all, batch;
    auto reader = OutboxReader::open(path);
    while (reader && reader->next(batch))
        all.insert(all.end(), batch.begin(), batch.end());
    return all;
}

} // namespace

TEST(RecordingReadingsTest, EveryReadingIsInTheOutboxWhileMemoryHoldsOnlyTheNewest)
{
    QTemporaryDir dir;
    RecordingReadings readings;
    readings.begin(dir.path(), header());
    // More than two frames: what was written leaves memory, what waits for its frame stays.
    const int count = OutboxWriter::ReadingsPerFrame * 2 + 5;
    for (int i = 0; i < count; ++i)
        readings.push_back(reading(i));
    EXPECT_EQ(readings.size(), size_t(count));
    EXPECT_FALSE(readings.holds(0));
    EXPECT_TRUE(readings.holds(size_t(count - 1)));
    EXPECT_EQ(readings.back().valueName, QStringLiteral("Run_%1").arg(count));
    // Renamed after it left memory, and while it is still there.
    readings.rename(2, QStringLiteral("valve"));
    readings.rename(size_t(count - 1), QStringLiteral("pump"));
    EXPECT_EQ(readings[size_t(count - 1)].valueName, QStringLiteral("pump"));

    std::vector<ZOVAHistoryDetailModel> inMemory;
    const QString file = readings.finish(header(), &inMemory);
    ASSERT_FALSE(file.isEmpty());
    EXPECT_TRUE(inMemory.empty());
    EXPECT_TRUE(readings.empty());
    const auto back = readBack(file);
    ASSERT_EQ(back.size(), size_t(count));
    EXPECT_EQ(back[2].valueName, QStringLiteral("valve"));
    EXPECT_EQ(back.back().valueName, QStringLiteral("pump"));
    EXPECT_EQ(back[100].value, 100.0f);
}

TEST(RecordingReadingsTest, ADiskThatRefusesTheOutboxKeepsEveryReadingInMemory)
{
    struct Case
    {
        const char *name;
        bool fromTheStart; // the folder cannot be made, else the disk fills during the recording
    };
    const Case cases[] = {{"no outbox at all", true}, {"the disk fills while recording", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        QString folder = dir.filePath(QStringLiteral("outbox"));
        if (c.fromTheStart) {
            // A file where the folder should be.
            QFile blocker(folder);
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
            folder += QStringLiteral("/held");
        }
        RecordingReadings readings;
        QSignalSpy failed(&readings, &RecordingReadings::outboxFailed);
        readings.begin(folder, header());
        const int count = int(RecordingReadings::Kept) * 2 + 7;
        std::vector<ZOVAHistoryDetailModel> inMemory;
        QString file;
        {
            std::optional<FileSizeLimit> full;
            for (int i = 0; i < count; ++i) {
                if (i == count / 2 && !c.fromTheStart)
                    full.emplace(1);
                readings.push_back(reading(i));
            }
            file = readings.finish(header(), &inMemory);
        }
        EXPECT_TRUE(file.isEmpty());
        EXPECT_GE(failed.count(), 1);
        ASSERT_EQ(inMemory.size(), size_t(count)) << "nothing of the recording is lost";
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(inMemory[size_t(i)].value, float(i));
        EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.zrec")}).isEmpty());
    }
}
