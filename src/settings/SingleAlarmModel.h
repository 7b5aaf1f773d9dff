#pragma once

#include "AlarmWheelData.h"
#include "WheelSet.h"

#include <QString>
#include <QStringList>

// The alarm half of the settings screen: the single alarm's type and limits edited on the
// alarm picker (type and unit, or sign and three digits of one limit). Wheel moves change
// only the labels; the limits are stored when the wheels close or on Done, upper first.
class SingleAlarmModel
{
public:
    enum Fun { Type = 0, Lower = 1, Upper = 2 };

    explicit SingleAlarmModel(AlarmWheelData data = AlarmWheelData::fromBundle());

    // The labels from the stored limits (call after the absent defaults are written).
    void load();

    QString maxText() const { return m_maxText; }
    QString minText() const { return m_minText; }
    QString typeUnitText() const { return m_typeUnit; }
    int funIndex() const { return m_funIndex; }
    QString currentUnit() const { return m_currentUnit; }

    // An alarm button: stores "ZOVA_ALARM_ON" "1" and chooses what the wheels edit.
    void alarmButtonPressed(Fun fun);
    // The wheels for the chosen edit, turned to the label's values.
    WheelSet open();
    // A user move; `selected` holds every wheel's row after it. Returns the wheels to show.
    WheelSet select(int component, const QList<int> &selected);

    // False (nothing stored) when the upper limit is below the lower one; else stores
    // "Alarm_max" then "Alarm_min".
    bool validateMaxMinValue() const;
    bool upperBelowLower() const;

    static void singleAlarmValueChange(bool on);
    static bool singleAlarmOn();
    // Scroll offset of the alarm section for the open sections above it.
    static int addition();
    static int scrollOffset(Fun fun, bool tall);

private:
    WheelSet typeWheels(int typeRow, int unitRow) const;
    AlarmWheelData m_data;
    QString m_maxText;
    QString m_minText;
    QString m_typeUnit;
    QString m_currentUnit = QStringLiteral("V -");
    QStringList m_valueMsgArray;
    int m_funIndex = Type;
};
