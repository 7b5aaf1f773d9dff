#include "MainsWarning.h"

#include "ReadingNumber.h"

std::optional<bool> MainsWarning::iconFor(const QString &unit, const std::optional<QString> &valueText)
{
    // An overload counts as +/-100000 here too: an over-range volt reading is a reason to warn.
    if (unit == QLatin1String("V"))
        return ReadingNumber::wholeValue(valueText) >= 220;
    if (unit == QLatin1String("mV"))
        return ReadingNumber::wholeValue(valueText) >= 1000;
    return std::nullopt;
}

std::optional<bool> MainsWarning::update(const QString &unit, const std::optional<QString> &valueText)
{
    const std::optional<bool> shown = iconFor(unit, valueText);
    if (shown) {
        m_panelIcon = *shown;
        m_landscapeIcon = *shown;
    }
    return shown;
}
