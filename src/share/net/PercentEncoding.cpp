/*
 * Percent-encodes text byte by byte over its UTF-8 form and turns such text back. The QString
 * overload of encode converts to UTF-8 and hands on to the byte overload, so both give the same
 * output. decode gathers raw bytes first and reads them as UTF-8 only at the end, since one
 * character can span several escapes.
 */
#include "PercentEncoding.h"

namespace PercentEncoding {

namespace {
bool isUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}
} // namespace

QByteArray encode(const QByteArray &utf8)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(utf8.size() * 3);
    for (const char ch : utf8) {
        // Where char is signed, a byte above 0x7F is negative and would index hex out of range
        // without this cast.
        const auto c = static_cast<unsigned char>(ch);
        if (isUnreserved(c)) {
            out.append(ch);
        } else {
            out.append('%');
            out.append(hex[c >> 4]);
            out.append(hex[c & 0x0F]);
        }
    }
    return out;
}

QByteArray encode(const QString &text)
{
    return encode(text.toUtf8());
}

QString decode(const QByteArray &text)
{
    // Qt's decoder turns "%zz" into garbage; a malformed escape must stay as it stands.
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An escape needs two characters after the "%": for "a%4" at i = 1, i + 2 is 3, not below
        // the size 3, so the "%" is copied.
        const int hi = i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
        const int lo = hi >= 0 ? hexValue(text[i + 2]) : -1;
        if (text[i] == '%' && hi >= 0 && lo >= 0) {
            // "%2F" gives 2 * 16 + 15 = 47, the "/".
            out.append(char(hi * 16 + lo));
            i += 2;
        } else {
            out.append(text[i]);
        }
    }
    return QString::fromUtf8(out);
}

} // namespace PercentEncoding
