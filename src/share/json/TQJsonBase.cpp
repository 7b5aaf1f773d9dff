/*
 * Keeps errors as a chain in which each new error points to the one before it, so the last entry
 * is the outermost.
 */
#include "TQJsonBase.h"

const QString TQJSONErrorDomain = QStringLiteral("org.kolvendar.JSON.ErrorDomain");

std::optional<ShareError> TQJsonBase::lastError() const
{
    if (m_errorTrace.isEmpty())
        return std::nullopt;
    return *m_errorTrace.last();
}

void TQJsonBase::addErrorWithCode(int code, const QString &description)
{
    auto error = std::make_shared<ShareError>();
    error->domain = TQJSONErrorDomain;
    error->code = code;
    error->description = description;
    if (!m_errorTrace.isEmpty())
        error->underlying = m_errorTrace.last();
    m_errorTrace.append(std::move(error));
}

// A bad literal inside an array reads: Expected 'true' (3); Expected value while parsing array
// (3).
QString TQJsonBase::traceText() const
{
    QStringList lines;
    for (const auto &e : m_errorTrace)
        lines << QStringLiteral("%1 (%2)").arg(e->description).arg(e->code);
    return lines.join(QStringLiteral("; "));
}
