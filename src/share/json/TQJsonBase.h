#pragma once

#include "ShareError.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

extern const QString TQJSONErrorDomain; // "org.kolvendar.JSON.ErrorDomain"

// State shared by the JSON parser and writer: the error trace of the last call and the
// nesting limit (512 by default; 0 means no limit).
class TQJsonBase
{
public:
    TQJsonBase() { setMaxDepth(512); }
    virtual ~TQJsonBase() = default;

    // Innermost error first; each later error carries the one before as its underlying error.
    const QList<std::shared_ptr<const ShareError>> &errorTrace() const { return m_errorTrace; }
    // The outermost error of the trace, or nullopt.
    std::optional<ShareError> lastError() const;

    std::uint32_t maxDepth() const { return m_maxDepth; }
    virtual void setMaxDepth(std::uint32_t maxDepth) { m_maxDepth = maxDepth; }

    void addErrorWithCode(int code, const QString &description);
    void clearErrorTrace() { m_errorTrace.clear(); }
    void setErrorTrace(const QList<std::shared_ptr<const ShareError>> &trace) { m_errorTrace = trace; }
    // The trace as one line per error, innermost first, for log lines.
    QString traceText() const;

protected:
    std::uint32_t depth = 0;

private:
    QList<std::shared_ptr<const ShareError>> m_errorTrace;
    std::uint32_t m_maxDepth = 512;
};
