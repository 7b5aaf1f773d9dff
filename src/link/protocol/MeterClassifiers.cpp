#include "MeterClassifiers.h"

#include <charconv>
#include <string>

QString MeterClassifiers::getACDCKindFromUnit(const QString &function)
{
    if (function.size() < 2)
        return QStringLiteral(" ");
    const QStringView tail = QStringView(function).right(2);
    if (tail == u"AC")
        return QStringLiteral("AC");
    if (tail == u"DC")
        return QStringLiteral("DC");
    if (tail == u"BD")
        return QStringLiteral("RBD");
    if (tail == u"AP")
        return QStringLiteral("CAP");
    if (tail == u"re")
        return QStringLiteral("TEM");
    if (tail == u"z%")
        return QStringLiteral("Hz%");
    return QStringLiteral(" ");
}

QString MeterClassifiers::getUnitFromUnitType(const QString &unit, const QString &kind)
{
    static const char16_t *const bases[] = {u"A", u"mA", u"uA", u"V", u"mV", u"uV"};
    for (const char16_t *base : bases) {
        const QString b = QString::fromUtf16(base);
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

double MeterClassifiers::leadingNumber(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    std::string ascii;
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
    std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    return negative ? -value : value;
}

float MeterClassifiers::fractionToDecimal(const QString &text)
{
    const qsizetype slash = text.indexOf(u'/');
    if (slash < 0)
        return static_cast<float>(leadingNumber(text));
    const float numerator = static_cast<float>(leadingNumber(QStringView(text).left(slash)));
    const float denominator = static_cast<float>(leadingNumber(QStringView(text).mid(slash + 1)));
    return numerator / denominator;
}

QString MeterClassifiers::getUnitTypeFrom(const QString &function)
{
    if (function.size() < 2)
        return QStringLiteral(" ");
    const QStringView head = QStringView(function).left(2);
    if (head == u"AD" || head == u"AA" || head == u"mA" || head == u"uA")
        return QStringLiteral("A");
    if (head == u"VD" || head == u"VA" || head == u"mV" || head == u"uV")
        return QStringLiteral("V");
    if (head == u"RB")
        return QStringLiteral("\u03A9");
    if (head == u"CA")
        return QStringLiteral("CAP");
    if (head == u"Te")
        return QStringLiteral("TEM");
    if (head == u"Hz")
        return QStringLiteral("HZ");
    return QStringLiteral("");
}

QString MeterClassifiers::getUnitTypeFromUnitFun(const QString &function)
{
    if (function.size() < 2)
        return QStringLiteral(" ");
    const QStringView head = QStringView(function).left(2);
    if (head == u"AA")
        return QStringLiteral("A");
    if (head == u"VA" || head == u"uV")
        return QStringLiteral("V");
    if (head == u"RB")
        return QStringLiteral("\u03A9");
    if (head == u"CA")
        return QStringLiteral("CAP");
    if (head == u"Te")
        return QStringLiteral("Temp");
    if (head == u"Hz")
        return QStringLiteral("Hz%");
    if (head == u"mA" || head == u"mV" || head == u"uA")
        return head.toString();
    return QStringLiteral(" ");
}
