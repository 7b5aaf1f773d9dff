// The statistics charts with long series and the profile codec.
// Run: zova-bench --benchmark_filter=MultiLine|StatisticsLine|ProfileCodec
//  - MultiLineScroll/N: five series of N readings; one scroll step (markers for what comes
//    into sight) and one repaint of the 281-point viewport. Grows with N only through the
//    curve path, never through widgets: 10000 should stay within 20x of 100.
//  - StatisticsLineRepaint/N: one repaint of the single-series chart's visible strip.
//  - ProfileCodecEncode / ProfileCodecDecode: one command through each form.
#include "CommandEncoder.h"
#include "MultiLineSeries.h"
#include "MutiLineView.h"
#include "ReplyDecoder.h"
#include "StatisticsLineGeometry.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// Values follow a sine of amplitude 3 around 5, so they stay between 2 and 8, with one wave about
// every 44 readings (2π × 7). `phase` shifts the wave in radians, and record numbers rise by 100
// from 0.
std::vector<ZOVAHistoryDetailModel> series(int n, double phase)
{
    std::vector<ZOVAHistoryDetailModel> out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        out[size_t(i)].value = float(5 + 3 * std::sin(i / 7.0 + phase));
        out[size_t(i)].recordNumble = i * 100;
    }
    return out;
}

void MultiLineScroll(benchmark::State &state)
{
    MultiLineSeries lines;
    // Each series gets its index as the phase, so the five curves are shifted copies that don't
    // lie on top of each other.
    for (int s = 0; s < 5; ++s)
        lines.series.push_back(series(int(state.range(0)), s));
    // The width gives 27 pixels to each reading plus one spare step: 100 readings make 2727
    // pixels, 10000 make 270027.
    MutiLineView view(QRect(0, 0, int((state.range(0) + 1) * 27), 215), lines, {"255 0 0"}, {}, nullptr);
    view.setLineViewMinValueMaxValueXTime(0, 10, 10);
    QImage img(281, 215, QImage::Format_ARGB32_Premultiplied);
    double x = 0;
    for (auto _ : state) {
        // Moves on by one reading and wraps before the viewport would pass the right edge. With
        // 100 readings the limit is 2446, so 2430 + 27 wraps to 11. The lower bound of 1 keeps
        // fmod from dividing by zero when the view is exactly 281 wide.
        x = std::fmod(x + 27, std::max(1.0, view.width() - 281.0));
        // Must come before the render, so that the repaint includes the markers for the new
        // position.
        view.syncMarkers(QRectF(x, 0, 281, 215));
        view.render(&img, QPoint(), QRegion(int(x), 0, 281, 215));
        benchmark::DoNotOptimize(img.bits());
    }
    // Read after the last step, to show whether the marker count follows the viewport or N.
    state.counters["markers"] = double(view.markers().size());
}
BENCHMARK(MultiLineScroll)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

void StatisticsLineRepaint(benchmark::State &state)
{
    std::vector<StatisticsLineGeometry::Sample> samples;
    for (const ZOVAHistoryDetailModel &m : series(int(state.range(0)), 0))
        samples.push_back({m.value, m.recordNumble});
    // The chart ends at the last sample, so the strip drawn below is its rightmost 281 points;
    // `back()` needs at least one sample.
    const double width = StatisticsLineGeometry::xOf(samples.back().recordNumble, 10);
    for (auto _ : state) {
        const auto d = StatisticsLineGeometry::draw(samples, QSizeF(width, 215), 215, 10, {10, 0}, false, true, true,
                                                    QRectF(width - 281, 0, 281, 215));
        benchmark::DoNotOptimize(d.path.data());
    }
}
BENCHMARK(StatisticsLineRepaint)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

QVariantMap field(qlonglong shift)
{
    return {{QStringLiteral("shift"), shift}, {QStringLiteral("max"), 255}, {QStringLiteral("min"), 0}};
}

void ProfileCodecEncode(benchmark::State &state)
{
    const QVariantMap command{
        {QStringLiteral("package_header"), QStringLiteral("a5fa")},
        {QStringLiteral("Config"),
         QVariantList{QVariantMap{{QStringLiteral("Bits"), QVariantMap{{"a", field(0)}, {"b", field(8)}, {"c", field(16)}}}},
                      QVariantMap{{QStringLiteral("Bits"), QVariantMap{{"d", field(0)}}},
                                  {QStringLiteral("total_length"), QVariantMap{{QStringLiteral("length"), 4}}}}}}};
    // Keys match the names under the command's Bits maps, across both Config entries.
    const QVariantMap values{{"a", QStringLiteral("1")}, {"b", QStringLiteral("2")}, {"c", QStringLiteral("3")},
                             {"d", QStringLiteral("4")}};
    for (auto _ : state) {
        // Both forms run in each iteration, so the reported time is their sum.
        benchmark::DoNotOptimize(CommandEncoder::head(command, values, true));
        benchmark::DoNotOptimize(CommandEncoder::raw(command, values));
    }
}
BENCHMARK(ProfileCodecEncode)->Unit(benchmark::kMicrosecond);

void ProfileCodecDecode(benchmark::State &state)
{
    QVariantMap command;
    for (int i = 0; i < 8; ++i) {
        // Ranges of four follow each other without gaps: f0 has 0 to 3, f7 has 28 to 31.
        command.insert(QStringLiteral("f%1").arg(i),
                       QVariantMap{{QStringLiteral("begin"), i * 4}, {QStringLiteral("end"), i * 4 + 3},
                                   {QStringLiteral("Bits"), QVariantMap{{"lo", QVariantMap{{"beginBit", 0}, {"endBit", 3}}}}}});
    }
    const QByteArray reply = QByteArray::fromHex("0102030405060708090a0b0c0d0e0f10");
    for (auto _ : state)
        benchmark::DoNotOptimize(ReplyDecoder::decode(command, reply, ReplyDecoder::Form::Raw));
}
BENCHMARK(ProfileCodecDecode)->Unit(benchmark::kMicrosecond);

} // namespace
