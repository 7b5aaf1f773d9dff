/*
 * Edits the limits of one alarm as label texts such as "DC 20 V" and stores them through
 * SettingManager. load() fills the labels, alarmButtonPressed() chooses the label or type to edit,
 * open() turns the wheels to it, and select() writes each wheel move back into the labels. open()
 * has to come before select(), because it keeps the words of the label from which select() takes
 * the coupling. A chosen unit is stored at once, while the two limits wait for
 * validateMaxMinValue().
 */
#include "SingleAlarmModel.h"

#include "AlarmLimit.h"
#include "ReadingNumber.h"
#include "SettingManager.h"

SingleAlarmModel::SingleAlarmModel(AlarmWheelData data)
    : m_data(std::move(data))
{
}

void SingleAlarmModel::load()
{
    m_maxText = SettingManager::loadSetData(SettingKeys::AlarmMax).value_or(QString());
    m_minText = SettingManager::loadSetData(SettingKeys::AlarmMin).value_or(QString());
    m_typeUnit = AlarmLimit::words(m_maxText).unit;
}

void SingleAlarmModel::alarmButtonPressed(Fun fun)
{
    m_funIndex = fun;
    SettingManager::saveSettringData(QStringLiteral("1"), SettingKeys::AlarmOn);
}

WheelSet SingleAlarmModel::typeWheels(int typeRow, int unitRow) const
{
    WheelSet w;
    w.rows = {m_data.unitArray, m_data.unitsOf(m_currentUnit)};
    // An empty list would give qBound an upper bound of -1, below its lower bound, so an empty
    // wheel gets row -1 instead. With three rows, a requested row 5 becomes 2.
    w.selected = {w.rows[0].isEmpty() ? -1 : qBound(0, typeRow, int(w.rows[0].size()) - 1),
                  w.rows[1].isEmpty() ? -1 : qBound(0, unitRow, int(w.rows[1].size()) - 1)};
    return w;
}

WheelSet SingleAlarmModel::open()
{
    const QString &text = m_funIndex == Lower ? m_minText : m_maxText;
    // Kept so that select() can still find the coupling word the label had when the wheels opened.
    m_valueMsgArray = text.split(QLatin1Char(' '));
    const AlarmLimit::Rows r = AlarmLimit::pickerRows(AlarmLimit::words(text));
    if (m_funIndex == Type) {
        if (r.type < m_data.unitArray.size())
            m_currentUnit = m_data.unitArray[r.type];
        return typeWheels(r.type, r.unit);
    }
    WheelSet w;
    w.rows = m_data.valueWheelRows();
    // The order is sign, hundreds, tens, units; select() reads its rows by the same positions.
    w.selected = {AlarmLimit::signRow(AlarmLimit::limitOf(text)), r.hundreds, r.tens, r.units};
    return w;
}

WheelSet SingleAlarmModel::select(int component, const QList<int> &selected)
{
    if (m_funIndex == Type) {
        const int typeRow = selected.value(0);
        if (typeRow < 0 || typeRow >= m_data.unitArray.size())
            return typeWheels(typeRow, selected.value(1));
        // The type has to change before typeWheels() runs, because the unit list is looked up by
        // m_currentUnit. The old unit row is then clamped to the new list.
        if (component == 0)
            m_currentUnit = m_data.unitArray[typeRow];
        const WheelSet w = typeWheels(typeRow, selected.value(1));
        if (w.selected[1] < 0)
            return w; // a type without units leaves the labels as they are
        m_typeUnit = w.rows[1][w.selected[1]];
        SettingManager::saveSettringData(m_typeUnit, SettingKeys::AlarmType);
        const QString coupling = AlarmLimit::couplingForTypeRow(typeRow);
        // Both limits share one type and unit, so both labels are rebuilt and only their number
        // words are kept.
        m_maxText = AlarmLimit::formatWords(coupling, AlarmLimit::words(m_maxText).limit, m_typeUnit);
        m_minText = AlarmLimit::formatWords(coupling, AlarmLimit::words(m_minText).limit, m_typeUnit);
        return w;
    }
    const QString word0 = m_valueMsgArray.value(0);
    // "DC 20 V" keeps "DC"; a label such as "20 V" starts with its number, so its coupling stays
    // empty.
    const QString coupling = word0 == QLatin1String("DC") || word0 == QLatin1String("AC") ? word0 : QString();
    const int sum = m_data.digitValue(selected.value(1), 100) + m_data.digitValue(selected.value(2), 10)
                  + m_data.digitValue(selected.value(3), 1);
    // Row 1 of the first wheel makes the limit negative: digit values 100, 20 and 3 give 123,
    // stored in the label as -123.
    const int value = selected.value(0) == 1 ? -sum : sum;
    (m_funIndex == Lower ? m_minText : m_maxText) = AlarmLimit::format(coupling, value, m_typeUnit);
    WheelSet w;
    w.rows = m_data.valueWheelRows();
    w.selected = selected;
    return w;
}

bool SingleAlarmModel::upperBelowLower() const
{
    // Compared as numbers, since as text "9" would sort after "10". Equal limits are accepted.
    return ReadingNumber::leadingFloat(AlarmLimit::words(m_maxText).limit)
         < ReadingNumber::leadingFloat(AlarmLimit::words(m_minText).limit);
}

bool SingleAlarmModel::validateMaxMinValue() const
{
    if (upperBelowLower())
        return false;
    SettingManager::saveSettringData(m_maxText, SettingKeys::AlarmMax);
    SettingManager::saveSettringData(m_minText, SettingKeys::AlarmMin);
    return true;
}

void SingleAlarmModel::singleAlarmValueChange(bool on)
{
    // Turning this alarm on switches the multiple alarm off; turning it off leaves the multiple
    // alarm's setting as it was, already "0" or not.
    if (on) {
        SettingManager::saveSettringData(QStringLiteral("1"), SettingKeys::SingleAlarm);
        SettingManager::saveSettringData(QStringLiteral("0"), SettingKeys::MultipleAlarm);
        SettingManager::saveSettringData(QStringLiteral("1"), SettingKeys::AlarmOn);
    } else {
        SettingManager::saveSettringData(QStringLiteral("0"), SettingKeys::SingleAlarm);
        SettingManager::saveSettringData(QStringLiteral("0"), SettingKeys::AlarmOn);
    }
}

bool SingleAlarmModel::singleAlarmOn()
{
    return SettingManager::isOn(SettingKeys::SingleAlarm);
}

int SingleAlarmModel::addition()
{
    const bool autoRecord = SettingManager::isAutoRecord();
    const bool voice = SettingManager::isVoiceReporting();
    // Both together take 230, not the 240 that 190 and 50 would add up to, so this case has to be
    // tested first.
    if (autoRecord && voice)
        return 230;
    if (autoRecord)
        return 190;
    return voice ? 50 : 0;
}

int SingleAlarmModel::scrollOffset(Fun fun, bool tall)
{
    // Indexed by Fun, so the steps must stay in the order Type, Lower, Upper. Lower on a short
    // screen with only voice reporting on gives 50 + 190 = 240.
    static constexpr int tallSteps[] = {50, 100, 150};
    static constexpr int shortSteps[] = {140, 190, 240};
    return addition() + (tall ? tallSteps[fun] : shortSteps[fun]);
}
