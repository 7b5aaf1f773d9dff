// Every family's frames in a serial byte stream, however reads split or join them: the
// readings are those of the frames as whole chunks, none is lost behind a stray byte or a
// frame cut short, none is invented, and what is kept between reads stays under a frame.
#include "MeterEncoders.h"
#include "ProtocolTestSupport.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <functional>

namespace {

struct Family
{
    const char *name;
    int deviceType;
    std::vector<QByteArray> frames;
    // A byte that starts a frame of this family, as a stray byte or a cut-off start.
    QByteArray stray;
};

SimReading reading(const char *function, const char *unit, int decimals, double value)
{
    SimReading r;
    r.function = QString::fromUtf8(function);
    r.unit = QString::fromUtf8(unit);
    r.decimals = decimals;
    r.value = value;
    r.autoRange = true;
    return r;
}

std::vector<Family> families()
{
    const SimReading hz = reading("HZ", "HZ", 2, 50.0);
    return {
        {"7140", 7140,
         {MeterEncoders::encode7140(reading("DCV", "V", 3, 1.5)).value(),
          MeterEncoders::encode7140(reading("DCV", "V", 3, -2.25)).value(),
          MeterEncoders::encode7140(reading("ACV", "V", 2, 230.4)).value()},
         hexBytes("10")},
        {"7260", 7260,
         {MeterEncoders::encode7260(reading("NULL", "V", 2, 12.34)).value(),
          MeterEncoders::encode7260(reading("NULL", "mV", 1, -150.2)).value(),
          MeterEncoders::encode7260(reading("NULL", "Hz", 1, 50.0)).value()},
         QByteArray("+")},
        {"7370", 7370,
         {MeterEncoders::encode7370(reading("VDC", "VDC", 3, 1.5)).value(),
          MeterEncoders::encode7370(reading("VDC", "VDC", 3, -2.5)).value(),
          MeterEncoders::encode7370(reading("CAP", "nF", 2, 100.5)).value()},
         hexBytes("f0")},
        {"A0 7380", 7380,
         {MeterEncoders::encodeA0(reading("VDC", "V=", 3, 1.5), 0x80).value(),
          MeterEncoders::encodeA0(reading("VDC", "V=", 2, 2.5), 0x81).value(),
          MeterEncoders::encodeA0(hz, 0x86).value()},
         hexBytes("a0")},
        {"A0 715", 715,
         {MeterEncoders::encodeA0(hz, 0x86, 715).value(),
          MeterEncoders::encodeA0(reading("VDC", "V=", 4, 3.25), 0x80, 715).value(),
          MeterEncoders::encodeA0(reading("VDC", "V=", 2, 4.5), 0x83, 715).value()},
         hexBytes("a0")},
    };
}

QByteArray joined(const std::vector<QByteArray> &parts)
{
    QByteArray out;
    for (const QByteArray &p : parts)
        out += p;
    return out;
}

// Readings as whole chunks give them.
std::vector<ReadingRecord> wholeReadings(int deviceType, const std::vector<QByteArray> &frames)
{
    return parseChunks(deviceType, frames);
}

// Runs the stream cut into the given chunks; checks what is kept after every chunk.
std::vector<ReadingRecord> run(int deviceType, const std::vector<QByteArray> &chunks, QString *left)
{
    devicetype = deviceType;
    BTDataManager manager;
    Collector collector(manager);
    for (const QByteArray &chunk : chunks) {
        manager.parseData(chunk);
        // Never more than the start of the longest frame (59 bytes).
        EXPECT_LT(manager.receiveDataString().size(), 2 * 59);
    }
    *left = manager.receiveDataString();
    return collector.records;
}

// The ways reads cut one stream: whole, at each single offset, byte by byte, and in the
// random pieces of a busy line.
std::vector<std::pair<QString, std::vector<QByteArray>>> cuts(const QByteArray &stream)
{
    std::vector<std::pair<QString, std::vector<QByteArray>>> out;
    out.push_back({QStringLiteral("whole"), {stream}});
    for (qsizetype k = 1; k < stream.size(); ++k)
        out.push_back({QStringLiteral("split at %1").arg(k), {stream.left(k), stream.mid(k)}});
    std::vector<QByteArray> bytes;
    for (char c : stream)
        bytes.emplace_back(1, c);
    out.push_back({QStringLiteral("byte by byte"), bytes});
    QRandomGenerator random(33);
    for (int run = 0; run < 5; ++run) {
        std::vector<QByteArray> pieces;
        for (qsizetype at = 0; at < stream.size();) {
            const qsizetype n = 1 + random.bounded(40);
            pieces.push_back(stream.mid(at, n));
            at += n;
        }
        out.push_back({QStringLiteral("random pieces %1").arg(run), pieces});
    }
    return out;
}

} // namespace

TEST(StreamFraming, EveryFamilyFindsItsFramesHoweverReadsCutThem)
{
    const QByteArray noise = hexBytes("00557fff");
    for (const Family &f : families()) {
        SCOPED_TRACE(f.name);
        const auto &fr = f.frames;
        const std::vector<ReadingRecord> all = wholeReadings(f.deviceType, fr);
        ASSERT_EQ(all.size(), fr.size());
        const std::vector<ReadingRecord> lastTwo(all.begin() + 1, all.end());
        struct Case
        {
            const char *what;
            QByteArray stream;
            std::vector<ReadingRecord> expected;
        };
        const Case cases[] = {
            {"joined", joined(fr), all},
            {"junk before and between", noise + fr[0] + noise + fr[1] + noise + fr[2] + noise, all},
            {"a stray start byte before each frame", f.stray + fr[0] + f.stray + fr[1] + f.stray + fr[2], all},
            {"a frame cut short, then whole ones", fr[0].left(fr[0].size() / 2) + fr[1] + fr[2], lastTwo},
            {"a cut-off start, then whole ones", f.stray + fr[0].mid(1, 5) + fr[1] + fr[2], lastTwo},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            for (const auto &[how, chunks] : cuts(c.stream)) {
                SCOPED_TRACE(how.toStdString());
                QString left;
                const std::vector<ReadingRecord> got = run(f.deviceType, chunks, &left);
                ASSERT_EQ(got, c.expected);
                // A stream that ends on a frame's end leaves nothing waiting.
                EXPECT_TRUE(left.isEmpty()) << left.toStdString();
            }
        }
    }
}

TEST(StreamFraming, NoFamilyFindsFramesInAnotherFamilysBytes)
{
    // The 14-byte families are read whatever the model; 7370 frames only with model 7370,
    // A0 records with any other model. Nothing else is made of another family's bytes.
    const std::vector<Family> all = families();
    for (const Family &bytes : all) {
        for (const int model : {7140, 7260, 7370, 7380}) {
            SCOPED_TRACE(std::string(bytes.name) + " bytes, model " + std::to_string(model));
            const bool fourteen = bytes.deviceType == 7140 || bytes.deviceType == 7260;
            const bool read = fourteen || (bytes.deviceType == 7370) == (model == 7370);
            // The 715's type 86 records are longer than other models': read only on a 715.
            if (bytes.deviceType == 715 && model != 7370)
                continue;
            if (!read) {
                QString left;
                const auto got = run(model, {joined(bytes.frames) + joined(bytes.frames)}, &left);
                EXPECT_TRUE(got.empty()) << got.size();
            } else {
                const auto once = wholeReadings(bytes.deviceType, bytes.frames);
                QString left;
                const auto got = run(model, {joined(bytes.frames)}, &left);
                EXPECT_EQ(got, once);
            }
        }
    }
}
