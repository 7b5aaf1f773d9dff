/*
 * Reads the wheel contents from a resource map and turns them into row texts and values.
 * fromBundle fetches the map and fromAlarmDictionary unpacks it; the digit wheels all share
 * unitRangeArray, scaled by a factor.
 */
#include "AlarmWheelData.h"

#include "Bundle.h"
#include "ReadingNumber.h"

AlarmWheelData AlarmWheelData::fromBundle()
{
    return fromAlarmDictionary(Bundle::dictionaryForResource(QStringLiteral("Setting.plist"))
                                   .value(QStringLiteral("Alarm"))
                                   .toMap());
}

AlarmWheelData AlarmWheelData::fromAlarmDictionary(const QVariantMap &alarm)
{
    AlarmWheelData d;
    d.unitArray = alarm.value(QStringLiteral("Unit")).toStringList();
    d.unitRangeArray = alarm.value(QStringLiteral("UnitRange")).toStringList();
    const QVariantMap kinds = alarm.value(QStringLiteral("UnitType")).toMap();
    for (auto it = kinds.begin(); it != kinds.end(); ++it)
        d.unitKindDictionary.insert(it.key(), it.value().toStringList());
    return d;
}

QStringList AlarmWheelData::digitRowTexts(int factor) const
{
    QStringList rows;
    // Going through digitValue keeps the shown text and the row's value the same: an entry "7"
    // with factor 100 shows "700" and counts as 700.
    for (int i = 0; i < unitRangeArray.size(); ++i)
        rows << QString::number(digitValue(i, factor));
    return rows;
}

int AlarmWheelData::digitValue(int row, int factor) const
{
    // value() returns an empty string for a row outside the list.
    return ReadingNumber::leadingInt(unitRangeArray.value(row)) * factor;
}

QList<QStringList> AlarmWheelData::valueWheelRows() const
{
    return {{QStringLiteral("+"), QStringLiteral("-")}, digitRowTexts(100), digitRowTexts(10), digitRowTexts(1)};
}
