/*
 * Turns display texts into numbers in two steps: overRangeSign first picks out overloads and
 * non-finite texts, then the leading number is read from the rest. The whole-number forms share
 * one clamp.
 */
#include "ReadingNumber.h"

#include "MeterClassifiers.h"

#include <cmath>
#include <limits>

int ReadingNumber::overRangeSign(QStringView text)
{
    QStringView body = text.trimmed();
    int sign = 1;
    if (body.startsWith(u'-')) {
        sign = -1;
        body = body.mid(1);
    }
    // A reading that is no finite number is no number either: over range, never 0.
    if (body.compare(u"nan", Qt::CaseInsensitive) == 0)
        return 1;
    if (body.compare(u"inf", Qt::CaseInsensitive) == 0 || body.compare(u"infinity", Qt::CaseInsensitive) == 0)
        return sign;
    int letters = 0;
    int zeros = 0;
    for (QChar c : body) {
        if (c == u'L')
            ++letters;
        else if (c == u'0' || c == u'O')
            ++zeros;
        else if (c != u'.')
            return 0;
    }
    // Exactly one L and at least one zero or O are needed: "-0.L" gives -1, while "L" and "0LL"
    // give 0.
    return letters == 1 && zeros >= 1 ? sign : 0;
}

float ReadingNumber::value(const std::optional<QString> &text)
{
    if (!text)
        return 0.0f;
    // This must come before the number is read, as "0L" would otherwise pass for 0.
    if (const int sign = overRangeSign(*text))
        return float(sign) * OverRange;
    return leadingFloat(*text);
}

static int clampToInt(double v)
{
    if (std::isnan(v))
        return 0;
    v = std::trunc(v);
    // The limits are checked while still a double, because converting an out-of-range double to
    // int is undefined.
    if (v >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (v <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(v);
}

int ReadingNumber::wholeValue(const std::optional<QString> &text)
{
    return clampToInt(double(value(text)));
}

float ReadingNumber::leadingFloat(QStringView text)
{
    return float(MeterClassifiers::leadingNumber(text));
}

int ReadingNumber::leadingInt(QStringView text)
{
    return clampToInt(MeterClassifiers::leadingNumber(text));
}
