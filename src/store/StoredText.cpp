/*
 * Decodes stored UTF-8 bytes, sending only a text that opens with a byte-order mark through a
 * decoder that keeps it.
 */
#include "StoredText.h"

#include <QStringDecoder>

namespace StoredText {

QString fromUtf8(QByteArrayView bytes)
{
    if (!bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

} // namespace StoredText
