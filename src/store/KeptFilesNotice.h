#pragma once

#include <QString>
#include <QStringList>

// How kept recordings that could not be read are told: what happened to them, where they
// are, a few of their names and how many more; one alert and one log line however many.
class KeptFilesNotice
{
public:
    // Names given; the rest are counted. A name longer than LongestName is shown with its
    // middle elided.
    static constexpr int Named = 3;
    static constexpr int LongestName = 80;

    // `setAside`: renamed .unreadable; `leftInPlace`: this app may not read them, tried
    // again at the next start. File names only, the folder is named once.
    static QString text(const QStringList &setAside, const QStringList &leftInPlace, const QString &folder);
    static QString logLine(const QStringList &setAside, const QStringList &leftInPlace, const QString &folder);
    // "a, b, c and 9997 more", with `more` the localised pattern for the last part.
    static QString someOf(const QStringList &names, const QString &more);
};
