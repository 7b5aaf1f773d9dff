#pragma once

#include "ChartGeometry.h"

#include <QDateTime>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <vector>

// The labels of a chart's time grid as they are drawn. A chart whose readings carry their
// times names each labelled line by the time of the reading it sits on; where the recording
// runs over more than one day, the first label and each one on a later day than the label
// before name the day as well, on a second line. Every label is kept whole inside the chart,
// clear of its right edge, and one that would run into the label before it is left out.
class ColumnLabels
{
public:
    struct Label
    {
        QString text;  // one line, or the time and the day on two
        QRectF box;    // chart points
        double at = 0; // x of the line it names
    };
    // The time of the reading at a 0-based index; an invalid one for none.
    using TimeOf = std::function<QDateTime(long long index)>;
    using SizeOf = std::function<QSizeF(const QString &text)>;

    // Points kept free between a label and the chart's right edge, and between two labels.
    static constexpr double kEdgeGap = 4;
    static constexpr double kGap = 6;

    // The labelled lines' texts as times (`count` readings; a line on none is left without a
    // label). Returns false, changing nothing, when no labelled line's reading has a time.
    static bool nameTimes(std::vector<GridLine> &columns, long long count, const TimeOf &timeOf, bool nameDays,
                          const QString &dayFormat);
    // Whether the readings' first and last times lie on different days.
    static bool spansDays(const QDateTime &first, const QDateTime &last);

    // Where the labels go in a chart `width` points wide: a time label centred on its line
    // and no further left than the plot, a number label from its corner as the grid gives it.
    static std::vector<Label> place(const std::vector<GridLine> &columns, const ChartGeometry &geometry, double width,
                                    bool centred, const SizeOf &sizeOf);

    // A stored "yyyy-MM-dd HH:mm:ss" time; invalid for any other text.
    static QDateTime storedTime(const QString &text);
};
