/*
 * Turns readings into trend points timed from a movable base. The portrait and landscape entries
 * both build a point, append it, and then either restart the list and the base because no graph
 * shows, or let the once-per-second filter decide whether the graphs get it. The base exists as
 * text and as a parsed time, which have to change together.
 */
#include "LiveTrend.h"

#include "ReadingNumber.h"

#include <QLocale>

#include <limits>

void LiveTrend::resetTimeBase(const QDateTime &now)
{
    m_timeBase = secondText(now);
    // What the text reads back as: the wall-clock second of `now`. Kept in the same kind of
    // time as `now` (UTC offset and all): made anew as local time, it would cost a time-zone
    // lookup per reading.
    m_base = now.addMSecs(-now.time().msec());
}

void LiveTrend::setTimeBase(const QString &text)
{
    m_timeBase = text;
    m_base = QDateTime::fromString(text, TimeBaseFormat);
}

const QString &LiveTrend::secondText(const QDateTime &now) const
{
    const QDate date = now.date();
    const int second = now.time().msecsSinceStartOfDay() / 1000;
    // Date and second together are the key: the second of the day alone would match the same time
    // on another day. The returned reference is to this cache, so a call in a later second changes
    // its text.
    if (date != m_textDate || second != m_textSecond) {
        m_text = QLocale::c().toString(now, TimeBaseFormat);
        m_textDate = date;
        m_textSecond = second;
    }
    return m_text;
}

int LiveTrend::hundredthsSinceBase(const QDateTime &now) const
{
    if (!m_base.isValid())
        return 0;
    // A reading 2,350 ms after the base gives 235; a clock set back gives a negative count.
    const qint64 hundredths = m_base.msecsTo(now) / 10;
    // An int holds about 248 days of hundredths; beyond that the count stays at the limit instead
    // of wrapping.
    if (hundredths > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (hundredths < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return int(hundredths);
}

ZOVAHistoryDetailModel LiveTrend::makePoint(const std::optional<QString> &valueText, const QDateTime &now) const
{
    ZOVAHistoryDetailModel point;
    point.recordTime = secondText(now);
    point.recordNumble = hundredthsSinceBase(now);
    point.value = ReadingNumber::value(valueText);
    point.valueUnit = QStringLiteral("N");
    return point;
}

std::optional<ZOVAHistoryDetailModel> LiveTrend::plotIfNewSecond(const ZOVAHistoryDetailModel &point)
{
    // Integer division comes first: 235 and 299 both give second 2, so only the earlier one is
    // plotted. m_lastXSec survives a new time base, so a point in second 0 passes only if the
    // previous point lay in another second.
    const float second = float(point.recordNumble / 100);
    std::optional<ZOVAHistoryDetailModel> plotted;
    if (m_lastXSec != second) {
        plotted = point;
        m_isUnRecordData = true;
    }
    m_lastXSec = second;
    return plotted;
}

std::optional<ZOVAHistoryDetailModel> LiveTrend::addPortrait(const std::optional<QString> &valueText,
                                                             const QDateTime &now, bool graphyViewMode)
{
    // Checked before the append, so the list reaches 201 points and the next reading starts it
    // afresh.
    if (m_count > PortraitLimit) {
        clearPoints();
        resetTimeBase(now);
    }
    const ZOVAHistoryDetailModel point = makePoint(valueText, now);
    append(point);
    if (!graphyViewMode) {
        clearPoints();
        resetTimeBase(now);
        return std::nullopt;
    }
    return plotIfNewSecond(point);
}

std::optional<ZOVAHistoryDetailModel> LiveTrend::addLandscape(const std::optional<QString> &valueText,
                                                              const QDateTime &now, bool graphVisible)
{
    const ZOVAHistoryDetailModel point = makePoint(valueText, now);
    append(point);
    if (!graphVisible) {
        clearPoints();
        resetTimeBase(now);
        return std::nullopt;
    }
    return plotIfNewSecond(point);
}

void LiveTrend::append(const ZOVAHistoryDetailModel &point)
{
    m_points.push_back(point);
    // Only the storage is bounded here; m_count keeps counting, as the portrait limit is tested
    // against it.
    if (int(m_points.size()) > PortraitLimit + 1)
        m_points.pop_front();
    if (m_count < std::numeric_limits<int>::max())
        ++m_count;
}

void LiveTrend::clearPoints()
{
    m_points.clear();
    m_count = 0;
}
