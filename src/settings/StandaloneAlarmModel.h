#pragma once

#include "AlarmLimit.h"
#include "AlarmWheelData.h"

#include <QList>
#include <QString>
#include <QStringList>

// The rules of the stand-alone alarm editor: one pair of limits under "ZOVA_ALARM_MIN" and
// "ZOVA_ALARM_MAX" with the switch "ZOVA_ALARM_ON", edited on type/unit wheels or three
// digit wheels (no sign: its limits are never negative), with its own wheel-row mapping.
class StandaloneAlarmModel
{
public:
    enum Fun { TypeAndUnit = 0, Lower = 1, Upper = 2 };

    explicit StandaloneAlarmModel(AlarmWheelData data = AlarmWheelData::fromBundle());

    // Reads the three keys; an absent limit is stored as its default ("DC 0 V",
    // "DC 999 V") and an absent switch as "0". A stored switch is never rewritten.
    void initSettingData();

    QString maxText() const { return m_max; }
    QString minText() const { return m_min; }
    QString typeUnit() const { return m_typeUnit; }
    bool switchOn() const { return m_switchOn; }
    Fun funIndex() const { return m_fun; }
    QString currentUnit() const { return m_currentUnit; }

    // Stores "1" or "0" at once.
    void alarmSwitchValueChange(bool on);

    // Opening a field's wheels: the rows each wheel starts on (type/unit for TypeAndUnit,
    // taken from the upper limit; hundreds/tens/units otherwise).
    QList<int> openWheels(Fun fun);
    // Rows of every wheel for the current field.
    QList<QStringList> wheelRows() const;

    void selectType(int row);
    void selectUnit(int row);
    void selectDigits(int hundredsRow, int tensRow, int unitsRow);

    // Done: false (nothing stored) when the upper limit is below the lower one.
    bool doneBtnAction();

private:
    QString coupling() const { return AlarmLimit::couplingForTypeRow(m_currentUnitIndex); }
    void rewriteBothForType();

    AlarmWheelData m_data;
    QString m_max;
    QString m_min;
    QString m_typeUnit;
    bool m_switchOn = false;
    Fun m_fun = TypeAndUnit;
    QString m_currentUnit = QStringLiteral("V -");
    int m_currentUnitIndex = 0;
};
