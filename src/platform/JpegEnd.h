#pragma once

#include <QByteArrayView>
#include <QString>

// Whether a JPEG file holds its whole picture. A JPEG cut short (a copy or download that
// stopped) still decodes: the decoder fills the missing rows with grey and only warns. Its
// segments are walked from the start to the end-of-image marker; an embedded thumbnail's
// markers lie inside a segment that is skipped whole, so they do not count.
class JpegEnd
{
public:
    // False when the data starts as a JPEG and ends before its end-of-image marker; true
    // for a whole JPEG and for anything that is no JPEG at all.
    static bool reached(QByteArrayView bytes);
    // The same for a file; a file that cannot be read counts as whole (its reader tells).
    static bool reachedInFile(const QString &path);
};
