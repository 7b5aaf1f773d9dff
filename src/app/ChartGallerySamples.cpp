/*
 * Collects the series that the chart gallery draws, with their titles, colours, marker pictures
 * and value range. fromStore() tries recordings first, then project records, then generated data,
 * and moves on only when a source gave no series with readings. Whichever source wins goes through
 * fromLines(), which works out the range and gives each series its look.
 */
#include "ChartGallerySamples.h"

#include "ZOVADBManager.h"

#include <algorithm>
#include <cmath>

namespace {

const QStringList kPalette{QStringLiteral("38 190 255"), QStringLiteral("0 246 82"), QStringLiteral("255 159 10"),
                           QStringLiteral("255 69 58"), QStringLiteral("191 90 242")};

} // namespace

// The two sine waves keep values within 5.0 ± 2.6, so between 2.4 and 7.6. With phase 0 the first
// reading is 5.0, has the text "5.0000" and is named Rec_1.
std::vector<ZOVAHistoryDetailModel> ChartGallerySamples::generatedSeries(int count, double phase)
{
    std::vector<ZOVAHistoryDetailModel> out;
    for (int i = 0; i < count; ++i) {
        ZOVAHistoryDetailModel m;
        m.value = float(5.0 + 2.0 * std::sin(i / 4.0 + phase) + 0.6 * std::sin(i * 1.7 + phase));
        m.recordNumble = i * 100;
        m.valueExtra = QString::asprintf("%.4f", double(m.value));
        m.valueName = QStringLiteral("Rec_%1").arg(i + 1);
        m.valueUnit = QStringLiteral("V");
        m.valueType = QStringLiteral("DCV");
        out.push_back(m);
    }
    return out;
}

ChartGallerySamples ChartGallerySamples::fromLines(const MultiLineSeries &lines, const QStringList &titles)
{
    ChartGallerySamples s;
    s.lines = lines;
    s.titles = titles;
    // The first usable reading sets both limits. Starting from 0 instead would make 0 the minimum
    // of a series that runs from 3 to 7. With no usable reading both limits stay 0.
    bool any = false;
    for (const auto &series : s.lines.series) {
        for (const ZOVAHistoryDetailModel &m : series) {
            // Over-range readings would flatten every other one.
            if (std::abs(m.value) >= 100000.0f || !std::isfinite(m.value))
                continue;
            s.max = any ? std::max(s.max, double(m.value)) : double(m.value);
            s.min = any ? std::min(s.min, double(m.value)) : double(m.value);
            any = true;
        }
    }
    for (size_t i = 0; i < s.lines.series.size(); ++i) {
        // Colours repeat once the palette is used up: with five entries, series 5 gets the colour
        // of series 0.
        s.colors << kPalette[int(i % size_t(kPalette.size()))];
        s.images << QStringLiteral("home_meter_button_curve_dian");
    }
    return s;
}

ChartGallerySamples ChartGallerySamples::fromStore(ZOVADBManager &db)
{
    MultiLineSeries lines;
    QStringList titles;
    std::vector<ZOVAHistoryModel> recordings = db.getAllHistory();
    // Lists come oldest first; the gallery wants the newest.
    for (auto it = recordings.rbegin(); it != recordings.rend() && int(lines.series.size()) < kMaxSeries; ++it) {
        std::vector<ZOVAHistoryDetailModel> readings = db.getHistoryDetailByRecordId(it->historyRecordID);
        if (readings.empty())
            continue;
        lines.series.push_back(std::move(readings));
        titles << it->recordName.value_or(QStringLiteral("Recording %1").arg(it->historyRecordID));
    }
    if (lines.series.empty()) {
        // Marks the series as project records; the gallery picks its caption by this value.
        lines.modelType = 1;
        std::vector<ZOVAEngineerRecordModel> records = db.getAllEngineerRecords();
        for (auto it = records.rbegin(); it != records.rend() && int(lines.series.size()) < kMaxSeries; ++it) {
            std::vector<ZOVAHistoryDetailModel> readings =
                db.getHistoryDetailByEngineerID(it->engineerID, it->engineerRecordID);
            if (readings.empty())
                continue;
            lines.series.push_back(std::move(readings));
            titles << it->engineerRecordName.value_or(QStringLiteral("Project record %1").arg(it->engineerRecordID));
        }
    }
    if (lines.series.empty()) {
        // Undoes the 1 set above, since the search through project records found nothing either.
        lines.modelType = 0;
        lines.series = {generatedSeries(40, 0.0), generatedSeries(40, 1.3)};
        titles = QStringList{QStringLiteral("Generated 1"), QStringLiteral("Generated 2")};
        ChartGallerySamples s = fromLines(lines, titles);
        s.generated = true;
        return s;
    }
    return fromLines(lines, titles);
}

const std::vector<ZOVAHistoryDetailModel> &ChartGallerySamples::firstSeries() const
{
    // Static, so that the returned reference outlives the call. Otherwise the reference points
    // into lines and holds only while lines is left unchanged.
    static const std::vector<ZOVAHistoryDetailModel> none;
    for (const auto &s : lines.series) {
        if (!s.empty())
            return s;
    }
    return none;
}
