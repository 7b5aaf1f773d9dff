#include "OutboxFormat.h"
#include "OutboxReader.h"
#include "OutboxWriter.h"
#include "StoreTestSupport.h"
#include "TestHome.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

RecordingSave headerOf(const QString &name)
{
    RecordingSave save;
    save.header = StoreTest::header(name);
    return save;
}

std::vector<ZOVAHistoryDetailModel> readAll(OutboxReader &reader, size_t batchSize = 1000)
{
    std::vector<ZOVAHistoryDetailModel> all, batch;
    while (reader.next(batch, batchSize))
        all.insert(all.end(), batch.begin(), batch.end());
    return all;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The offsets where each frame of a journal file starts, and its end.
std::vector<qsizetype> frameStarts(const QByteArray &bytes)
{
    std::vector<qsizetype> starts;
    qsizetype at = OutboxFormat::PreambleBytes;
    while (at + OutboxFormat::FrameHeadBytes <= bytes.size()) {
        starts.push_back(at);
        at += OutboxFormat::FrameHeadBytes + qFromLittleEndian<quint32>(bytes.constData() + at);
    }
    starts.push_back(bytes.size());
    return starts;
}

class OutboxFileTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
};

} // namespace

TEST_F(OutboxFileTest, ARecordingReadsBackWholeWithItsRenamesAndLastHeader)
{
    const auto readings = StoreTest::readings(OutboxWriter::ReadingsPerFrame * 2 + 17);
    auto writer = OutboxWriter::create(dir.path(), headerOf(QStringLiteral("first")));
    ASSERT_TRUE(writer);
    for (size_t i = 0; i < readings.size(); ++i) {
        writer->append(readings[i]);
        if (i == 10)
            ASSERT_TRUE(writer->flush(false));
    }
    // One reading renamed after it was written, one while it still waits.
    ASSERT_TRUE(writer->rename(3, QStringLiteral("written")));
    ASSERT_TRUE(writer->rename(readings.size() - 1, QStringLiteral("waiting")));
    RecordingSave last = headerOf(QStringLiteral("renamed"));
    last.header.recordType = QStringLiteral("N");
    ASSERT_TRUE(writer->finish(last));
    const QString path = writer->path();
    const QByteArray key = writer->key();
    writer.reset();

    QString why;
    auto reader = OutboxReader::open(path, &why);
    ASSERT_TRUE(reader) << why.toStdString();
    EXPECT_TRUE(reader->finished());
    EXPECT_EQ(reader->key(), key);
    EXPECT_EQ(reader->count(), readings.size());
    EXPECT_EQ(reader->header().header, last.header);
    std::vector<ZOVAHistoryDetailModel> expected = readings;
    expected[3].valueName = QStringLiteral("written");
    expected.back().valueName = QStringLiteral("waiting");
    EXPECT_EQ(readAll(*reader, 333), expected);
    reader->rewind();
    EXPECT_EQ(readAll(*reader), expected) << "a second pass reads the same";
}

// A kill may stop a write after any byte: cut at every length, a file reads back exactly
// the frames it holds whole (readings, renames, the last header), and is finished only whole.
TEST_F(OutboxFileTest, AFileCutAtEveryByteKeepsExactlyItsWholeFrames)
{
    struct State
    {
        qsizetype end = 0; // the file's length once the step is written
        std::vector<ZOVAHistoryDetailModel> readings;
        RecordingSave header;
    };
    std::vector<State> states;
    const RecordingSave first = headerOf(QStringLiteral("cut"));
    RecordingSave second = headerOf(QStringLiteral("cut, renamed"));
    second.header.recordType = QStringLiteral("N");
    auto writer = OutboxWriter::create(dir.path(), first);
    ASSERT_TRUE(writer);
    const QString path = writer->path();
    State state;
    state.header = first;
    const auto written = [&] {
        state.end = QFileInfo(path).size();
        states.push_back(state);
    };
    written();
    // Each step below adds one frame, flushed as a recording flushes every second.
    const auto readings = StoreTest::readings(30);
    const auto appendTen = [&](int from) {
        for (int i = from; i < from + 10; ++i) {
            writer->append(readings[size_t(i)]);
            state.readings.push_back(readings[size_t(i)]);
        }
    };
    appendTen(0);
    ASSERT_TRUE(writer->flush(false));
    written();
    ASSERT_TRUE(writer->rename(3, QStringLiteral("renamed")));
    ASSERT_TRUE(writer->flush(false));
    state.readings[3].valueName = QStringLiteral("renamed");
    written();
    appendTen(10);
    ASSERT_TRUE(writer->flush(false));
    written();
    ASSERT_TRUE(writer->setHeader(second));
    ASSERT_TRUE(writer->flush(false));
    state.header = second;
    written();
    appendTen(20);
    ASSERT_TRUE(writer->rename(25, std::nullopt)); // still waiting: renamed where it waits
    state.readings[25].valueName.reset();
    ASSERT_TRUE(writer->flush(false));
    written();
    // The last header again and the closing frame.
    ASSERT_TRUE(writer->finish(second));
    writer.reset();
    const QByteArray whole = fileBytes(path);
    ASSERT_EQ(frameStarts(whole).size(), 9u); // seven frames above, the header again, the end
    for (size_t i = 1; i < states.size(); ++i)
        ASSERT_LT(states[i - 1].end, states[i].end);

    // Cut shorter by a byte each time.
    const QString cutPath = dir.filePath(QStringLiteral("cut.zrec"));
    writeBytes(cutPath, whole);
    for (qsizetype length = whole.size(); length >= 0 && !HasFailure(); --length) {
        SCOPED_TRACE(testing::Message() << "cut to " << length << " of " << whole.size() << " bytes");
        ASSERT_TRUE(QFile::resize(cutPath, length));
        QString why;
        auto reader = OutboxReader::open(cutPath, &why);
        // The whole frames of the cut: the last step written in full.
        const State *expected = nullptr;
        for (const State &s : states)
            if (s.end <= length)
                expected = &s;
        if (!expected) {
            EXPECT_FALSE(reader) << "a file without its whole header holds no recording";
            EXPECT_FALSE(why.isEmpty());
            continue;
        }
        ASSERT_TRUE(reader) << why.toStdString();
        EXPECT_EQ(reader->finished(), length == whole.size());
        EXPECT_EQ(reader->count(), expected->readings.size());
        EXPECT_EQ(reader->header().header, expected->header.header);
        EXPECT_EQ(readAll(*reader, 7), expected->readings);
    }
}

TEST_F(OutboxFileTest, AChangedOrOversizedFrameEndsTheRecordingThereWithoutReadingItIntoMemory)
{
    auto writer = OutboxWriter::create(dir.path(), headerOf(QStringLiteral("bad")));
    ASSERT_TRUE(writer);
    for (const auto &r : StoreTest::readings(20)) {
        writer->append(r);
        if (r.recordNumble == 900)
            ASSERT_TRUE(writer->flush(false));
    }
    ASSERT_TRUE(writer->finish(headerOf(QStringLiteral("bad"))));
    const QString path = writer->path();
    writer.reset();
    const QByteArray whole = fileBytes(path);
    const std::vector<qsizetype> starts = frameStarts(whole);

    struct Case
    {
        const char *what;
        std::function<void(QByteArray &)> change;
        quint64 readingsKept;
    };
    const Case cases[] = {
        {"a byte of the second frame of readings", [&](QByteArray &b) { b[starts[2] + 20] = char(b[starts[2] + 20] ^ 0x40); }, 10},
        {"a length far beyond the file",
         [&](QByteArray &b) { qToLittleEndian(quint32(0x7fffffff), b.data() + starts[1]); }, 0},
        {"a reading count far beyond the frame",
         [&](QByteArray &b) {
             // A frame whose sum holds but whose count lies.
             QByteArray payload(1, OutboxFormat::Readings);
             QDataStream out(&payload, QIODevice::Append);
             out << quint32(2000000000);
             QByteArray frame(OutboxFormat::FrameHeadBytes, '\0');
             qToLittleEndian(quint32(payload.size()), frame.data());
             qToLittleEndian(quint32(crc32(0, reinterpret_cast<const Bytef *>(payload.constData()), uInt(payload.size()))),
                             frame.data() + 4);
             b = b.left(starts[1]) + frame + payload;
         },
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bytes = whole;
        c.change(bytes);
        const QString changed = dir.filePath(QStringLiteral("changed.zrec"));
        writeBytes(changed, bytes);
        auto reader = OutboxReader::open(changed);
        ASSERT_TRUE(reader);
        EXPECT_FALSE(reader->finished());
        EXPECT_EQ(reader->count(), c.readingsKept);
        EXPECT_EQ(readAll(*reader).size(), c.readingsKept);
    }
}

TEST_F(OutboxFileTest, AWholeFileOfAnEarlierRunIsReadAndOneThatLiesIsRefused)
{
    RecordingSave save = headerOf(QStringLiteral("earlier"));
    save.readings = StoreTest::readings(50);
    const QString path = dir.filePath(QStringLiteral("earlier.zrec"));
    writeBytes(path, save.toBytes());
    auto reader = OutboxReader::open(path);
    ASSERT_TRUE(reader);
    EXPECT_TRUE(reader->finished());
    EXPECT_EQ(reader->header().header, save.header);
    EXPECT_EQ(reader->key().size(), OutboxFormat::KeyBytes);
    EXPECT_EQ(readAll(*reader, 7), save.readings);

    QByteArray cut = save.toBytes();
    cut.chop(3);
    writeBytes(path, cut);
    QString why;
    EXPECT_FALSE(OutboxReader::open(path, &why));
    EXPECT_FALSE(why.isEmpty());

    writeBytes(path, QByteArray("not a recording at all"));
    EXPECT_FALSE(OutboxReader::open(path));
}

TEST_F(OutboxFileTest, NamesSortInTheOrderRecordingsWereMadeAndADiscardedOneLeavesNothing)
{
    QStringList made;
    for (int i = 0; i < 5; ++i) {
        auto writer = OutboxWriter::create(dir.path(), headerOf(QStringLiteral("n%1").arg(i)));
        ASSERT_TRUE(writer);
        made << QFileInfo(writer->path()).fileName();
    }
    QStringList sorted = made;
    sorted.sort();
    EXPECT_EQ(sorted, made);

    auto thrown = OutboxWriter::create(dir.path(), headerOf(QStringLiteral("thrown")));
    ASSERT_TRUE(thrown);
    thrown->append(StoreTest::reading(1));
    thrown->discard();
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.zrec")}, QDir::Files).size(), 5);
}
