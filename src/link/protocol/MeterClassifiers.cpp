/*
 * Turns function and unit texts into short family names, and number texts into values. The family
 * lookups compare two characters from the start or the end of the text with a small table, each
 * with its own fallback for unknown texts. Numbers go through leadingNumber, which hands what a
 * double cannot hold to beyondDouble. No state is kept between calls.
 */
#include "MeterClassifiers.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>

namespace {
// One entry of a classifier table: the two characters looked at and the answer for them.
struct TextRule
{
    const char16_t *key;
    const char16_t *answer;
};

// The match is exact and case-sensitive, and the first rule that fits wins.
template <std::size_t N>
QString classify(QStringView part, const TextRule (&rules)[N], const QString &otherwise)
{
    for (const TextRule &rule : rules) {
        if (part == QStringView(rule.key))
            return QStringView(rule.answer).toString();
    }
    return otherwise;
}
} // namespace

QString MeterClassifiers::getACDCKindFromUnit(const QString &function)
{
    static constexpr TextRule rules[] = {
        {u"AC", u"AC"}, {u"DC", u"DC"}, {u"BD", u"RBD"}, {u"AP", u"CAP"}, {u"re", u"TEM"}, {u"z%", u"Hz%"},
    };
    if (function.size() < 2)
        return QStringLiteral(" ");
    return classify(QStringView(function).right(2), rules, QStringLiteral(" "));
}

QString MeterClassifiers::getUnitFromUnitType(const QString &unit, const QString &kind)
{
    static const char16_t *const bases[] = {u"A", u"mA", u"uA", u"V", u"mV", u"uV"};
    for (const char16_t *base : bases) {
        const QString b = QString::fromUtf16(base);
        // The kind must equal the whole name, so "mVDC" matches only mV and the order of the bases
        // does not matter. With that kind, the unit "mV=" is kept and any unit but "mV=" or "mV~"
        // becomes "mV".
        if (kind == b + QLatin1StringView("AC") || kind == b + QLatin1StringView("DC")) {
            const QString dc = b + u'=';
            const QString ac = b + u'~';
            if (unit == dc || unit == ac)
                return unit;
            return b;
        }
    }
    return unit;
}

namespace {
// A number past what a double holds: infinity when it is too large (so that a caller's range
// check sees it as out of range, never as 0), 0 when it is too small to tell from 0.
double beyondDouble(const std::string &ascii)
{
    const size_t e = ascii.find('e');
    const std::string mantissa = ascii.substr(0, e);
    // Without a point, find gives npos, and min places the point after the last digit.
    const size_t point = std::min(mantissa.find('.'), mantissa.size());
    const size_t first = mantissa.find_first_not_of("0.");
    if (first == std::string::npos)
        return 0.0;
    // The power of ten of the first significant digit, then the written exponent (saturated).
    long long magnitude = first < point ? (long long)(point - first) - 1 : -(long long)(first - point);
    if (e != std::string::npos) {
        long long exponent = 0;
        size_t k = e + 1;
        const bool down = k < ascii.size() && ascii[k] == '-';
        if (k < ascii.size() && (ascii[k] == '-' || ascii[k] == '+'))
            ++k;
        // The cap keeps a very long exponent from overflowing the sum.
        for (; k < ascii.size(); ++k)
            exponent = std::min(exponent * 10 + (ascii[k] - '0'), 1000000000LL);
        magnitude += down ? -exponent : exponent;
    }
    // The sign alone decides, because only numbers already found out of range come here: "1e400"
    // gives 400 and so infinity, "0.001e-400" gives -403 and so 0.
    return magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}
} // namespace

// Copies the sign-free number into plain ASCII first, because from_chars takes neither white space
// nor a leading plus.
double MeterClassifiers::leadingNumber(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    std::string ascii;
    // Reads 0 past the end, so the scans below stop there without bounds checks of their own.
    auto at = [&](qsizetype k) { return k < text.size() ? text[k].unicode() : char16_t(0); };
    bool negative = false;
    if (at(i) == u'+' || at(i) == u'-') {
        negative = at(i) == u'-';
        ++i;
    }
    bool digits = false;
    while (at(i) >= u'0' && at(i) <= u'9') {
        ascii += char(at(i++));
        digits = true;
    }
    if (at(i) == u'.') {
        ascii += '.';
        ++i;
        while (at(i) >= u'0' && at(i) <= u'9') {
            ascii += char(at(i++));
            digits = true;
        }
    }
    if (!digits)
        return 0.0;
    if (at(i) == u'e' || at(i) == u'E') {
        // The exponent is collected apart and joined only if it has digits, so "5e+" still reads
        // as 5.
        qsizetype k = i + 1;
        std::string exponent = "e";
        if (at(k) == u'+' || at(k) == u'-')
            exponent += char(at(k++));
        bool expDigits = false;
        while (at(k) >= u'0' && at(k) <= u'9') {
            exponent += char(at(k++));
            expDigits = true;
        }
        if (expDigits)
            ascii += exponent;
    }
    double value = 0.0;
    // from_chars leaves value unchanged when the result is out of range, so without this step such
    // a number would read as 0.
    if (std::from_chars(ascii.data(), ascii.data() + ascii.size(), value).ec == std::errc::result_out_of_range)
        value = beyondDouble(ascii);
    return negative ? -value : value;
}

float MeterClassifiers::fractionToDecimal(const QString &text)
{
    const qsizetype slash = text.indexOf(u'/');
    if (slash < 0)
        return static_cast<float>(leadingNumber(text));
    // Only the first slash splits: "1/2/3" reads as 1/2, since the leading number of "2/3" is 2.
    const float numerator = static_cast<float>(leadingNumber(QStringView(text).left(slash)));
    const float denominator = static_cast<float>(leadingNumber(QStringView(text).mid(slash + 1)));
    return numerator / denominator;
}

QString MeterClassifiers::getUnitTypeFrom(const QString &function)
{
    // The milli and micro texts fold into their base unit here, so "mVDC" gives "V".
    static constexpr TextRule rules[] = {
        {u"AD", u"A"}, {u"AA", u"A"}, {u"mA", u"A"}, {u"uA", u"A"},
        {u"VD", u"V"}, {u"VA", u"V"}, {u"mV", u"V"}, {u"uV", u"V"},
        {u"RB", u"\u03A9"}, {u"CA", u"CAP"}, {u"Te", u"TEM"}, {u"Hz", u"HZ"},
    };
    if (function.size() < 2)
        return QStringLiteral(" ");
    return classify(QStringView(function).left(2), rules, QStringLiteral(""));
}

QString MeterClassifiers::getUnitTypeFromUnitFun(const QString &function)
{
    // Unlike the table above, mA, mV and uA keep their own names here, while uV still becomes V.
    static constexpr TextRule rules[] = {
        {u"AA", u"A"}, {u"VA", u"V"}, {u"uV", u"V"},
        {u"RB", u"\u03A9"}, {u"CA", u"CAP"}, {u"Te", u"Temp"}, {u"Hz", u"Hz%"},
        {u"mA", u"mA"}, {u"mV", u"mV"}, {u"uA", u"uA"},
    };
    if (function.size() < 2)
        return QStringLiteral(" ");
    return classify(QStringView(function).left(2), rules, QStringLiteral(" "));
}
