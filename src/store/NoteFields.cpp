/*
 * Splits a note into its keys and values; the last of equal keys wins.
 */
#include "NoteFields.h"

QHash<QByteArray, QByteArray> NoteFields::parse(const QByteArray &text)
{
    QHash<QByteArray, QByteArray> fields;
    for (const QByteArray &line : text.split('\n')) {
        const qsizetype eq = line.indexOf('=');
        // Only the first "=" divides.
        if (eq >= 0)
            fields.insert(line.left(eq), line.mid(eq + 1).trimmed());
    }
    return fields;
}
