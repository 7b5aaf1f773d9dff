#pragma once

#include "GAITracker.h"

#include <QString>
#include <QStringList>

#include <optional>

// The short text an exception hit carries: the exception's type name, then "\nTrace:" and
// one symbol per frame from the third frame on, cut to maxLength characters (0: no limit).
class GAIExceptionParser
{
public:
    GAIExceptionParser() = delete;
    static QString exceptionDescription(const GAIExceptionInfo &exception, quint32 maxLength);
    // The symbol of one "<index> <image> <address> <symbol> + <offset>" line, or none.
    static std::optional<QString> symbolFromStackFrame(const QString &line);
    // The current thread's call stack in that line form (backtrace_symbols, reshaped).
    static QStringList currentCallStackSymbols();
};
