/*
 * Formats numbers and converts text to and from form encoding. The encoder and decoder both work
 * on UTF-8 bytes, so a character outside ASCII becomes several escapes. The URL decoder extracts
 * the query and hands it to the query decoder, which splits it into pairs before decoding each
 * name and value. The order matters, because an escaped "&" or "=" must not act as a separator.
 */
#include "GAIStringUtil.h"

#include <QStringDecoder>
#include <QUrl>

#include <cctype>

QString GAIStringUtil::trim(const QString &text)
{
    return text.trimmed();
}

QString GAIStringUtil::intString(qint64 value)
{
    return QString::number(value);
}

QString GAIStringUtil::uintString(quint64 value)
{
    return QString::number(value);
}

QString GAIStringUtil::decimalString(double value, int decimals)
{
    // QString::number is locale-independent, unlike "%.*f" under the user's locale.
    QString text = QString::number(value, 'f', std::max(0, decimals));
    // Without a point the zeros are part of the number: 100 with 0 decimals must stay "100", while
    // "1.50" becomes "1.5" and "2.00" becomes "2".
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

QString GAIStringUtil::currencyMicrosString(qint64 micros)
{
    const bool negative = micros < 0;
    // Work in unsigned so that the smallest 64-bit value has an absolute value too.
    const quint64 magnitude = negative ? quint64(0) - quint64(micros) : quint64(micros);
    const QString sign = negative ? QStringLiteral("-") : QString();
    const quint64 whole = magnitude / 1000000;
    const quint64 fraction = magnitude % 1000000;
    if (fraction == 0)
        return sign + QString::number(whole);
    // Padding to six digits keeps the place value: 50000 gives "050000", then "05", and the result
    // is ".05"; unpadded it would read ".5".
    QString digits = QStringLiteral("%1").arg(fraction, 6, 10, QLatin1Char('0'));
    while (digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    if (whole == 0)
        return sign + QLatin1Char('.') + digits;
    return sign + QString::number(whole) + QLatin1Char('.') + digits;
}

QString GAIStringUtil::percentEncode(const QString &text)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QString out;
    out.reserve(utf8.size() * 3);
    for (const char c : utf8) {
        // A plain char may be signed; as a negative number, a byte above 127 would give a wrong
        // index into the hex digits.
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' || b == '.' || b == '_' || b == '~') {
            out += QLatin1Char(char(b));
        } else if (b == ' ') {
            out += QLatin1Char('+');
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(hex[b >> 4]);
            out += QLatin1Char(hex[b & 15]);
        }
    }
    return out;
}

std::optional<QString> GAIStringUtil::percentDecode(const QString &text)
{
    const QByteArray in = text.toUtf8();
    QByteArray bytes;
    bytes.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '+') {
            bytes += ' ';
        } else if (c == '%') {
            // Both hex digits must lie inside the text: "%41" passes, "%4" gives none. The casts
            // are needed because isxdigit is undefined for negative values other than EOF.
            if (i + 2 >= in.size() || !isxdigit(uchar(in[i + 1])) || !isxdigit(uchar(in[i + 2])))
                return std::nullopt;
            const int value = in.mid(i + 1, 2).toInt(nullptr, 16);
            bytes += char(value);
            i += 2;
        } else {
            bytes += c;
        }
    }
    // The bytes are decoded together because one character can span several escapes, as in
    // "%C3%A9". Stateless makes a sequence cut off at the end an error.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder works when its result is converted to QString, so this has to happen before
    // hasError is asked.
    QString out = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return out;
}

QHash<QString, QString> GAIStringUtil::decodeParametersFromQuery(const QString &query)
{
    QHash<QString, QString> out;
    for (const QString &piece : query.split(QLatin1Char('&'))) {
        // Only the first "=" separates: "k=a=b" gives "a=b" for "k". For a repeated name the last
        // piece wins.
        const qsizetype eq = piece.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? piece : piece.left(eq);
        const QString value = eq < 0 ? QString() : piece.mid(eq + 1);
        // A piece that does not decode is taken as it stands (a map cannot hold "none").
        out.insert(percentDecode(name).value_or(name), percentDecode(value).value_or(value));
    }
    return out;
}

std::optional<QHash<QString, QString>> GAIStringUtil::decodeParametersFromUrl(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (url.isEmpty() || !parsed.isValid())
        return std::nullopt;
    // Fully encoded, so that "%26" inside a value is still escaped when the query is split at "&".
    const QString query = parsed.query(QUrl::FullyEncoded);
    // Splitting an empty query would give one empty piece, and so an entry with an empty name.
    if (query.isEmpty())
        return QHash<QString, QString>();
    return decodeParametersFromQuery(query);
}
