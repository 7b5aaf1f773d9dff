// Sharing codecs against Qt's own, in the same run. Run: zova-bench --benchmark_filter=Share
//  - ShareJson10MB: parse and write a 10 MB reply; counter "ratio" (ours / QJsonDocument)
//    must stay at or below 3.
//  - ShareBase64_16MB: encode and decode 16 MB; counter "ratio" (ours / QByteArray) must stay
//    at or below 2.
//  - ShareMail52MB: mail a 52 MB CSV where no sendmail is installed (built and saved to the
//    Outbox); counter "window_blocked_ms", the longest the window's thread went without
//    turning its event loop, must stay well under 100 (it was 600 when the message was built
//    on that thread); "total_ms" is the time until the mail was saved.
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

void ShareJson10MB(benchmark::State &state)
{
    const QByteArray text = reply(10 * 1024 * 1024);
    double ours = 0, qt = 0;
    for (auto _ : state) {
        ours = msOf([&] {
            TQJsonParser parser;
            const auto value = parser.objectWithData(text);
            TQJsonWriter writer;
            const auto written = writer.stringWithObject(*value);
            benchmark::DoNotOptimize(written->size());
        });
        qt = msOf([&] {
            const QJsonDocument doc = QJsonDocument::fromJson(text);
            const QByteArray written = doc.toJson(QJsonDocument::Compact);
            benchmark::DoNotOptimize(written.size());
        });
        state.SetIterationTime((ours + qt) / 1000.0);
    }
    state.counters["ours_ms"] = ours;
    state.counters["qt_ms"] = qt;
    state.counters["ratio"] = qt > 0 ? ours / qt : 0;
}
BENCHMARK(ShareJson10MB)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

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
