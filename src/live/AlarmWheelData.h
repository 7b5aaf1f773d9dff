#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// The rows of the alarm wheels from "Setting.plist" / "Alarm": the measuring types ("Unit"),
// the units of each type ("UnitType") and the digits ("UnitRange"). A missing resource or
// key gives empty lists; nothing here indexes past a list.
struct AlarmWheelData
{
    QStringList unitArray;
    QStringList unitRangeArray;
    QMap<QString, QStringList> unitKindDictionary;

    static AlarmWheelData fromBundle();
    static AlarmWheelData fromAlarmDictionary(const QVariantMap &alarm);

    QStringList unitsOf(const QString &typeName) const { return unitKindDictionary.value(typeName); }
    QString typeName(int typeRow) const { return unitArray.value(typeRow); }
    // Row texts of a digit wheel: "%d" of the entry's value times `factor` (100, 10, 1).
    QStringList digitRowTexts(int factor) const;
    // The four value wheels: sign ("+" row 0, "-" row 1), hundreds, tens, units.
    QList<QStringList> valueWheelRows() const;
    // The value a digit wheel row stands for (0 for an unknown row).
    int digitValue(int row, int factor) const;
};
