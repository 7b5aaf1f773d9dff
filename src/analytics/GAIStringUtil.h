#pragma once

#include <QHash>
#include <QString>

#include <optional>

// Text helpers of the library. Numbers are always written in the C locale.
class GAIStringUtil
{
public:
    GAIStringUtil() = delete;

    static QString trim(const QString &text);
    static QString intString(qint64 value);
    static QString uintString(quint64 value);
    // Fixed-point with `decimals` places, then trailing zeros (and a bare point) removed.
    static QString decimalString(double value, int decimals);
    // An amount in millionths: 1500000 -> "1.5", 250000 -> ".25", -3000000 -> "-3".
    static QString currencyMicrosString(qint64 micros);
    // Form encoding: RFC 3986 unreserved characters as they are, space as "+", every other
    // UTF-8 byte as %XX (upper case).
    static QString percentEncode(const QString &text);
    // "+" as space, then %XX as UTF-8; none when an escape or the bytes do not decode.
    static std::optional<QString> percentDecode(const QString &text);
    static QHash<QString, QString> decodeParametersFromQuery(const QString &query);
    // None when the text is not a URL; an empty map when it has no query.
    static std::optional<QHash<QString, QString>> decodeParametersFromUrl(const QString &url);
};
