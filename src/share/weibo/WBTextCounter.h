#pragma once

#include <QString>

// The compose panel's count: each UTF-16 unit that takes three bytes in UTF-8 (U+0800 and
// up, outside the surrogates) weighs 1, every other unit (surrogate halves included) 0.5;
// the length is the sum rounded up. Not the share composer's count, which is plain UTF-16.
class WBTextCounter
{
public:
    static constexpr int kLimit = 140;
    static int textLength(const QString &text);
    static int unitsLeft(const QString &text) { return kLimit - textLength(text); }
};
