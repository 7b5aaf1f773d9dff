/*
 * Each setter stores its value and marks the row changed without comparing, so writing an equal
 * value marks it too.
 */
#include "GAIProperty.h"

void GAIProperty::setName(const QString &name)
{
    m_name = name;
    m_changed = true;
}

void GAIProperty::setString(const std::optional<QString> &value)
{
    m_string = value;
    m_changed = true;
}

void GAIProperty::setNumber(const std::optional<qint64> &value)
{
    m_number = value;
    m_changed = true;
}

void GAIProperty::setGaiVersion(const QString &version)
{
    m_gaiVersion = version;
    m_changed = true;
}
