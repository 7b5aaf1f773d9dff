#pragma once

#include <QHash>
#include <QString>

#include <mutex>

// Looks keys up in the bundle's tables "<id>.lproj/localization.strings". The table format:
//   /* comment */  // comment
//   "key" = "text";        (escapes \" \\ \n \t \uXXXX)
// Tables are read once and kept; lookups are thread-safe.
class I18NController
{
public:
    static I18NController &shareController();

    // The text of the key in the table of `localeIdentifier` (the default table "en" when the
    // identifier is empty); the key itself when the table lacks it.
    QString getLocalizedString(const QString &key, const QString &comment, const QString &localeIdentifier);

    // Every key of a table, for checks that two tables agree.
    QHash<QString, QString> table(const QString &localeIdentifier);

    // Parses the table format above; entries with syntax errors are skipped and reported
    // through `errors` (line numbers).
    static QHash<QString, QString> parseStrings(const QString &text, QStringList *errors = nullptr);

    static QString tablePath(const QString &localeIdentifier);

private:
    I18NController() = default;
    std::mutex m_mutex;
    QHash<QString, QHash<QString, QString>> m_tables;
};
