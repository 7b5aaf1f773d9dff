// Frame finder throughput per meter family, with and without 1 MiB of bytes that hold no
// header in front of the frames. Compare bytes_per_second of each pair: the prefixed run
// must stay within 2x of the clean one per byte.
#include "BTDataManager.h"
#include "DeviceType.h"
#include "MeterSimulator.h"

#include <QLoggingCategory>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int FramesPerRun = 2000;
constexpr qsizetype PrefixBytes = 1 << 20;
constexpr qsizetype ConnectorChunk = 128; // what one stream event reads at most

struct Stream
{
    std::vector<QByteArray> chunks;
    qint64 bytes = 0;
};

Stream frames(int model)
{
    MeterSimulator simulator(model);
    Stream s;
    for (int i = 0; i < FramesPerRun; ++i) {
        s.chunks.push_back(simulator.nextChunk());
        s.bytes += s.chunks.back().size();
    }
    return s;
}

// Bytes that never start a frame of any family, in connector-sized chunks.
Stream noHeaderPrefix()
{
    QRandomGenerator rng(7);
    Stream s;
    for (qsizetype done = 0; done < PrefixBytes; done += ConnectorChunk) {
        QByteArray chunk(ConnectorChunk, Qt::Uninitialized);
        for (char &c : chunk)
            c = char(rng.bounded(0x00, 0xa0)); // below a0 and f0: no A0 or 7370 header
        s.chunks.push_back(chunk);
        s.bytes += chunk.size();
    }
    return s;
}

void runFinder(benchmark::State &state, int model, bool withPrefix)
{
    QLoggingCategory::setFilterRules(QStringLiteral("zova.frames.warning=false"));
    const Stream clean = frames(model);
    const Stream prefix = withPrefix ? noHeaderPrefix() : Stream();
    devicetype = model;
    qint64 readings = 0;
    for (auto _ : state) {
        BTDataManager manager;
        manager.addListener([&readings](const ReadingRecord &r) {
            benchmark::DoNotOptimize(r.dataValue);
            ++readings;
        });
        for (const QByteArray &chunk : prefix.chunks)
            manager.parseData(chunk);
        for (const QByteArray &chunk : clean.chunks)
            manager.parseData(chunk);
    }
    state.SetBytesProcessed(state.iterations() * (clean.bytes + prefix.bytes));
    state.counters["readings"] = benchmark::Counter(double(readings), benchmark::Counter::kIsRate);
    if (readings != qint64(state.iterations()) * FramesPerRun)
        state.SkipWithError("not every frame was decoded");
}

} // namespace

BENCHMARK_CAPTURE(runFinder, clean_7140, 7140, false);
BENCHMARK_CAPTURE(runFinder, prefixed_7140, 7140, true);
BENCHMARK_CAPTURE(runFinder, clean_7260, 7260, false);
BENCHMARK_CAPTURE(runFinder, prefixed_7260, 7260, true);
BENCHMARK_CAPTURE(runFinder, clean_7370, 7370, false);
BENCHMARK_CAPTURE(runFinder, prefixed_7370, 7370, true);
BENCHMARK_CAPTURE(runFinder, clean_A0_7380, 7380, false);
BENCHMARK_CAPTURE(runFinder, prefixed_A0_7380, 7380, true);
BENCHMARK_CAPTURE(runFinder, clean_A0_715, 715, false);
BENCHMARK_CAPTURE(runFinder, prefixed_A0_715, 715, true);
