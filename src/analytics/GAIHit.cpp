/*
 * Keeps one hit's fields and converts its parameters to and from the stored JSON bytes. Each
 * setter raises m_changed even when the value is the same; setParameters does so through
 * setParametersData.
 */
#include "GAIHit.h"

#include "GAILog.h"

QString GAIHit::uriPath() const
{
    return QStringLiteral("/GAIHit/p%1").arg(m_id);
}

void GAIHit::setTimestamp(double seconds)
{
    m_timestamp = seconds;
    m_changed = true;
}

void GAIHit::setParametersData(const QByteArray &data)
{
    m_parametersData = data;
    m_changed = true;
}

void GAIHit::setDispatchUrl(const QString &url)
{
    m_dispatchUrl = url;
    m_changed = true;
}

void GAIHit::setGaiVersion(const QString &version)
{
    m_gaiVersion = version;
    m_changed = true;
}

std::optional<GAIParameters> GAIHit::parameters() const
{
    // Empty data is the normal form of "no parameters", which setParameters writes for none, so it
    // is not logged.
    if (m_parametersData.isEmpty())
        return std::nullopt;
    std::optional<GAIParameters> parameters = GAIParameters::fromJson(m_parametersData);
    if (!parameters)
        GAI_ERROR(QStringLiteral("Parameters deserialization exception: not a parameter list"));
    return parameters;
}

void GAIHit::setParameters(const std::optional<GAIParameters> &parameters)
{
    setParametersData(parameters ? parameters->toJson() : QByteArray());
}
