// The frame finder: chunking, junk, buffer rules, the 14-byte tests and the model switch.
#include "BTDataManagerDelegate.h"
#include "LogCapture.h"
#include "MeterEncoders.h"
#include "ProtocolTestSupport.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Builds a 7370 frame of 50 bytes. Such a reading has two digits before the point, so 1.5 comes
// back as "01.500", where the A0 form gives "1.500".
QByteArray vdc7370(double value)
{
    SimReading r;
    r.function = r.unit = QStringLiteral("VDC");
    r.decimals = 3;
    r.value = value;
    return *MeterEncoders::encode7370(r);
}

// Builds a record that starts with a0 and the type byte. Type 86 is encoded as a frequency, and
// its length depends on the device type: 21 bytes in general, 30 on the 715. The device type given
// here must therefore match the one used for parsing.
QByteArray vdcA0(double value, int type = 0x80, int deviceType = 7380)
{
    SimReading r;
    r.function = QStringLiteral("VDC");
    r.unit = QStringLiteral("V=");
    r.decimals = 3;
    r.value = value;
    r.autoRange = true;
    if (type == 0x86) {
        r.function = QStringLiteral("HZ");
        r.unit = QStringLiteral("HZ");
    }
    return *MeterEncoders::encodeA0(r, type, deviceType);
}

// A record without a value still takes a place in the list, so a wrongly accepted frame cannot go
// unnoticed.
QStringList values(const std::vector<ReadingRecord> &records)
{
    QStringList out;
    for (const ReadingRecord &r : records)
        out << r.dataValue.value_or(QStringLiteral("<none>"));
    return out;
}

// In a 14-byte frame the high half of each byte is its position, 1 to e, and this is what
// identifies the frame in place of a header.
const QByteArray Sample7140 = hexBytes("102030405265708190a0b0c0ddea");

// What a fresh dispatcher makes of the chunks: the reading values and the hex it keeps.
struct Outcome
{
    QStringList values;
    // Kept as hex text, so each byte held back counts as two characters.
    QString left;
};

Outcome parse(int deviceType, const std::vector<QByteArray> &chunks)
{
    Outcome outcome;
    outcome.values = values(parseChunks(deviceType, chunks, &outcome.left));
    return outcome;
}

} // namespace

// Each row gives the chunks, the values expected in order and what must stay buffered. Bytes
// before a header are thrown away, while an unfinished frame is held from its header on: 10 bytes
// of a second frame leave 20 characters.
TEST(BTDataManager, Chunking7370)
{
    const QByteArray a = vdc7370(1.5), b = vdc7370(2.5);
    const QByteArray junk = hexBytes("0102030405");
    struct Case
    {
        const char *what;
        std::vector<QByteArray> chunks;
        QStringList values;
        QString left;
    };
    // In the byte boundary row the header text appears only from the middle of a byte. The 60
    // filler bytes are more than a 50-byte frame needs, so a header accepted there by mistake
    // would find enough data to be taken for a frame.
    const Case cases[] = {
        {"whole frame", {a}, {"01.500"}, ""},
        {"split 30 + 20", {a.left(30), a.mid(30)}, {"01.500"}, ""},
        {"first part alone yields nothing", {a.left(30)}, {}, QString::fromLatin1(a.left(30).toHex())},
        {"junk before the frame goes with it", {junk + a}, {"01.500"}, ""},
        {"junk between frames", {a + junk + b}, {"01.500", "02.500"}, ""},
        {"two frames in a chunk", {a + b}, {"01.500", "02.500"}, ""},
        {"split header", {junk + a.left(2), a.mid(2) + b.left(1), b.mid(1)}, {"01.500", "02.500"}, ""},
        {"frame then a partial one", {a + b.left(10)}, {"01.500"}, QString::fromLatin1(b.left(10).toHex())},
        {"header only at byte boundaries", {hexBytes("0f0aa55f") + QByteArray(60, '\x22')}, {}, ""},
        {"a frame cut short by the next header is dropped", {a.left(20) + b}, {"02.500"}, ""},
        {"...also when the rest comes later", {a.left(20) + b.left(10), b.mid(10)}, {"02.500"}, ""},
        {"empty chunk is harmless", {QByteArray(), a, QByteArray()}, {"01.500"}, ""},
    };
    for (const Case &c : cases) {
        // Names the row in a failure message, as all rows share the same two checks.
        SCOPED_TRACE(c.what);
        const Outcome outcome = parse(7370, c.chunks);
        EXPECT_EQ(outcome.values, c.values);
        EXPECT_EQ(outcome.left, c.left);
    }
}

// Unlike the 7370 format, the length here follows from the type byte, so the finder must read the
// type before it knows how much to wait for.
TEST(BTDataManager, ChunkingA0)
{
    const QByteArray a = vdcA0(1.5), b = vdcA0(2.5);
    const QByteArray junk = hexBytes("0102030405");
    struct Case
    {
        const char *what;
        int deviceType;
        std::vector<QByteArray> chunks;
        QStringList values;
        QString left;
    };
    // The stray a081 claims 59 bytes while only 29 are there. Waiting for the rest would hold up
    // the real record behind it, so a complete record further on is delivered at once and the
    // stray start is dropped. A type with no known length, such as 87, is skipped in the same
    // search.
    const Case cases[] = {
        {"two records in a chunk", 7380, {a + b}, {"1.500", "2.500"}, ""},
        {"split record", 7380, {a.left(10), a.mid(10)}, {"1.500"}, ""},
        {"junk before the first header is dropped", 7380, {junk + a}, {"1.500"}, ""},
        {"junk between records", 7380, {a + junk + b}, {"1.500", "2.500"}, ""},
        {"a chunk ending mid-record gives the whole ones before", 7380, {a + b.left(10)}, {"1.500"},
         QString::fromLatin1(b.left(10).toHex())},
        {"...and the rest completes the next", 7380, {a + b.left(10), b.mid(10)}, {"1.500", "2.500"}, ""},
        {"a record cut short before a whole one", 7380, {a.left(12) + b}, {"2.500"}, ""},
        {"a stray header of a longer type before a record", 7380, {hexBytes("a081") + a}, {"1.500"}, ""},
        {"type 86 is 21 bytes on other meters", 7380, {vdcA0(50, 0x86, 7380)}, {"50.000"}, ""},
        {"type 86 is 30 bytes on the 715", 715, {vdcA0(50, 0x86, 715)}, {"50.000"}, ""},
        {"any other model reads A0 records", 0, {a}, {"1.500"}, ""},
        {"unknown type skipped", 7380, {hexBytes("a08711") + a}, {"1.500"}, ""},
        {"header only at byte boundaries", 7380, {hexBytes("1a08") + a}, {"1.500"}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = parse(c.deviceType, c.chunks);
        EXPECT_EQ(outcome.values, c.values);
        EXPECT_EQ(outcome.left, c.left);
    }
}

TEST(BTDataManager, MisalignedA0RecordIsLoggedAndCostsOnlyItsHeader)
{
    LogCapture log;
    // The format is chosen from this global when data is parsed, so it must be set before the
    // first chunk.
    devicetype = 7380;
    BTDataManager manager;
    Collector collector(manager);
    const QByteArray good = vdcA0(1.5);
    // A header inside junk claims 27 bytes that reach into the real record behind it and
    // do not end in a1: it is told, and the record behind it is still read.
    QByteArray bogus = hexBytes("a080") + QByteArray(10, '\x22');
    // The false start is 12 bytes long, so its claimed 27 reach 15 bytes into the good record.
    // Only the header may be dropped and the search resumed right behind it; skipping all 27 would
    // destroy the good record too.
    manager.parseData(bogus + good);
    EXPECT_EQ(log.count(QStringLiteral("A0 record that does not end in a1, dropped:")), 1);
    for (const QString &line : log.lines()) // one language on the console
        EXPECT_FALSE(line.contains(QRegularExpression(QStringLiteral("\\p{Han}")))) << line.toStdString();
    EXPECT_EQ(values(collector.records), QStringList{"1.500"});
}

TEST(BTDataManager, FourteenByteFramesInTheStream)
{
    QByteArray like7140 = Sample7140;
    // Changes byte 9 from 90 to 80. One wrong position is enough to reject the whole frame.
    like7140[8] = char(0x80); // high half of byte 9 is not 9
    const QByteArray a = vdc7370(1.5);
    struct Case
    {
        const char *what;
        int deviceType;
        std::vector<QByteArray> chunks;
        QStringList values;
    };
    // In the row between 7370 frames the 14-byte reading is delivered first although it lies in
    // the middle of the chunk, so readings of the two kinds do not keep stream order. Taking it
    // out must leave the frames on both sides whole. The last row splits a frame 5 + 9, which
    // shows that these frames too are put together across chunks.
    const Case cases[] = {
        {"a broken position half is no frame", 7370, {like7140}, {}},
        {"two frames in one chunk", 7370, {Sample7140 + Sample7140}, {"0.0037", "0.0037"}},
        {"inside a longer chunk", 7380, {hexBytes("0102") + Sample7140 + hexBytes("0304")}, {"0.0037"}},
        {"between 7370 frames", 7370, {a + Sample7140 + a}, {"0.0037", "01.500", "01.500"}},
        {"whatever the model", 0, {Sample7140.left(5), Sample7140.mid(5)}, {"0.0037"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = parse(c.deviceType, c.chunks);
        EXPECT_EQ(outcome.values, c.values);
        // Nothing may stay behind in any row, not even the rejected frame or the junk around a
        // good one.
        EXPECT_EQ(outcome.left, QString());
    }
}

TEST(BTDataManager, DeviceTypeSwitch)
{
    devicetype = 7380;
    BTDataManager manager;
    Collector collector(manager);
    manager.parseData(vdc7370(1.5)); // an A0 meter ignores 7370 frames
    EXPECT_TRUE(collector.records.empty());
    // Removes anything the ignored frame may have left, so that the next model starts with an
    // empty buffer.
    manager.clearBuffer();
    // The same manager goes on with a new type: the type is looked up per parse, not fixed at
    // construction.
    devicetype = 7370;
    manager.parseData(vdc7370(2.5));
    devicetype = 7380;
    manager.parseData(vdcA0(3.5));
    devicetype = 715;
    // With the type still at 7380 this 30-byte record would be measured as 21 bytes and not end
    // where it should.
    manager.parseData(vdcA0(50, 0x86, 715));
    EXPECT_EQ(values(collector.records), (QStringList{"02.500", "3.500", "50.000"}));
}

TEST(BTDataManager, BufferIsBounded)
{
    LogCapture log;
    for (int type : {7370, 7380}) {
        SCOPED_TRACE(type);
        devicetype = type;
        BTDataManager manager;
        Collector collector(manager);
        const QByteArray noHeader(128, '\x11');
        // Feeds 25,600 bytes, which is 51,200 hex characters, without a single header.
        for (int i = 0; i < 200; ++i) {
            manager.parseData(noHeader);
            // The limit holds after every chunk, not only at the end, so the buffer may not
            // overshoot and shrink later.
            ASSERT_LE(manager.receiveDataString().size(), BTDataManager::BufferLimitHexChars);
        }
        // Still finds frames afterwards, also one whose header straddles a chunk boundary.
        const QByteArray frame = type == 7370 ? vdc7370(1.5) : vdcA0(1.5);
        // Only the first header byte arrives here. Trimming must therefore keep a tail that could
        // be the start of a header, or the frame completed by the next chunk would be lost.
        manager.parseData(noHeader + frame.left(1));
        manager.parseData(frame.mid(1));
        ASSERT_EQ(collector.records.size(), 1u);
        EXPECT_TRUE(log.contains(QStringLiteral("no frame in")));
    }
}

TEST(BTDataManager, BoundKeepsTheLastHeader)
{
    devicetype = 7380;
    BTDataManager manager;
    Collector collector(manager);
    const QByteArray record = vdcA0(4.25);
    // Junk after a record's start: only the start that may still become a record is kept.
    QByteArray stream = record.left(20) + QByteArray(3000, '\x22') + record.left(20);
    manager.parseData(stream);
    // The first start is refuted, as its 27th byte is junk and not a1. The second has 20 of its 27
    // bytes and may still be completed, so exactly its 40 characters remain.
    EXPECT_EQ(manager.receiveDataString(), QString::fromLatin1(record.left(20).toHex()));
    // The missing 7 bytes complete the kept start.
    manager.parseData(record.mid(20));
    EXPECT_EQ(values(collector.records), QStringList{"4.250"});
}

TEST(BTDataManager, DelegateAndListeners)
{
    struct Delegate : BTDataManagerDelegate
    {
        void dataManager(BTDataManager *, const ReadingRecord &record) override
        {
            values << *record.dataValue;
        }
        QStringList values;
    };
    devicetype = 7380;
    BTDataManager manager;
    // Without any receiver frames are still consumed.
    manager.parseData(vdcA0(1.0));
    // Consuming does not depend on anyone listening; otherwise a receiver attached later would get
    // old readings first.
    EXPECT_TRUE(manager.receiveDataString().isEmpty());

    Delegate delegate;
    manager.setDelegate(&delegate);
    QStringList first, second;
    // Declared before the first listener, which captures it by reference, and filled in only when
    // the second is added. It is read during delivery, when the value is already there.
    BTDataManager::ListenerId secondId = 0;
    const auto firstId = manager.addListener([&](const ReadingRecord &r) {
        first << *r.dataValue;
        manager.removeListener(secondId); // removal during delivery
    });
    secondId = manager.addListener([&](const ReadingRecord &r) { second << *r.dataValue; });
    manager.parseData(vdcA0(2.0));
    EXPECT_EQ(delegate.values, QStringList{"2.000"});
    EXPECT_EQ(first, QStringList{"2.000"});
    // The second listener was removed before its turn came, so it misses even the reading being
    // delivered.
    EXPECT_TRUE(second.isEmpty());
    manager.removeListener(firstId);
    manager.setDelegate(nullptr);
    // With the delegate cleared and both listeners removed, this reading must reach nobody.
    manager.parseData(vdcA0(3.0));
    EXPECT_EQ(first, QStringList{"2.000"});
    EXPECT_EQ(delegate.values, QStringList{"2.000"});
}

// The listener list changes while it is being walked. An added listener waits for the next
// reading, whereas a removed one gets no further calls.
TEST(BTDataManager, ListenersAddedOrRemovedWhileDeliveringTakeEffectFromTheNextReading)
{
    devicetype = 7380;
    BTDataManager manager;
    QStringList added, selfRemoving, kept;
    BTDataManager::ListenerId selfId = 0;
    // Without this flag each reading would add one more listener, and the values would show up
    // several times.
    bool addedOne = false;
    manager.addListener([&](const ReadingRecord &r) {
        kept << *r.dataValue;
        if (!addedOne) {
            addedOne = true;
            // Added during the first reading: hears from the second on, in order.
            manager.addListener([&](const ReadingRecord &later) { added << *later.dataValue; });
        }
    });
    selfId = manager.addListener([&](const ReadingRecord &r) {
        selfRemoving << *r.dataValue;
        // The function being removed is the one running, so its captures must stay alive until it
        // returns.
        manager.removeListener(selfId); // from inside its own call
    });
    for (double v : {1.0, 2.0, 3.0})
        manager.parseData(vdcA0(v));
    EXPECT_EQ(kept, (QStringList{"1.000", "2.000", "3.000"}));
    EXPECT_EQ(selfRemoving, QStringList{"1.000"});
    EXPECT_EQ(added, (QStringList{"2.000", "3.000"}));

    // Removed outside a delivery: gone at once; an unknown id changes nothing.
    manager.removeListener(12345);
    manager.parseData(vdcA0(4.0));
    // Three further readings after the first give three entries: the listener added during
    // delivery stays registered like any other.
    EXPECT_EQ(added, (QStringList{"2.000", "3.000", "4.000"}));
}

TEST(BTDataManager, ReceiverMayParseOrClearWhileDelivering)
{
    devicetype = 7370;
    BTDataManager manager;
    QStringList seen;
    const QByteArray a = vdc7370(1.5), b = vdc7370(2.5), c = vdc7370(3.5);
    // Feeds the extra frame once only; otherwise every reading would trigger another parse without
    // end.
    bool fed = false;
    manager.addListener([&](const ReadingRecord &r) {
        seen << *r.dataValue;
        if (!fed) {
            fed = true;
            manager.parseData(c); // handled after the chunk in hand
        }
    });
    manager.parseData(a + b);
    // The nested frame comes last. Parsing it on the spot would have given 01.500, 03.500, 02.500
    // and changed the buffer under the running loop.
    EXPECT_EQ(seen, (QStringList{"01.500", "02.500", "03.500"}));

    seen.clear();
    BTDataManager other;
    other.addListener([&](const ReadingRecord &r) {
        seen << *r.dataValue;
        // Clearing from inside a delivery also cancels the frames of the current chunk not yet
        // delivered, so the second and third never arrive.
        other.clearBuffer();
    });
    other.parseData(a + b + c);
    EXPECT_EQ(seen, QStringList{"01.500"});
    EXPECT_TRUE(other.receiveDataString().isEmpty());
}

TEST(BTDataManager, TextHelpers)
{
    // Cuts the text in front of the first head that starts on an even digit. In "1a08a08012" the
    // match at digit 1 lies across two bytes and is passed over for the one at digit 4. If there
    // is no aligned match, the text comes back unchanged.
    EXPECT_EQ(BTDataManager::filterHead(QStringLiteral("0011a0801234"), QStringLiteral("a08")),
              QStringLiteral("a0801234"));
    EXPECT_EQ(BTDataManager::filterHead(QStringLiteral("1a08a08012"), QStringLiteral("a08")),
              QStringLiteral("a08012"));
    EXPECT_EQ(BTDataManager::filterHead(QStringLiteral("1a0812"), QStringLiteral("a08")),
              QStringLiteral("1a0812"));
    // Checks only the two ends, a08 in front and a1 behind. These 4 bytes pass although a record
    // of type 80 has 27, so the length has to be checked separately.
    EXPECT_TRUE(BTDataManager::isDataEqualToString(QStringLiteral("a080ffa1")));
    EXPECT_FALSE(BTDataManager::isDataEqualToString(QStringLiteral("a080ffa2")));
    EXPECT_FALSE(BTDataManager::isDataEqualToString(QStringLiteral("a070ffa1")));
    struct Case { const char *type; int deviceType; int length; };
    // Lengths are in hex characters, so 54 means 27 bytes. Zero means no such type, and the finder
    // must treat it as a header to skip rather than a record of no length. Only type 86 depends on
    // the model here.
    const Case cases[] = {
        {"80", 7380, 54}, {"81", 7380, 118}, {"82", 7380, 70}, {"83", 7380, 94}, {"84", 7380, 72},
        {"85", 7380, 68}, {"86", 715, 60}, {"86", 7380, 42}, {"86", 0, 42}, {"87", 7380, 0}, {"8", 7380, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BTDataManager::isEqualToType(QString::fromLatin1(c.type), c.deviceType), c.length) << c.type;
}
