#pragma once

#include <QByteArrayView>
#include <QString>

// A stored text as a string of every character it holds. QString::fromUtf8 drops a leading
// byte-order mark; a stored text keeps it, so the streamed CSV (the stored bytes) and the one
// made from loaded texts are the same file.
namespace StoredText {
QString fromUtf8(QByteArrayView bytes);
} // namespace StoredText
