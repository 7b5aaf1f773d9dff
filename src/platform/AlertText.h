#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Alert messages are plain text that wraps where the language allows it. A command or path
// the user is to type is marked as one unit (between Unicode isolate marks, invisible in
// plain text), so the dialog keeps it on one line when it fits one, and the log shows it
// unmarked. Texts are kept short enough to lay out at once and read: a command shows at
// most MaxUnitLength characters, a path MaxPathLength (the longest a path can be, so the log
// has it whole), a message at most MaxMessageLength characters in MaxMessageLines lines.
class AlertText
{
public:
    static constexpr qsizetype MaxUnitLength = 80;
    static constexpr qsizetype MaxPathLength = 4096;
    static constexpr qsizetype MaxMessageLength = 1500;
    static constexpr qsizetype MaxMessageLines = 24;

    // The text marked as one unbreakable unit (elided past MaxUnitLength).
    static QString command(const QString &text);
    // The path marked as one unit, whole (elided only past MaxPathLength): where it does not
    // fit a line the dialog breaks it at its separators.
    static QString path(const QString &text);
    // At most `max` characters: the middle of a longer text gives way to an ellipsis, so
    // both ends of a path stay readable.
    static QString elided(const QString &text, qsizetype max = MaxUnitLength);
    // A file name shown in an alert: at most `max` characters, its middle given way at its
    // own separators ('-', '_', '.', blank) where it has some, so the parts left are whole.
    static QString elidedName(const QString &name, qsizetype max = MaxUnitLength);
    // The message cut to at most `maxLength` characters and `maxLines` lines (an ellipsis
    // marks the cut), every marked unit elided past MaxPathLength; marks stay paired.
    static QString shortened(const QString &message, qsizetype maxLength = MaxMessageLength,
                             qsizetype maxLines = MaxMessageLines);
    // The message without the marks (for logs and plain-text uses).
    static QString plain(const QString &message);
    // Whether a marked unit (given unmarked) fits on one line of the dialog.
    using UnitFits = std::function<bool(const QString &unit)>;
    // Rich text for a dialog label: escaped, line breaks kept, marked units unbroken while
    // `fits` says so (always, without it) and otherwise broken as brokenUnit() does, and other text
    // left to the language's line breaking, except that a stretch of more than 16
    // characters it could not break (a path's long part, a hash) may break anywhere.
    static QString html(const QString &message, const UnitFits &fits = {});
    // `title` ("Saved to the documents folder.") over the names of the saved files, then the
    // folder they are in: the names stay in sight however long the folder's path is.
    static QString savedFiles(const QString &title, const QStringList &paths);
    // A unit too wide for a line: a path may break after each of its separators, a command
    // at each of its blanks; a part that does not fit a line by itself after its own '-', '_',
    // '.' or blank, and only a piece of it that still does not fit anywhere.
    static QString brokenUnit(const QString &unit, const UnitFits &fits);
    // Whether the unit is a path (absolute, from the home or a drive) rather than a command.
    static bool isPath(const QString &unit);
    // Sentences one after another: a space after a Latin stop, none after a full-width one
    // ("。", "！", "？"…), as each script writes them.
    static QString sentences(const QStringList &parts);
    // The text with every break opportunity inside it taken away.
    static QString unbroken(const QString &text);
    // The text with a break opportunity (an invisible zero-width space) between any two of
    // its characters.
    static QString breakableAnywhere(const QString &text);

    static constexpr char16_t Begin = u'\u2068';
    static constexpr char16_t End = u'\u2069';
    static constexpr char16_t WordJoiner = u'\u2060';
    static constexpr char16_t NoBreakSpace = u'\u00a0';
    static constexpr char16_t Ellipsis = u'\u2026';
    static constexpr char16_t ZeroWidthSpace = u'\u200b';
};
