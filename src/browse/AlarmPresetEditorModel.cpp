/*
 * Keeps an alarm preset being edited as two limit texts plus a coupling and a unit, and turns
 * wheel positions into those texts and back. Opening a set of wheels selects the mode that
 * rowTexts answers for and returns the starting rows; the moved methods then rewrite the texts.
 * preset reads the numbers back out of the texts, and save hands the result to the store and, on
 * success, to the settings.
 */
#include "AlarmPresetEditorModel.h"

#include "SettingManager.h"
#include "TaskRunner.h"
#include "ZOVADBManager.h"

AlarmPresetEditorModel::AlarmPresetEditorModel(AlarmWheelData data)
    : m_data(std::move(data))
{
    // The labels start as "999" and "0" with the unit "mV", matching msgC / msgU.
    m_maxText = AlarmLimit::format(m_msgC, 999, m_toolType);
    m_minText = AlarmLimit::format(m_msgC, 0, m_toolType);
}

QStringList AlarmPresetEditorModel::rowTexts(int component) const
{
    if (m_pickerViewIndex == 0) {
        if (component == 0)
            return m_data.unitArray;
        // The second wheel depends on m_currentUnit, so its rows must be read again after a type
        // move.
        return component == 1 ? m_data.unitsOf(m_currentUnit) : QStringList();
    }
    return m_data.valueWheelRows().value(component);
}

AlarmLimit::Rows AlarmPresetEditorModel::openTypeWheels()
{
    m_valueMsgArray = m_maxText.split(QLatin1Char(' '));
    m_pickerViewIndex = 0;
    const AlarmLimit::Rows rows = AlarmLimit::pickerRows(AlarmLimit::words(m_maxText));
    // A row past the end of the list leaves the earlier m_currentUnit in place.
    if (rows.type < m_data.unitArray.size())
        m_currentUnit = m_data.unitArray[rows.type];
    return rows;
}

std::pair<int, AlarmLimit::Rows> AlarmPresetEditorModel::openValueWheels(bool upper)
{
    m_pickerViewIndex = 1;
    const QString &text = upper ? m_maxText : m_minText;
    m_valueMsgArray = text.split(QLatin1Char(' '));
    // Decides which of the two texts valueWheelsMoved overwrites until the wheels are opened
    // again.
    m_isMaxValueChange = upper;
    const int sign = AlarmLimit::signRow(AlarmLimit::limitOf(text));
    return {sign, AlarmLimit::pickerRows(AlarmLimit::words(text))};
}

int AlarmPresetEditorModel::typeWheelsMoved(int typeRow, int unitRow)
{
    if (typeRow < 0 || typeRow >= m_data.unitArray.size())
        return unitRow;
    m_currentUnit = m_data.unitArray[typeRow];
    const QStringList units = m_data.unitsOf(m_currentUnit);
    // By now m_currentUnit has changed, so the unit wheel turns empty, while the coupling, unit
    // and both limit texts keep their old values. The -1 says there is no unit row.
    if (units.isEmpty())
        return -1;
    // Types can have different numbers of units: row 5 carried over to a type with three units
    // becomes row 2.
    unitRow = qBound(0, unitRow, int(units.size()) - 1);
    m_msgC = AlarmLimit::couplingForTypeRow(typeRow);
    m_msgU = units[unitRow];
    m_toolType = m_msgU;
    // The number in each text is kept and only the words around it change, so switching type or
    // unit does not convert the limit.
    m_maxText = AlarmLimit::formatWords(m_msgC, AlarmLimit::words(m_maxText).limit, m_msgU);
    m_minText = AlarmLimit::formatWords(m_msgC, AlarmLimit::words(m_minText).limit, m_msgU);
    return unitRow;
}

void AlarmPresetEditorModel::valueWheelsMoved(int signRow, int hundredsRow, int tensRow, int unitsRow)
{
    // Contributions of 200, 50 and 7 make 257; sign row 0 keeps that, and any other sign row gives
    // -257.
    const int sum = m_data.digitValue(hundredsRow, 100) + m_data.digitValue(tensRow, 10) + m_data.digitValue(unitsRow, 1);
    const int limit = signRow == 0 ? sum : -sum;
    const QString text = AlarmLimit::format(m_msgC, limit, m_msgU);
    (m_isMaxValueChange ? m_maxText : m_minText) = text;
}

AlarmPresetEditorModel::Check AlarmPresetEditorModel::check(const QString &name) const
{
    // Exactly 8 passes and 9 fails, counted in UTF-16 units, so a character outside the basic
    // plane counts twice.
    if (name.size() > 8)
        return Check::NameTooLong;
    if (name.isEmpty())
        return Check::NameEmpty;
    // Equal limits pass. The comparison is signed, so a maximum of -10 with a minimum of -5 is
    // refused.
    if (AlarmLimit::limitOf(m_maxText) < AlarmLimit::limitOf(m_minText))
        return Check::MaxBelowMin;
    return Check::Ok;
}

QString AlarmPresetEditorModel::messageKey(Check check)
{
    switch (check) {
    case Check::NameTooLong:
        return QStringLiteral("Warning_Title_Lenght");
    case Check::NameEmpty:
        return QStringLiteral("Main_Msg_Not_Null");
    case Check::MaxBelowMin:
        return QStringLiteral("ALARM_MAX_L_MIN_MSG");
    case Check::Ok:
        break;
    }
    return {};
}

ZOVAToolModel AlarmPresetEditorModel::preset(const QString &name) const
{
    ZOVAToolModel tool;
    tool.alarmName = name;
    tool.alarmType = m_msgC + QLatin1Char(' ') + m_msgU;
    tool.alarmMax = AlarmLimit::limitOf(m_maxText);
    tool.alarmMin = AlarmLimit::limitOf(m_minText);
    return tool;
}

// Runs no check itself, so call check with the same name first.
void AlarmPresetEditorModel::save(const QString &name, QObject *context, std::function<void(bool)> done) const
{
    const ZOVAToolModel tool = preset(name);
    // Built now and captured by value, so wheel moves made while the store is working cannot
    // change what reaches the settings.
    const QString maxText = AlarmLimit::format(m_msgC, tool.alarmMax, m_msgU);
    const QString minText = AlarmLimit::format(m_msgC, tool.alarmMin, m_msgU);
    TaskRunner::call<bool>(
        context, [tool](ZOVADBManager &db) { return db.addToolByToolModel(tool) > 0; },
        [maxText, minText, done = std::move(done)](bool stored) {
            if (stored) {
                SettingManager::saveSettringData(maxText, SettingKeys::AlarmMax);
                SettingManager::saveSettringData(minText, SettingKeys::AlarmMin);
                SettingManager::saveSettringData(QStringLiteral("1"), SettingKeys::AlarmOn);
            }
            done(stored);
        });
}
