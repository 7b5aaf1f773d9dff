/*
 * Formats the library's log lines and writes them to the lcAnalytics category; the trace category
 * is only defined here. debug does not test GAILogDebug itself: the GAI_DEBUG macro does, which
 * also saves building the text while the switch is off.
 */
#include "GAILog.h"

#include "GAIConstants.h"
#include "Logging.h"

#include <QFileInfo>

Q_LOGGING_CATEGORY(lcAnalyticsTrace, "zova.analytics", QtInfoMsg)

std::atomic<bool> GAILogDebug{false};

namespace {

QString prefix(const char *function, const char *file, int line)
{
    // Only the file's name is kept: "/a/b/GAIHit.cpp" at 267 ends the prefix with
    // "(GAIHit.cpp:267)".
    return QStringLiteral("%1 %2 %3 (%4:%5)")
        .arg(kGAIProduct, kGAIVersion, QString::fromUtf8(function), QFileInfo(QString::fromUtf8(file)).fileName())
        .arg(line);
}

} // namespace

namespace GAILog {

void error(const char *function, const char *file, int line, const QString &text)
{
    qCWarning(lcAnalytics).noquote() << prefix(function, file, line) + QStringLiteral(" ERROR: ") + text;
}

void debug(const char *function, const char *file, int line, const QString &text)
{
    qCDebug(lcAnalytics).noquote() << prefix(function, file, line) + QStringLiteral(" DEBUG: ") + text;
}

void plain(const char *function, const char *file, int line, const QString &text)
{
    qCWarning(lcAnalytics).noquote() << prefix(function, file, line) + QStringLiteral(": ") + text;
}

} // namespace GAILog
