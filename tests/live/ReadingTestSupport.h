#pragma once

#include "ReadingRecord.h"

// A decoded meter reading with its value, unit and function texts.
inline ReadingRecord meterReading(const QString &value, const QString &unit, const QString &function)
{
    ReadingRecord r;
    r.dataValue = value;
    r.dataUnit = unit;
    r.dataFun = function;
    return r;
}
