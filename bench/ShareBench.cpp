// Sharing codecs against Qt's own, in the same run. Run: zova-bench --benchmark_filter=Share
//  - ShareJson10MB: parse a 10 MB reply and write it back as compact UTF-8 (ours: the
//    parser, the writer and the text's UTF-8; Qt: QJsonDocument::fromJson and toJson), in
//    eleven interleaved pairs after one run of each. Counters ours_ms, qt_ms and ratio
//    (ours / Qt; target <= 1.5), each the median with its _lo / _hi spread.
//  - ShareJsonFirstParse: the parse alone, and the parse and write, as the first of a fresh
//    process (its memory not yet touched) against the later ones in that process (the median
//    of four); nine processes each, taken in turn. Counters parse_first_ms, parse_later_ms,
//    parse_first_ratio (target <= 1.5), first_ms, later_ms, first_ratio for the parse and
//    write, each the median with its spread; qt_parse_first_ratio the same for QJsonDocument.
//    parse_fresh_MB, fresh_MB, qt_parse_fresh_MB: the memory those first runs took that the
//    process had never touched (each page of it a fault), and fresh_ms_per_MB what touching
//    such memory costs there: the first run's excess is about their product.
//  - ShareBase64_16MB: encode and decode 16 MB; counter "ratio" (ours / QByteArray) must stay
//    at or below 2.
//  - ShareMail52MB: mail a 52 MB CSV where no sendmail is installed (built and saved to the
//    Outbox); counter "window_blocked_ms", the longest the window's thread went without
//    turning its event loop, must stay well under 100 (it was 600 when the message was built
//    on that thread); "total_ms" is the time until the mail was saved.
#include "BenchSupport.h"
#include "GTMBase64.h"
#include "MailComposer.h"
#include "TQJsonParser.h"
#include "TQJsonWriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QJsonDocument>

#include <benchmark/benchmark.h>

#include <cstdio>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// A reply shaped like a timeline: many objects with numbers, text and nested lists.
QByteArray reply(qsizetype bytes)
{
    QByteArray out = "{\"statuses\":[";
    for (int i = 0; out.size() < bytes; ++i) {
        if (i)
            out += ',';
        out += "{\"id\":" + QByteArray::number(3500000000000LL + i) + ",\"text\":\"Reading " + QByteArray::number(i)
               + " \\u00b5A at the \\\"probe\\\" \xe6\xb5\x8b\xe9\x87\x8f\",\"geo\":{\"lat\":48." + QByteArray::number(i % 997)
               + ",\"long\":-9.25e1},\"tags\":[\"dmm\",\"share\",null,true,false],\"count\":" + QByteArray::number(i % 140)
               + "}";
    }
    out += "]}";
    return out;
}

double msOf(const std::function<void()> &f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

// Our parser, then (unless parseOnly) our writer straight to UTF-8.
double oursJsonMs(const QByteArray &text, bool parseOnly = false)
{
    return msOf([&] {
        TQJsonParser parser;
        const auto value = parser.objectWithData(text);
        if (!parseOnly) {
            TQJsonWriter writer;
            const QByteArray written = *writer.dataWithObject(*value);
            benchmark::DoNotOptimize(written.size());
        }
    });
}

double qtJsonMs(const QByteArray &text, bool parseOnly = false)
{
    return msOf([&] {
        const QJsonDocument doc = QJsonDocument::fromJson(text);
        if (!parseOnly) {
            const QByteArray written = doc.toJson(QJsonDocument::Compact);
            benchmark::DoNotOptimize(written.size());
        }
    });
}

void ShareJson10MB(benchmark::State &state)
{
    const QByteArray text = reply(10 * 1024 * 1024);
    std::vector<double> ours, qt, ratio;
    // Each side once first: a first run pays for memory the process has not touched yet
    // (ShareJsonFirstParse tells that apart).
    oursJsonMs(text);
    qtJsonMs(text);
    for (auto _ : state) {
        for (int pair = 0; pair < 11; ++pair) {
            ours.push_back(oursJsonMs(text));
            qt.push_back(qtJsonMs(text));
            ratio.push_back(ours.back() / qt.back());
        }
        state.SetIterationTime(spreadOf(ours).median / 1000.0);
    }
    addSpreadCounters(state, "ours_ms", ours);
    addSpreadCounters(state, "qt_ms", qt);
    addSpreadCounters(state, "ratio", ratio);
}
BENCHMARK(ShareJson10MB)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// ms to write into 64 MB of memory new to this process, per MB: what a first run pays for
// each MB of new memory. Mapped on its own, as the heap may hold that much already.
double freshMemoryMsPerMB()
{
    const size_t size = size_t(64) << 20;
    void *mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return 0;
    char *block = static_cast<char *>(mapped);
    const double ms = msOf([&] {
        for (size_t i = 0; i < size; i += 4096)
            block[i] = char(i);
    });
    benchmark::DoNotOptimize(block[size / 2]);
    munmap(mapped, size);
    return ms / 64;
}

// args: "ours" or "qt", then "parse" or "write" (parse and write). Prints the first of the
// process and four later ones in ms, the MB of new memory the first one touched and what
// this process pays a MB of new memory.
const ChildTaskRegistration jsonFirstTask(QStringLiteral("json-first"), [](const QStringList &args) {
    const bool ours = args.value(0) == QLatin1String("ours");
    const bool parseOnly = args.value(1) == QLatin1String("parse");
    const QByteArray text = reply(10 * 1024 * 1024);
    QByteArrayList times;
    long faults = 0;
    for (int i = 0; i < 5; ++i) {
        const long before = minorFaults();
        times << QByteArray::number(ours ? oursJsonMs(text, parseOnly) : qtJsonMs(text, parseOnly), 'f', 3);
        if (i == 0)
            faults = minorFaults() - before;
    }
    const double freshMB = double(faults) * double(sysconf(_SC_PAGESIZE)) / (1 << 20);
    std::printf("%s %.1f %.3f\n", times.join(' ').constData(), freshMB, freshMemoryMsPerMB());
    return 0;
});

// The first of a process over the median of its later ones, for each of nine processes.
bool firstRatios(benchmark::State &state, const QString &side, const QString &what, std::vector<double> &first,
                 std::vector<double> &later, std::vector<double> &ratio, std::vector<double> &freshMB,
                 std::vector<double> &msPerMB)
{
    const QList<QByteArray> out = runChild(QStringLiteral("json-first"), {side, what}).trimmed().split(' ');
    if (out.size() != 7) {
        state.SkipWithError("the JSON process failed");
        return false;
    }
    std::vector<double> rest;
    for (int i = 1; i < 5; ++i)
        rest.push_back(out[i].toDouble());
    first.push_back(out[0].toDouble());
    later.push_back(spreadOf(rest).median);
    ratio.push_back(first.back() / later.back());
    freshMB.push_back(out[5].toDouble());
    msPerMB.push_back(out[6].toDouble());
    return true;
}

void ShareJsonFirstParse(benchmark::State &state)
{
    std::vector<double> first, later, ratio, parseFirst, parseLater, parseRatio, qtFirst, qtLater, qtRatio;
    std::vector<double> freshMB, parseFreshMB, qtFreshMB, msPerMB;
    const QString ours = QStringLiteral("ours"), qt = QStringLiteral("qt");
    const QString write = QStringLiteral("write"), parse = QStringLiteral("parse");
    for (auto _ : state) {
        for (int run = 0; run < 9; ++run) {
            if (!firstRatios(state, ours, parse, parseFirst, parseLater, parseRatio, parseFreshMB, msPerMB)
                || !firstRatios(state, ours, write, first, later, ratio, freshMB, msPerMB)
                || !firstRatios(state, qt, parse, qtFirst, qtLater, qtRatio, qtFreshMB, msPerMB))
                return;
        }
        state.SetIterationTime(spreadOf(parseFirst).median / 1000.0);
    }
    addSpreadCounters(state, "parse_first_ms", parseFirst);
    addSpreadCounters(state, "parse_later_ms", parseLater);
    addSpreadCounters(state, "parse_first_ratio", parseRatio);
    addSpreadCounters(state, "first_ms", first);
    addSpreadCounters(state, "later_ms", later);
    addSpreadCounters(state, "first_ratio", ratio);
    addSpreadCounters(state, "qt_parse_first_ratio", qtRatio);
    state.counters["parse_fresh_MB"] = spreadOf(parseFreshMB).median;
    state.counters["fresh_MB"] = spreadOf(freshMB).median;
    state.counters["qt_parse_fresh_MB"] = spreadOf(qtFreshMB).median;
    addSpreadCounters(state, "fresh_ms_per_MB", msPerMB);
}
BENCHMARK(ShareJsonFirstParse)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void ShareBase64_16MB(benchmark::State &state)
{
    QByteArray data(16 * 1024 * 1024, Qt::Uninitialized);
    uint32_t seed = 11;
    for (auto &b : data) {
        seed = seed * 1664525u + 1013904223u;
        b = char(seed >> 24);
    }
    double ours = 0, qt = 0;
    for (auto _ : state) {
        ours = msOf([&] {
            const auto encoded = GTMBase64::encodeData(data);
            const auto decoded = GTMBase64::decodeData(*encoded);
            benchmark::DoNotOptimize(decoded->size());
        });
        qt = msOf([&] {
            const QByteArray encoded = data.toBase64();
            const QByteArray decoded = QByteArray::fromBase64(encoded);
            benchmark::DoNotOptimize(decoded.size());
        });
        state.SetIterationTime((ours + qt) / 1000.0);
    }
    state.counters["ours_ms"] = ours;
    state.counters["qt_ms"] = qt;
    state.counters["ratio"] = qt > 0 ? ours / qt : 0;
}
BENCHMARK(ShareBase64_16MB)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);


void ShareMail52MB(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("export.csv"));
    {
        QFile file(csv);
        if (!file.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the CSV");
            return;
        }
        const QByteArray row = QStringLiteral("2026-12-12 17:26:41.250,\u6cf5\u7ad9A,DC V,3.301,V\n").toUtf8();
        QByteArray block;
        while (block.size() < (1 << 20))
            block += row;
        for (int i = 0; i < 52; ++i)
            file.write(block);
    }
    MailComposer::setSendmailSearchPath({dir.path()}); // no sendmail there: the Outbox
    double blocked = 0, total = 0;
    for (auto _ : state) {
        MailComposer composer;
        composer.addAttachmentFile(csv, QStringLiteral("text/csv"), QStringLiteral("export.csv"));
        bool done = false;
        QObject::connect(&composer, &MailComposer::didFinishWithResult, [&] { done = true; });
        QElapsedTimer clock, sinceTick;
        qint64 longest = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longest = std::max(longest, sinceTick.nsecsElapsed());
            sinceTick.restart();
        });
        tick.start(1);
        clock.start();
        sinceTick.start();
        composer.send();
        longest = std::max(longest, sinceTick.nsecsElapsed()); // the call itself
        sinceTick.restart();
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        total = double(clock.nsecsElapsed()) / 1e6;
        blocked = double(longest) / 1e6;
        state.SetIterationTime(total / 1000.0);
        QFile::remove(composer.savedPath());
    }
    MailComposer::setSendmailSearchPath({});
    state.counters["window_blocked_ms"] = blocked;
    state.counters["total_ms"] = total;
}
BENCHMARK(ShareMail52MB)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
