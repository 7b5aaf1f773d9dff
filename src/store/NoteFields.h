#pragma once

#include <QByteArray>
#include <QHash>

// The "key=value" lines of the small notes the app keeps in Library/ (values trimmed; lines
// without "=" passed over).
class NoteFields
{
public:
    static QHash<QByteArray, QByteArray> parse(const QByteArray &text);
};
