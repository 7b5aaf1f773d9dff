// The readings of a recording in progress: on disk as they come, a bounded few in memory;
// where the disk refuses them, only what it refused waits in memory; a file changed under
// the recording is written again.
#include "FileSizeLimit.h"
#include "ImmutableFiles.h"
#include "OutboxReader.h"
#include "OutboxWriter.h"
#include "RecordingReadings.h"
#include "RecordingsInMemory.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <iostream>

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

QStringList outboxFiles(const QString &folder)
{
    QStringList files;
    for (const QString &name : QDir(folder).entryList({QStringLiteral("*.zrec")}, QDir::Files))
        files << QDir(folder).filePath(name);
    return files;
}

QByteArray keyOf(const QString &path)
{
    auto reader = OutboxReader::open(path);
    return reader ? reader->key() : QByteArray();
}

std::vector<ZOVAHistoryDetailModel> expected(int count)
{
    std::vector<ZOVAHistoryDetailModel> all;
    for (int i = 0; i < count; ++i)
        all.push_back(reading(i));
    return all;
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

// A kill leaves the file as the system has it: each reading is there as soon as it is taken,
// not only after the next flush or a full frame.
TEST(RecordingReadingsTest, EachReadingIsInTheFileAsSoonAsItIsTaken)
{
    QTemporaryDir dir;
    RecordingReadings readings;
    readings.begin(dir.path(), header());
    const QStringList files = outboxFiles(dir.path());
    ASSERT_EQ(files.size(), 1);
    for (int i = 0; i < 3; ++i) {
        readings.push_back(reading(i));
        const auto back = readBack(files[0]);
        ASSERT_EQ(back.size(), size_t(i + 1));
        EXPECT_EQ(back.back().valueName, reading(i).valueName);
    }
    std::vector<ZOVAHistoryDetailModel> inMemory;
    EXPECT_EQ(readBack(readings.finish(header(), &inMemory)).size(), 3u);
}

// Whatever the disk refuses, what it took stays in the file and only the rest waits in
// memory; the recording comes out whole once: from its file where the disk takes the rest
// in time, else from memory under its file's key (its file being the same recording).
TEST(RecordingReadingsTest, ADiskThatRefusesWritesKeepsWhatItTookAndHoldsOnlyTheRest)
{
    enum class Fault { NoFolder, FullThenRoomWhileRecording, FullThenRoomAtTheEnd, FullToTheEnd, ReadOnlyToTheEnd };
    struct Case
    {
        const char *name;
        Fault fault;
        bool fileAtTheEnd; // else the whole recording is answered from memory
    };
    const Case cases[] = {
        {"no outbox folder can be made", Fault::NoFolder, false},
        {"the disk fills, room comes back while recording", Fault::FullThenRoomWhileRecording, true},
        {"the disk fills, room comes back at the end", Fault::FullThenRoomAtTheEnd, true},
        {"the disk stays full", Fault::FullToTheEnd, false},
        {"the file system turns read-only", Fault::ReadOnlyToTheEnd, false},
    };
    // Two whole frames reach the disk before the fault, more than memory keeps after it.
    const int before = OutboxWriter::ReadingsPerFrame * 2;
    const int count = before + int(RecordingReadings::Kept) + 300;
    std::vector<ZOVAHistoryDetailModel> all = expected(count);
    all[5].valueName = QStringLiteral("valve");       // in the file when renamed
    all.back().valueName = QStringLiteral("pump");    // only in memory
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        QString folder = dir.filePath(QStringLiteral("outbox"));
        if (c.fault == Fault::NoFolder) {
            QFile blocker(folder); // a file where the folder should be
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
            folder += QStringLiteral("/held");
        }
        RecordingReadings readings;
        QSignalSpy failed(&readings, &RecordingReadings::outboxFailed);
        QSignalSpy safe(&readings, &RecordingReadings::outboxSafe);
        QSignalSpy changed(&readings, &RecordingReadings::outboxFileChanged);
        readings.begin(folder, header());
        for (int i = 0; i < before; ++i)
            readings.push_back(reading(i));
        const QStringList started = outboxFiles(folder);
        ASSERT_EQ(started.size(), c.fault == Fault::NoFolder ? 0 : 1);
        const QString partial = started.value(0);
        const QByteArray key = keyOf(partial);

        std::vector<ZOVAHistoryDetailModel> inMemory;
        QByteArray keyAnswered;
        QString file;
        {
            std::optional<FileSizeLimit> full;
            std::optional<ImmutableFiles> readOnly;
            if (c.fault == Fault::ReadOnlyToTheEnd) {
                readOnly.emplace(QStringList{partial, folder});
                if (!readOnly->ok()) {
                    readings.clear();
                    std::cout << "[ skipped  ] " << c.name << ": no right to make files unchangeable here\n";
                    continue;
                }
            } else if (c.fault != Fault::NoFolder) {
                full.emplace(1);
            }
            for (int i = before; i < count; ++i)
                readings.push_back(reading(i));
            readings.rename(5, QStringLiteral("valve"));
            readings.rename(size_t(count - 1), QStringLiteral("pump"));
            EXPECT_EQ(failed.count(), 1) << "told once, however often the disk refuses";
            EXPECT_TRUE(readings.unsafe());
            if (c.fault == Fault::NoFolder) {
                EXPECT_TRUE(readings.holds(0));
            } else {
                EXPECT_FALSE(readings.holds(0)) << "what the disk took left memory";
                EXPECT_TRUE(readings.holds(size_t(before)));
                EXPECT_EQ(readBack(partial).size(), size_t(before)) << "what the disk took stays in the file";
            }
            if (c.fault == Fault::FullThenRoomWhileRecording) {
                full.reset();
                ASSERT_TRUE(safe.wait(10000));
                EXPECT_FALSE(readings.unsafe());
                EXPECT_FALSE(readings.holds(size_t(before))) << "memory shrinks back once the disk took it";
            }
            if (c.fault == Fault::FullThenRoomAtTheEnd)
                full.reset();
            file = readings.finish(header(), &inMemory, &keyAnswered);
        }
        EXPECT_EQ(changed.count(), 0);
        EXPECT_TRUE(readings.empty());
        if (c.fileAtTheEnd) {
            EXPECT_EQ(file, partial);
            EXPECT_EQ(safe.count(), 1);
            EXPECT_TRUE(inMemory.empty());
            EXPECT_EQ(readBack(file), all);
            continue;
        }
        EXPECT_TRUE(file.isEmpty());
        EXPECT_EQ(safe.count(), 0);
        EXPECT_EQ(inMemory, all) << "nothing of the recording is lost";
        EXPECT_EQ(keyAnswered, key) << "stored under its file's key, the two are one recording";
        if (c.fault != Fault::NoFolder) {
            EXPECT_EQ(readBack(partial).size(), size_t(before)) << "the file keeps what it had for a crash";
        }
    }
}

// A file removed, cut short or changed by someone else while recording is written again
// from memory, whether readings follow the change or the recording ends right after it:
// the recording comes out whole, in order, under its key. Removal is told; a cut file loses
// nothing, so only the signal says it happened.
TEST(RecordingReadingsTest, AFileChangedUnderTheRecordingIsWrittenAgainWholeFromMemory)
{
    enum class Change { Remove, CutToHalf, CutToNothing, CutInTheHeader, Overwrite };
    struct Case
    {
        const char *name;
        Change change;
        int before; // readings taken before the change
        int after;  // and after it
    };
    const Case cases[] = {
        {"removed, longer than memory holds as readings", Change::Remove, OutboxWriter::ReadingsPerFrame * 3, 5},
        {"cut to half at reading 44 of 88", Change::CutToHalf, 44, 44},
        {"cut to half, longer than memory holds as readings", Change::CutToHalf, OutboxWriter::ReadingsPerFrame * 3, 7},
        {"cut to nothing after 5 readings", Change::CutToNothing, 5, 96},
        {"cut inside its header, then the end", Change::CutInTheHeader, 101, 0},
        {"cut to half, then the end", Change::CutToHalf, 60, 0},
        {"overwritten with as many other bytes, then the end", Change::Overwrite, 30, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        RecordingReadings readings;
        QSignalSpy failed(&readings, &RecordingReadings::outboxFailed);
        QSignalSpy changed(&readings, &RecordingReadings::outboxFileChanged);
        readings.begin(dir.path(), header());
        for (int i = 0; i < c.before; ++i)
            readings.push_back(reading(i));
        const QString path = outboxFiles(dir.path()).value(0);
        const QByteArray key = keyOf(path);
        ASSERT_EQ(readBack(path).size(), size_t(c.before));

        QFile file(path);
        switch (c.change) {
        case Change::Remove:
            ASSERT_TRUE(file.remove());
            break;
        case Change::CutToHalf:
            ASSERT_TRUE(file.resize(file.size() / 2));
            break;
        case Change::CutToNothing:
            ASSERT_TRUE(file.resize(0));
            break;
        case Change::CutInTheHeader:
            ASSERT_TRUE(file.resize(10));
            break;
        case Change::Overwrite: {
            const qint64 size = file.size();
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(QByteArray(size, 'x')), size);
            file.close();
            break;
        }
        }
        for (int i = c.before; i < c.before + c.after; ++i)
            readings.push_back(reading(i));
        const int count = c.before + c.after;
        if (c.after > 0 && c.change != Change::Remove) {
            EXPECT_EQ(readBack(path).size(), size_t(count)) << "written again before the next reading went in";
        }

        std::vector<ZOVAHistoryDetailModel> inMemory;
        const QString finished = readings.finish(header(), &inMemory);
        ASSERT_FALSE(finished.isEmpty());
        EXPECT_TRUE(inMemory.empty());
        EXPECT_EQ(outboxFiles(dir.path()), QStringList{finished});
        EXPECT_EQ(keyOf(finished), key);
        ASSERT_EQ(changed.count(), 1) << "told once";
        EXPECT_EQ(changed.first().at(0).toBool(), c.change == Change::Remove);
        EXPECT_EQ(changed.first().at(1).toULongLong(), 0u) << "nothing is lost";
        EXPECT_EQ(failed.count(), 0) << "nothing contradicts it";
        EXPECT_EQ(readBack(finished), expected(count));
        auto reader = OutboxReader::open(finished);
        ASSERT_TRUE(reader);
        EXPECT_TRUE(reader->finished());
        // Until the store has it, memory holds the finished file as written.
        const std::optional<QByteArray> held = RecordingsInMemory::bytesOf(finished);
        ASSERT_TRUE(held.has_value());
        QFile back(finished);
        ASSERT_TRUE(back.open(QIODevice::ReadOnly));
        EXPECT_EQ(back.readAll(), *held);
        RecordingsInMemory::release(finished);
    }
}
