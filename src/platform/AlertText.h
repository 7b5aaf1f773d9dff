#pragma once

#include <QString>

// Alert messages are plain text that wraps between words. A command or path the user is
// to type is marked as one unit (between Unicode isolate marks, invisible in plain text),
// so the dialog keeps it on one line and the log shows it unmarked.
class AlertText
{
public:
    // The text marked as one unbreakable unit.
    static QString command(const QString &text);
    // The message without the marks (for logs and plain-text uses).
    static QString plain(const QString &message);
    // Rich text for a dialog label: escaped, line breaks kept, marked units unbroken.
    static QString html(const QString &message);
    // The text with every break opportunity inside it taken away.
    static QString unbroken(const QString &text);

    static constexpr char16_t Begin = u'\u2068';
    static constexpr char16_t End = u'\u2069';
    static constexpr char16_t WordJoiner = u'\u2060';
    static constexpr char16_t NoBreakSpace = u'\u00a0';
};
