#include "OutboxFormat.h"
#include "OutboxReader.h"
#include "OutboxWriter.h"
#include "RecordingOutbox.h"
#include "StoreTestSupport.h"
#include "TestHome.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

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

// One frame of a journal file: its length, its sum, its kind and payload.
QByteArray frameOf(char kind, const QByteArray &payload)
{
    QByteArray body(1, kind);
    body += payload;
    QByteArray frame(OutboxFormat::FrameHeadBytes, '\0');
    qToLittleEndian(quint32(body.size()), frame.data());
    qToLittleEndian(quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()))),
                    frame.data() + 4);
    return frame + body;
}

// Bytes that never parse as a reading: each length they give runs past the frame.
QByteArray unparseable(int size)
{
    return QByteArray(size, '\x7f');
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
        if (i == 10) {
            ASSERT_TRUE(writer->flush(false));
        }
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
        if (r.recordNumble == 900) {
            ASSERT_TRUE(writer->flush(false));
        }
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

// What a kept file is stored as is what it holds: its count is the readings that parse,
// whatever a header claims, and a reading that is no number comes back as an overload.
TEST_F(OutboxFileTest, AKeptFileReadsAsWhatItHolds)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<ZOVAHistoryDetailModel> odd = StoreTest::readings(4);
    odd[0].value = nan;
    odd[1].value = inf;
    odd[2].value = -inf;
    std::vector<ZOVAHistoryDetailModel> oddBack = odd;
    oddBack[0].value = 100000.0f;
    oddBack[1].value = 100000.0f;
    oddBack[2].value = -100000.0f;
    const auto ten = StoreTest::readings(10);

    // A journal whose one frame of readings claims 100 and holds 10, padded so its size fits
    // 100; a frame of 5 more and the closing frame follow it.
    auto claimsMore = [&]() {
        auto writer = OutboxWriter::create(dir.path(), headerOf(QStringLiteral("claims")));
        for (const auto &r : ten)
            writer->append(r);
        EXPECT_TRUE(writer->flush(false));
        for (const auto &r : StoreTest::readings(5))
            writer->append(r);
        EXPECT_TRUE(writer->finish(headerOf(QStringLiteral("claims"))));
        const QByteArray bytes = fileBytes(writer->path());
        writer->discard();
        const std::vector<qsizetype> starts = frameStarts(bytes);
        QByteArray payload = bytes.mid(starts[1] + OutboxFormat::FrameHeadBytes + 1, starts[2] - starts[1] - 9);
        qToLittleEndian(quint32(100), payload.data());
        payload += unparseable(100 * OutboxFormat::MinReadingBytes);
        return bytes.left(starts[1]) + frameOf(OutboxFormat::Readings, payload) + bytes.mid(starts[2]);
    };
    // An earlier run's whole file whose count claims 100 and holds 10.
    auto wholeClaimsMore = [&]() {
        QByteArray body;
        QDataStream out(&body, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        headerOf(QStringLiteral("whole")).writeHeader(out);
        out << quint64(100);
        for (const auto &r : ten)
            RecordingSave::writeReading(out, r);
        body += unparseable(100 * RecordingSave::MinReadingBytes);
        QByteArray bytes;
        QDataStream file(&bytes, QIODevice::WriteOnly);
        file.setVersion(QDataStream::Qt_6_0);
        file << OutboxFormat::Magic << OutboxFormat::WholeVersion << body
             << QCryptographicHash::hash(body, QCryptographicHash::Sha256);
        return bytes;
    };
    auto journalOf = [&](const std::vector<ZOVAHistoryDetailModel> &readings) {
        auto writer = OutboxWriter::create(dir.path(), headerOf(QStringLiteral("odd")));
        for (const auto &r : readings)
            writer->append(r);
        EXPECT_TRUE(writer->finish(headerOf(QStringLiteral("odd"))));
        const QByteArray bytes = fileBytes(writer->path());
        writer->discard();
        return bytes;
    };
    auto wholeOf = [&](const std::vector<ZOVAHistoryDetailModel> &readings) {
        RecordingSave save = headerOf(QStringLiteral("odd"));
        save.readings = readings;
        return save.toBytes();
    };

    struct Case
    {
        const char *what;
        std::function<QByteArray()> bytes;
        std::vector<ZOVAHistoryDetailModel> stored;
        bool finished;
    };
    const Case cases[] = {
        {"a frame claiming 100 readings with 10 that parse", claimsMore, ten, false},
        {"an earlier run's file claiming 100 with 10", wholeClaimsMore, ten, true},
        {"readings that are no number", [&] { return journalOf(odd); }, oddBack, true},
        {"readings that are no number, an earlier run's file", [&] { return wholeOf(odd); }, oddBack, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("kept.zrec"));
        writeBytes(path, c.bytes());
        QString why;
        auto reader = OutboxReader::open(path, &why);
        ASSERT_TRUE(reader) << why.toStdString();
        EXPECT_EQ(reader->count(), c.stored.size()) << "the count is what reads";
        EXPECT_EQ(reader->finished(), c.finished);
        EXPECT_EQ(readAll(*reader, 3), c.stored);
        // The store's own path reads frames as they are.
        reader->rewind();
        std::vector<OutboxReader::RawReading> raw;
        size_t rawCount = 0;
        while (reader->nextRaw(raw))
            for (const OutboxReader::RawReading &r : raw)
                EXPECT_EQ(r.value, c.stored[rawCount++].value);
        if (rawCount > 0) {
            EXPECT_EQ(rawCount, c.stored.size());
        }
    }
}

// A recording written a reading at a time (a frame each, as the live screen writes them) is
// read back in batches gathered across frames, every text still the reading's own after the
// frames it came from were left behind, each batch within what was asked.
TEST_F(OutboxFileTest, ReadingsWrittenOneAtATimeAreGatheredAcrossFrames)
{
    const auto readings = StoreTest::readings(25);
    std::vector<ZOVAHistoryDetailModel> expected = readings;
    auto writer = OutboxWriter::create(dir.path(), headerOf(QStringLiteral("single")));
    ASSERT_TRUE(writer);
    for (size_t i = 0; i < readings.size(); ++i) {
        writer->append(readings[i]);
        ASSERT_TRUE(writer->flush(false));
        if (i % 6 == 5) {
            ASSERT_TRUE(writer->rename(quint64(i - 2), QStringLiteral("r%1").arg(i)));
            expected[i - 2].valueName = QStringLiteral("r%1").arg(i);
        }
    }
    ASSERT_TRUE(writer->finish(headerOf(QStringLiteral("single"))));
    auto reader = OutboxReader::open(writer->path());
    ASSERT_TRUE(reader);
    const auto text = [](QByteArrayView v) { return v.data() ? std::optional(QString::fromUtf8(v)) : std::nullopt; };
    for (const size_t most : {size_t(OutboxReader::GatheredReadings), size_t(7), size_t(1)}) {
        SCOPED_TRACE(most);
        reader->rewind();
        std::vector<OutboxReader::RawReading> raw;
        std::vector<size_t> sizes;
        size_t at = 0;
        while (reader->nextRaw(raw, most)) {
            sizes.push_back(raw.size());
            for (const OutboxReader::RawReading &r : raw) {
                ASSERT_LT(at, expected.size());
                EXPECT_EQ(r.value, expected[at].value) << at;
                EXPECT_EQ(text(r.texts[0]), expected[at].recordTime) << at;
                EXPECT_EQ(text(r.texts[1]), expected[at].valueName) << at;
                EXPECT_EQ(text(r.texts[3]), expected[at].valueUnit) << at;
                ++at;
            }
        }
        EXPECT_EQ(at, expected.size());
        for (size_t i = 0; i < sizes.size(); ++i)
            EXPECT_EQ(sizes[i], std::min(most, expected.size() - i * most)) << "batch " << i;
    }
    reader->rewind();
    EXPECT_EQ(readAll(*reader, 4), expected);
}

// A file with more renames than are held at once is read a frame at a time, each reading
// with the last name it was given.
TEST_F(OutboxFileTest, RenamesBeyondWhatIsHeldAtOnceAreReadAFrameAtATime)
{
    const auto readings = StoreTest::readings(30);
    std::vector<ZOVAHistoryDetailModel> expected = readings;
    auto writer = OutboxWriter::create(dir.path(), headerOf(QStringLiteral("names")));
    ASSERT_TRUE(writer);
    int renames = 0;
    for (int frame = 0; frame < 3; ++frame) {
        for (int i = 0; i < 10; ++i)
            writer->append(readings[size_t(frame * 10 + i)]);
        ASSERT_TRUE(writer->flush(false));
        // Long names, many times over: far more than is held at once.
        for (int k = 0; k < 7000; ++k, ++renames) {
            const int index = (k * 7) % ((frame + 1) * 10);
            const QString name = QStringLiteral("n%1-").arg(renames).leftJustified(300, QLatin1Char('x'));
            ASSERT_TRUE(writer->rename(quint64(index), name));
            expected[size_t(index)].valueName = name;
        }
    }
    ASSERT_TRUE(writer->rename(4, std::nullopt));
    expected[4].valueName.reset();
    ASSERT_TRUE(writer->finish(headerOf(QStringLiteral("names"))));
    auto reader = OutboxReader::open(writer->path());
    ASSERT_TRUE(reader);
    EXPECT_EQ(readAll(*reader, 7), expected);
    reader->rewind();
    EXPECT_EQ(readAll(*reader), expected) << "a second pass reads the same";
}

// Many more renames than are held, spread over many frames and given long after the frame
// they rename (a reading renamed again and again, the last name holding): each reading
// still reads with its last name, in order, on every pass.
TEST_F(OutboxFileTest, HundredsOfThousandsOfRenamesReadBackEachReadingsLastName)
{
    constexpr int kFrames = 40, kPerFrame = 50, kRenamesPerFrame = 2500;
    const auto readings = StoreTest::readings(kFrames * kPerFrame);
    std::vector<ZOVAHistoryDetailModel> expected = readings;
    auto writer = OutboxWriter::create(dir.path(), headerOf(QStringLiteral("names")));
    ASSERT_TRUE(writer);
    quint64 renames = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        for (int i = 0; i < kPerFrame; ++i)
            writer->append(readings[size_t(frame * kPerFrame + i)]);
        ASSERT_TRUE(writer->flush(false));
        const quint64 written = quint64((frame + 1) * kPerFrame);
        for (int k = 0; k < kRenamesPerFrame; ++k, ++renames) {
            const quint64 index = (renames * 7919) % written;
            const std::optional<QString> name =
                renames % 97 == 0 ? std::nullopt : std::optional(QStringLiteral("r%1").arg(renames));
            ASSERT_TRUE(writer->rename(index, name));
            expected[size_t(index)].valueName = name;
        }
    }
    ASSERT_GT(renames, 65536u) << "more than are held at once";
    ASSERT_TRUE(writer->finish(headerOf(QStringLiteral("names"))));
    auto reader = OutboxReader::open(writer->path());
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->count(), expected.size());
    EXPECT_EQ(readAll(*reader, 33), expected);
    reader->rewind();
    EXPECT_EQ(readAll(*reader), expected) << "a second pass reads the same";
}

// Only regular files are opened: a pipe, a link (to a pipe or even to a good file) or a
// folder under a recording's name is refused at once, never waited on.
TEST_F(OutboxFileTest, OnlyRegularFilesAreOpenedNeverThroughALinkOrWaiting)
{
    auto writer = OutboxWriter::create(dir.path(), headerOf(QStringLiteral("good")));
    ASSERT_TRUE(writer);
    writer->append(StoreTest::reading(1));
    ASSERT_TRUE(writer->finish(headerOf(QStringLiteral("good"))));
    const QString good = writer->path();
    auto name = [&](const char *n) { return QFile::encodeName(dir.filePath(QLatin1String(n))); };
    ASSERT_EQ(::mkfifo(name("pipe.zrec").constData(), 0644), 0);
    ASSERT_EQ(::symlink(name("pipe.zrec").constData(), name("to-pipe.zrec").constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(good).constData(), name("to-good.zrec").constData()), 0);
    ASSERT_EQ(::symlink(name("nowhere").constData(), name("dangling.zrec").constData()), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.zrec")));

    for (const char *odd : {"pipe.zrec", "to-pipe.zrec", "to-good.zrec", "dangling.zrec", "folder.zrec"}) {
        SCOPED_TRACE(odd);
        QString why;
        bool denied = true;
        EXPECT_FALSE(OutboxReader::open(dir.filePath(QLatin1String(odd)), &why, &denied));
        EXPECT_FALSE(why.isEmpty());
        EXPECT_FALSE(denied) << "set aside, not tried again";
    }
    EXPECT_TRUE(OutboxReader::open(good));
}

// A kept file only this app may not read stays where it is, to be tried again at the next
// start; one that is unreadable for what it holds is set aside.
TEST_F(OutboxFileTest, AFileTheAppMayNotReadStaysForTheNextStart)
{
    const QString denied = dir.filePath(QStringLiteral("denied.zrec"));
    auto writer = OutboxWriter::create(dir.path(), headerOf(QStringLiteral("denied")));
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->finish(headerOf(QStringLiteral("denied"))));
    ASSERT_TRUE(QFile::rename(writer->path(), denied));
    const QString junk = dir.filePath(QStringLiteral("junk.zrec"));
    writeBytes(junk, QByteArray("not a recording"));
    ASSERT_EQ(::chmod(QFile::encodeName(denied).constData(), 0), 0);
    auto check = [&] {
        bool refused = false;
        const bool opened = bool(OutboxReader::open(denied, nullptr, &refused));
        const bool left = RecordingOutbox::setAside(denied) == denied && QFile::exists(denied);
        const bool junkAside = RecordingOutbox::setAside(junk) == junk + QStringLiteral(".unreadable");
        return !opened && refused && left && junkAside;
    };
    if (::geteuid() != 0) {
        EXPECT_TRUE(check());
        return;
    }
    // Root reads anything: the check runs as nobody, in a folder nobody may change.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    EXPECT_EXIT(
        {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                std::_Exit(2);
            std::_Exit(check() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
