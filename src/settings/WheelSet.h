#pragma once

#include <QList>
#include <QStringList>

// What a picker shows: the row texts of each wheel and the row each wheel stands on.
struct WheelSet
{
    QList<QStringList> rows;
    QList<int> selected;

    int count() const { return int(rows.size()); }
    bool operator==(const WheelSet &) const = default;
};
