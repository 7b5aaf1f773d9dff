/*
 * Reads numbers and flags out of variants by looking at the stored type first. Texts go through
 * decimal, other types are converted directly, and what cannot be used as a number becomes 0. flag
 * has its own rule for texts and falls back on integer for types other than bool.
 */
#include "ProfileNumbers.h"

#include <cmath>
#include <limits>

namespace ProfileNumbers {

qint64 decimal(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    // Accumulated as a magnitude so that the most negative value still fits.
    quint64 magnitude = 0;
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                   : quint64(std::numeric_limits<qint64>::max());
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            break;
        const quint64 digit = c - u'0';
        // Tested before multiplying, so the product cannot wrap. At 922337203685477580 a further 7
        // still fits a positive number, but an 8 holds it at the limit.
        if (magnitude > (limit - digit) / 10) {
            magnitude = limit;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
    // The lowest value is returned directly, as its magnitude has no positive qint64 to negate.
    if (negative)
        return magnitude == limit ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
    return qint64(magnitude);
}

qint64 integer(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return decimal(value.toString());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // Out of range or not a number is no usable profile number.
        if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18)
            return 0;
        // The fraction is cut off toward zero: -2.9 gives -2.
        return qint64(d);
    }
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::ULongLong:
        return qint64(value.toULongLong());
    default:
        // A byte array reads as 0, even one that holds digits.
        if (value.canConvert<qlonglong>() && value.typeId() != QMetaType::QByteArray)
            return value.toLongLong();
        return 0;
    }
}

bool flag(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        if (text.isEmpty())
            return false;
        // Only the first character counts, with no trimming: "01", "-1" and " 1" are all false,
        // though the integer -1 is true.
        const QChar c = text.front();
        return c == QLatin1Char('Y') || c == QLatin1Char('y') || c == QLatin1Char('T') || c == QLatin1Char('t')
            || (c >= QLatin1Char('1') && c <= QLatin1Char('9'));
    }
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    return integer(value) != 0;
}

} // namespace ProfileNumbers
