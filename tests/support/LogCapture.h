#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects every log line (category and text) while alive, so tests can assert that bad
// input was reported. Lines still go nowhere else; nest-safe (restores the old handler).
// The zova categories' debug lines, off by default, are on while one is alive.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    QStringList lines() const;
    // The lines logged at `type` (debug, info, warning…).
    QStringList linesOfType(QtMsgType type) const;
    bool contains(const QString &text) const;
    int count(const QString &text) const;
    int countOfType(QtMsgType type) const;
    void clear();
};
