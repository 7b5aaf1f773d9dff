#pragma once

#include <QLoggingCategory>
#include <QString>

#include <atomic>

// Trace lines (each screen view, dropped hits): category "zova.analytics" at debug level, off
// unless QT_LOGGING_RULES asks for "zova.analytics.debug=true", so the console stays quiet.
Q_DECLARE_LOGGING_CATEGORY(lcAnalyticsTrace)

// The library-wide debug switch: DEBUG lines are written only while it is on.
extern std::atomic<bool> GAILogDebug;

// Analytics log lines: "<product> <version> <function> (<file>:<line>) ERROR: <text>".
// ERROR lines are warnings of category zova.analytics; DEBUG lines are its debug lines.
namespace GAILog {
void error(const char *function, const char *file, int line, const QString &text);
void debug(const char *function, const char *file, int line, const QString &text);
// A line without a level word (the uncaught-exception handler's).
void plain(const char *function, const char *file, int line, const QString &text);
} // namespace GAILog

#define GAI_ERROR(text) GAILog::error(Q_FUNC_INFO, __FILE__, __LINE__, (text))
#define GAI_DEBUG(text)                                                                                      \
    do {                                                                                                     \
        if (GAILogDebug)                                                                                     \
            GAILog::debug(Q_FUNC_INFO, __FILE__, __LINE__, (text));                                          \
    } while (false)
