#pragma once

#include <QList>
#include <QString>

#include <optional>

// Things that keep the app from working fully, found at start-up and told to the user
// instead of failing later without a word.
struct StartupProblem
{
    enum Kind { NoMeter, SettingsUnreadable, DocumentsUnwritable };
    Kind kind;
    QString message;
};

class StartupCheck
{
public:
    // The settings file, before anything reads it. An existing file that cannot be read
    // or parsed is copied aside ("<file>.unreadable") first, because the settings store
    // rewrites a file it could not parse and the user's values would be gone.
    static std::optional<StartupProblem> checkSettingsFile(const QString &path);
    // The Documents folder must exist as a folder and take new files (database, CSV, photos).
    static std::optional<StartupProblem> checkDocuments(const QString &folder);
    // No meter configured, or none of the configured ones is there now.
    static std::optional<StartupProblem> checkMeters(int configuredCount, int connectedCount);

    // Where checkSettingsFile keeps the copy of an unreadable file.
    static QString unreadableCopyPath(const QString &path);
};
