#pragma once

#include "AlarmLimit.h"
#include "AlarmWheelData.h"
#include "ZOVAToolModel.h"

#include <QString>
#include <QStringList>

#include <functional>

class QObject;

// The rules of the alarm preset editor. The two value labels ("%@ %d %@" limit strings)
// are the state of the limits; the type and unit come from msgC / msgU. One picker shows
// either the type wheels (pickerViewIndex 0) or the sign and digit wheels of one limit (1).
class AlarmPresetEditorModel
{
public:
    enum class Check { Ok, NameTooLong, NameEmpty, MaxBelowMin };

    explicit AlarmPresetEditorModel(AlarmWheelData data = AlarmWheelData::fromBundle());

    const AlarmWheelData &data() const { return m_data; }
    QString maxValueText() const { return m_maxText; }
    QString minValueText() const { return m_minText; }
    QString toolTypeText() const { return m_toolType; }
    QString msgC() const { return m_msgC; }
    QString msgU() const { return m_msgU; }
    QString currentUnit() const { return m_currentUnit; }
    int pickerViewIndex() const { return m_pickerViewIndex; }
    bool isMaxValueChange() const { return m_isMaxValueChange; }

    // Wheel rows for the current mode.
    int numberOfComponents() const { return m_pickerViewIndex == 0 ? 2 : 4; }
    QStringList rowTexts(int component) const;

    // Opening the wheels: the rows to turn them to (silently).
    AlarmLimit::Rows openTypeWheels();
    // Sign row first, then the digit rows (in Rows::hundreds/tens/units).
    std::pair<int, AlarmLimit::Rows> openValueWheels(bool upper);

    // User moves. Type wheels: the type row and the unit wheel's row (clamped to the new
    // type's units); ignored while the type has no units. Value wheels: sign and digits.
    // Returns the unit wheel's row after the move.
    int typeWheelsMoved(int typeRow, int unitRow);
    void valueWheelsMoved(int signRow, int hundredsRow, int tensRow, int unitsRow);

    Check check(const QString &name) const;
    static QString messageKey(Check check);
    ZOVAToolModel preset(const QString &name) const;
    // Stores the preset on the store worker; when the answer arrives (and `context` still
    // lives) writes the single alarm's limits and "ZOVA_ALARM_ON" "1", then calls `done`
    // with true. False, with nothing written in the settings, when the store refused it.
    void save(const QString &name, QObject *context, std::function<void(bool)> done) const;

private:
    AlarmWheelData m_data;
    QString m_currentUnit = QStringLiteral("V -");
    QString m_msgC = QStringLiteral("DC");
    QString m_msgU = QStringLiteral("mV");
    QString m_toolType = QStringLiteral("mV");
    QString m_maxText;
    QString m_minText;
    int m_pickerViewIndex = 0;
    bool m_isMaxValueChange = false;
    QStringList m_valueMsgArray;
};
