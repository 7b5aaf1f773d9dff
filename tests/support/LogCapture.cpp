/*
 * Routes Qt's process-wide log messages into two parallel lists that the query methods read. The
 * lists belong to the process, not to an instance, and one mutex covers them because Qt calls the
 * handler on whichever thread logs. Entry i of g_lines and entry i of g_types describe the same
 * message, so both are appended and cleared together under one lock.
 */
#include "LogCapture.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex g_mutex;
QStringList g_lines;
QList<QtMsgType> g_types;
QtMessageHandler g_previous = nullptr;
int g_depth = 0;

void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QMutexLocker lock(&g_mutex);
    // The category is part of the stored line, so a message "x" without one becomes "default: x",
    // and text searches match the prefix too.
    g_lines << QString::fromLatin1(context.category ? context.category : "default") + QStringLiteral(": ") + message;
    g_types << type;
}
} // namespace

LogCapture::LogCapture()
{
    QMutexLocker lock(&g_mutex);
    g_lines.clear();
    g_types.clear();
    g_previous = qInstallMessageHandler(handler);
    // Trace lines are off by default; tests look at them too.
    if (g_depth++ == 0)
        QLoggingCategory::setFilterRules(QStringLiteral("zova.*.debug=true"));
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(g_previous);
    if (--g_depth == 0)
        QLoggingCategory::setFilterRules(QString());
}

int LogCapture::countOfType(QtMsgType type) const
{
    QMutexLocker lock(&g_mutex);
    return int(g_types.count(type));
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&g_mutex);
    return g_lines;
}

QStringList LogCapture::linesOfType(QtMsgType type) const
{
    QMutexLocker lock(&g_mutex);
    QStringList out;
    for (qsizetype i = 0; i < g_lines.size(); ++i) {
        if (g_types.at(i) == type)
            out << g_lines.at(i);
    }
    return out;
}

bool LogCapture::contains(const QString &text) const
{
    return count(text) > 0;
}

int LogCapture::count(const QString &text) const
{
    QMutexLocker lock(&g_mutex);
    int n = 0;
    // A line counts once however often it holds the text; matching is case-sensitive.
    for (const QString &l : g_lines)
        n += l.contains(text) ? 1 : 0;
    return n;
}

void LogCapture::clear()
{
    QMutexLocker lock(&g_mutex);
    g_lines.clear();
    g_types.clear();
}
