#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// How a reading's display text ("DataValue") becomes a number. Every overload text the
// meters send ("OL", "0L", ".0L", "0.L", "0L.", each with an optional leading "-" and
// surrounding blanks) counts as +/-100000, so limits and graphs see an overload as a very
// large reading instead of 0; so do "nan" (as +100000) and "inf"/"-inf", texts of readings
// that are no finite number. Everything else reads as its leading number (C locale), and
// an absent or non-numeric text as 0.
class ReadingNumber
{
public:
    static constexpr float OverRange = 100000.0f;

    // +1 for an overload text, -1 for a negative one, 0 for anything else.
    static int overRangeSign(QStringView text);
    static bool isOverRange(QStringView text) { return overRangeSign(text) != 0; }

    // The reading as a float: +/-OverRange for an overload, else the leading number.
    static float value(const std::optional<QString> &text);
    // The whole part (truncated toward zero) of value(), clamped to int.
    static int wholeValue(const std::optional<QString> &text);

    // The leading number alone, with no overload rule ("OL" gives 0).
    static float leadingFloat(QStringView text);
    static int leadingInt(QStringView text);
};
