#include "ColumnLabels.h"

#include <QLocale>

#include <algorithm>

bool ColumnLabels::nameTimes(std::vector<GridLine> &columns, long long count, const TimeOf &timeOf, bool nameDays,
                             const QString &dayFormat)
{
    std::vector<QDateTime> times(columns.size());
    bool any = false;
    for (size_t i = 0; i < columns.size(); ++i) {
        const long long index = columns[i].ordinal - 1;
        if (columns[i].labelled && index >= 0 && index < count && timeOf)
            times[i] = timeOf(index);
        any = any || times[i].isValid();
    }
    if (!any)
        return false;
    QDate lastDay;
    for (size_t i = 0; i < columns.size(); ++i) {
        GridLine &line = columns[i];
        if (!line.labelled)
            continue;
        if (!times[i].isValid()) {
            line.labelled = false;
            line.label.clear();
            continue;
        }
        // Month names, where the format has them, in the one form every table's format reads.
        line.label = QLocale::c().toString(times[i].time(), QStringLiteral("HH:mm:ss"));
        const QDate day = times[i].date();
        if (nameDays && day != lastDay)
            line.label += QLatin1Char('\n') + QLocale::c().toString(day, dayFormat);
        lastDay = day;
    }
    return true;
}

bool ColumnLabels::spansDays(const QDateTime &first, const QDateTime &last)
{
    return first.isValid() && last.isValid() && first.date() != last.date();
}

std::vector<ColumnLabels::Label> ColumnLabels::place(const std::vector<GridLine> &columns, const ChartGeometry &geometry,
                                                     double width, bool centred, const SizeOf &sizeOf)
{
    std::vector<Label> labels;
    const double right = width - kEdgeGap;
    double lastRight = -1e300;
    for (const GridLine &line : columns) {
        if (!line.labelled || line.label.isEmpty())
            continue;
        const QSizeF size = sizeOf(line.label);
        double left = centred ? std::max(line.pos - size.width() / 2, geometry.leftX) : line.labelAt.x();
        left = std::min(left, right - size.width());
        if (left < lastRight + kGap || left < 0)
            continue;
        labels.push_back({line.label, QRectF(QPointF(left, line.labelAt.y()), size), line.pos});
        lastRight = left + size.width();
    }
    return labels;
}

namespace {

// The number of `count` digits at `at`, -1 where one is not a digit.
int digits(const QString &text, qsizetype at, int count)
{
    int v = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[at + i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}

} // namespace

QDateTime ColumnLabels::storedTime(const QString &text)
{
    // Read by hand: the parser and the local time zone (a stat of the zone file for each
    // time) were a fifth of a chart's paint. The labels show the wall time as stored, so the
    // time is kept as such, never moved by a daylight-saving change.
    QDate date;
    QTime time;
    if (text.size() == 19 && text[4] == u'-' && text[7] == u'-' && text[10] == u' ' && text[13] == u':'
        && text[16] == u':') {
        const int y = digits(text, 0, 4), mo = digits(text, 5, 2), d = digits(text, 8, 2);
        const int h = digits(text, 11, 2), mi = digits(text, 14, 2), sec = digits(text, 17, 2);
        if (y >= 0 && mo >= 0 && d >= 0 && h >= 0 && mi >= 0 && sec >= 0) {
            date = QDate(y, mo, d);
            time = QTime(h, mi, sec);
        }
    } else {
        const QDateTime parsed = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        date = parsed.date();
        time = parsed.time();
    }
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC);
}
