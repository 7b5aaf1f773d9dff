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

QDateTime ColumnLabels::storedTime(const QString &text)
{
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
