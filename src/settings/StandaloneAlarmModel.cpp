/*
 * Keeps the two limit texts, their common unit and the switch for one editing session.
 * initSettingData() has to run first; openWheels() then sets the field that wheelRows() and
 * selectDigits() work on, and the select methods rewrite the texts. The switch is stored on every
 * change, the limits only by doneBtnAction(), so edits that are never confirmed leave the stored
 * limits alone.
 */
#include "StandaloneAlarmModel.h"

#include "ReadingNumber.h"
#include "SettingManager.h"

namespace {
const QString kMax = QStringLiteral("ZOVA_ALARM_MAX");
const QString kMin = QStringLiteral("ZOVA_ALARM_MIN");
const QString kOn = QStringLiteral("ZOVA_ALARM_ON");

QString loadOrStore(const QString &key, const QString &fallback)
{
    if (const auto stored = SettingManager::loadSetData(key))
        return *stored;
    SettingManager::saveSettringData(fallback, key);
    return fallback;
}
} // namespace

StandaloneAlarmModel::StandaloneAlarmModel(AlarmWheelData data) : m_data(std::move(data))
{
}

void StandaloneAlarmModel::initSettingData()
{
    m_max = loadOrStore(kMax, QStringLiteral("DC 999 V"));
    m_min = loadOrStore(kMin, QStringLiteral("DC 0 V"));
    // Any leading number other than 0 counts as on.
    m_switchOn = ReadingNumber::leadingInt(loadOrStore(kOn, QStringLiteral("0"))) != 0;
    // The upper limit alone decides the shared unit; the lower one takes it over at the next
    // rewrite.
    m_typeUnit = AlarmLimit::words(m_max).unit;
}

void StandaloneAlarmModel::alarmSwitchValueChange(bool on)
{
    m_switchOn = on;
    SettingManager::saveSettringData(on ? QStringLiteral("1") : QStringLiteral("0"), kOn);
}

QList<int> StandaloneAlarmModel::openWheels(Fun fun)
{
    m_fun = fun;
    const QString &label = fun == Lower ? m_min : m_max;
    const AlarmLimit::Rows rows = AlarmLimit::pickerRows(AlarmLimit::words(label), AlarmLimit::Mapping::Standalone);
    if (fun != TypeAndUnit)
        return {rows.hundreds, rows.tens, rows.units};
    // The unit wheel lists the units of the type the limit names; a stored type row past the
    // list is clamped.
    const int type = qBound(0, rows.type, qMax(0, int(m_data.unitArray.size()) - 1));
    // A row without a type name keeps the previous type, so the unit list is still looked up by a
    // real name.
    m_currentUnit = m_data.typeName(type).isEmpty() ? m_currentUnit : m_data.typeName(type);
    const int units = int(m_data.unitsOf(m_currentUnit).size());
    // The inner qMax keeps the upper bound at 0 when the type has no units, which gives row 0.
    return {type, qBound(0, rows.unit, qMax(0, units - 1))};
}

QList<QStringList> StandaloneAlarmModel::wheelRows() const
{
    if (m_fun == TypeAndUnit)
        return {m_data.unitArray, m_data.unitsOf(m_currentUnit)};
    return {m_data.digitRowTexts(100), m_data.digitRowTexts(10), m_data.digitRowTexts(1)};
}

void StandaloneAlarmModel::rewriteBothForType()
{
    // Only the number of each limit survives; coupling and unit are replaced in both, so the pair
    // stays comparable.
    m_max = AlarmLimit::formatWords(coupling(), AlarmLimit::words(m_max).limit, m_typeUnit);
    m_min = AlarmLimit::formatWords(coupling(), AlarmLimit::words(m_min).limit, m_typeUnit);
}

void StandaloneAlarmModel::selectType(int row)
{
    if (row < 0 || row >= m_data.unitArray.size())
        return;
    // The name selects the unit list and the row selects the coupling, so the two must change
    // together.
    m_currentUnit = m_data.unitArray.at(row);
    m_currentUnitIndex = row;
    // The unit stays until a unit row is chosen.
    rewriteBothForType();
}

void StandaloneAlarmModel::selectUnit(int row)
{
    const QStringList units = m_data.unitsOf(m_currentUnit);
    if (row < 0 || row >= units.size())
        return;
    m_typeUnit = units.at(row);
    rewriteBothForType();
}

void StandaloneAlarmModel::selectDigits(int hundredsRow, int tensRow, int unitsRow)
{
    // On the type and unit wheels the rows are not digits and would overwrite the upper limit.
    if (m_fun == TypeAndUnit)
        return;
    // Digit values 200, 30 and 4 add up to 234.
    const int sum = m_data.digitValue(hundredsRow, 100) + m_data.digitValue(tensRow, 10) + m_data.digitValue(unitsRow, 1);
    (m_fun == Lower ? m_min : m_max) = AlarmLimit::format(coupling(), sum, m_typeUnit);
}

bool StandaloneAlarmModel::doneBtnAction()
{
    // Equal limits pass.
    if (AlarmLimit::limitOf(m_max) < AlarmLimit::limitOf(m_min))
        return false;
    SettingManager::saveSettringData(m_max, kMax);
    SettingManager::saveSettringData(m_min, kMin);
    return true;
}
