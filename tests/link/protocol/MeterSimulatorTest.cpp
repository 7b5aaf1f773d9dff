// The simulator's frames decode for every model, and key frames change what it shows.
#include "MeterSimulator.h"
#include "ProtocolTestSupport.h"
#include "RemoteKeyFrames.h"

#include <QBuffer>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Uses EXPECT with an empty fallback, since ASSERT cannot be used in a function that returns a
// value.
ReadingRecord decodeNext(MeterSimulator &sim)
{
    const auto records = parseChunks(sim.model(), {sim.nextChunk()});
    EXPECT_EQ(records.size(), 1u);
    return records.empty() ? ReadingRecord() : records[0];
}

} // namespace

TEST(MeterSimulator, EveryModelsFramesDecode)
{
    for (int model : {7140, 7260, 7370, 715, 7380, 7390, 6052, 1000}) {
        SCOPED_TRACE(model);
        MeterSimulator sim(model);
        // Many frames per model, so that the check covers more than the first thing the simulator
        // shows.
        for (int i = 0; i < 300; ++i) {
            const ReadingRecord r = decodeNext(sim);
            ASSERT_TRUE(r.dataValue.has_value());
            ASSERT_FALSE(r.dataValue->isEmpty());
        }
    }
}

TEST(MeterSimulator, KeyFramesChangeTheReading)
{
    for (int model : {7370, 7380, 7260}) {
        SCOPED_TRACE(model);
        MeterSimulator sim(model);
        QSignalSpy keys(&sim, &MeterSimulator::keyPressed);
        const ReadingRecord before = decodeNext(sim);
        EXPECT_EQ(before.dataHoldsign, QStringLiteral(""));

        // The result is dereferenced unchecked, so the models listed above must have a hold frame.
        const QByteArray hold = *RemoteKeyFrames::frame(model, RemoteKeyFrames::Hold, false);
        // Split across two writes, with a stray byte in front.
        sim.receiveBytes(QByteArray(1, '\x42') + hold.left(2));
        // The key must be recognised once the rest arrives, so the simulator has to keep the first
        // two bytes and skip the stray one.
        sim.receiveBytes(hold.mid(2));
        ASSERT_EQ(keys.count(), 1);
        EXPECT_EQ(keys.at(0).at(0).toInt(), int(RemoteKeyFrames::Hold));
        const ReadingRecord held = decodeNext(sim);
        EXPECT_EQ(held.dataHoldsign, QStringLiteral("HOLD"));
        EXPECT_EQ(decodeNext(sim).dataValue, held.dataValue); // a held display stays

        const QByteArray mode = *RemoteKeyFrames::frame(model, RemoteKeyFrames::Range, true);
        sim.receiveBytes(mode);
        EXPECT_EQ(keys.count(), 2);
        // The second signal argument follows the model: the same request with true is reported as
        // false on the 7380.
        EXPECT_EQ(keys.at(1).at(1).toBool(), model == 7370 || model == 7260);
    }
}

TEST(MeterSimulator, WritesFramesToDevices)
{
    MeterSimulator sim(7370);
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    sim.addDevice(&out);
    sim.setRate(200);
    // Attached before start so that no chunk goes uncounted.
    QSignalSpy sent(&sim, &MeterSimulator::chunkSent);
    sim.start();
    ASSERT_TRUE(sent.wait(2000));
    // Stopped before comparing, so that the buffer and the count no longer change. Each chunk is
    // one frame of 50 bytes.
    sim.stop();
    EXPECT_EQ(out.data().size(), 50 * sent.count());
    EXPECT_TRUE(out.data().startsWith(QByteArray::fromHex("f0aa55")));
}
