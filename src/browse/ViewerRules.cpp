/*
 * Builds the header and time texts of the viewer from its subject and readings. Layout and time
 * style are decided by testing the localised title text, and the results are passed on as plain
 * flags, so the text builders do not look them up themselves. header() only converts the readings
 * to columns; headerOf() does the work and uses span(), unitTheSame() and Extremes for the parts
 * that depend on readings.
 */
#include "ViewerRules.h"

#include "BrowseText.h"
#include "Extremes.h"
#include "PresentationTest.h"
#include "StoredTimeText.h"

QString ViewerRules::testKey(ViewerSubject::Profile profile)
{
    return profile == ViewerSubject::Recording ? QStringLiteral("DATA_DETAIL_RECORD_MODE")
                                               : QStringLiteral("DATA_DETAIL_ENGINEER_NAME");
}

QString ViewerRules::englishLiteral(ViewerSubject::Profile profile)
{
    return profile == ViewerSubject::Recording ? QStringLiteral("Recording Mode:") : QStringLiteral("Recording Name:");
}

QString ViewerRules::chineseLiteral(ViewerSubject::Profile profile)
{
    return profile == ViewerSubject::Recording ? QStringLiteral("记录模式:") : QStringLiteral("记录名称:");
}

bool ViewerRules::englishLayout(ViewerSubject::Profile profile)
{
    return PresentationTest::textIs(testKey(profile), englishLiteral(profile));
}

bool ViewerRules::chineseTimes(ViewerSubject::Profile profile)
{
    return PresentationTest::textIs(testKey(profile), chineseLiteral(profile));
}

QString ViewerRules::span(ViewerSubject::Profile profile, const QString &first, const QString &last,
                          bool chineseTimes, const StoredTimeText &times)
{
    // The first 10 characters are compared as the day. If either time cannot be parsed, the
    // same-day form below is used.
    const bool otherDay = StoredTimeText::parse(first) && StoredTimeText::parse(last) && first.left(10) != last.left(10);
    // Two whole dates take a line each.
    if (otherDay) {
        const QString between = QStringLiteral("~\n");
        return chineseTimes ? first + between + last : times.listDate(first) + between + times.listDate(last);
    }
    // Cuts by fixed positions: "2024-05-01 10:00:00" and "2024-05-01 10:05:00" give "2024-05-01
    // 10:00:00~10:05:00".
    if (chineseTimes)
        return first.left(19) + u'~' + last.mid(11, 8);
    const QString afterDay = profile == ViewerSubject::Recording ? QStringLiteral(" \n") : QStringLiteral("\n");
    return times.day(first) + afterDay + times.clock(first) + u'~' + times.clock(last);
}

QString ViewerRules::tableTime(const std::optional<QString> &stored, bool chineseTimes, const StoredTimeText &times)
{
    if (!stored)
        return {};
    // A stored text of 11 characters or fewer gives an empty time here.
    return chineseTimes ? stored->mid(11, 8) : times.clock(*stored);
}

bool ViewerRules::unitTheSame(const std::vector<ZOVAHistoryDetailModel> &readings)
{
    std::optional<QString> last;
    for (const ZOVAHistoryDetailModel &r : readings) {
        // Absent, "V", "V" passes, but "V", absent fails: once a unit was seen, a missing one
        // counts as different. An empty list passes.
        if (last && r.valueUnit != last)
            return false;
        last = r.valueUnit;
    }
    return true;
}

bool ViewerRules::unitTheSame(const ReadingColumns &readings)
{
    // Zero stands for no unit seen yet, like the empty optional in the other overload; a zero key
    // after a non-zero one still fails.
    uint32_t last = 0;
    for (size_t i = 0; i < readings.size(); ++i) {
        const uint32_t unit = readings.unitKey(i);
        if (last && unit != last)
            return false;
        last = unit;
    }
    return true;
}

ViewerHeader ViewerRules::header(const ViewerSubject &subject, const std::vector<ZOVAHistoryDetailModel> &readings,
                                 bool englishLayout, bool chineseTimes, const StoredTimeText &times)
{
    return headerOf(subject, ReadingColumns::of(readings), englishLayout, chineseTimes, times);
}

ViewerHeader ViewerRules::headerOf(const ViewerSubject &subject, const ReadingColumns &readings, bool englishLayout,
                                   bool chineseTimes, const StoredTimeText &times)
{
    ViewerHeader h;
    h.englishLayout = englishLayout;
    h.chineseTimes = chineseTimes;
    // Guards each access to a first or last reading; on an empty list size() - 1 would wrap
    // around.
    const bool any = !readings.empty();
    const auto text = [](const std::optional<QString> &t) { return t.value_or(QString()); };
    bool showExtremes = false;
    if (subject.profile == ViewerSubject::Recording) {
        const ZOVAHistoryModel &m = subject.recording;
        // Stored as the English words "Auto" / "Manual"; shown in the person's language.
        if (m.recordMode == QStringLiteral("Auto"))
            h.first = localized("Setting_AUTO");
        else if (m.recordMode == QStringLiteral("Manual"))
            h.first = localized("Setting_MANUAL");
        else
            h.first = text(m.recordMode);
        // A rate is shown for "Auto" recordings only; any other mode leaves it empty.
        h.rate = m.recordMode == QStringLiteral("Auto") ? text(m.sampleRate) : QString();
        if (any)
            h.size = QString::number(readings.size());
        // Set even when the recording has no position: the header then carries an empty text, not
        // an absent value.
        h.gps = text(m.gps);
        h.chartText = text(m.recordFunction);
        // An absent record type differs from "N" too, so its extremes are shown.
        showExtremes = any && m.recordType != QStringLiteral("N");
    } else {
        const ZOVAEngineerRecordModel &m = subject.record;
        h.first = text(m.engineerRecordName);
        h.rate = text(m.engineerRecordRate);
        // Unlike a recording, a project record without readings shows "0" here.
        h.size = QString::number(readings.size());
        if (any)
            h.gps = text(m.engineerRecGPS);
        // The extremes are labelled with the first reading's unit, which would be wrong for
        // readings in mixed units.
        showExtremes = any && unitTheSame(readings);
    }
    if (any) {
        h.span = span(subject.profile, text(readings.time(0)), text(readings.time(readings.size() - 1)),
                      chineseTimes, times);
        const Extremes e = Extremes::ofValues(readings.values());
        if (showExtremes) {
            h.minText = Extremes::label(e.lowest, readings.unit(0));
            h.maxText = Extremes::label(e.highest, readings.unit(0));
        }
        h.hasChart = true;
        // Leaves room above the curve: a highest value of 10 gives a top of 13. The chart takes
        // the NotOL pair, while the texts above use lowest and highest.
        h.chartMax = float(double(e.maxNotOL) * 1.3);
        h.chartMin = e.minNotOL;
    }
    return h;
}
