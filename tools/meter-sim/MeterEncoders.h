#pragma once

#include "SimReading.h"

#include <QByteArray>

#include <optional>

// Encoders of the four meter families: each builds the frame that the family's decoder
// turns back into the given reading. nullopt when the family cannot show the reading
// (unknown function/unit pair, too many digits, unsupported decimals).
class MeterEncoders
{
public:
    static std::optional<QByteArray> encode7140(const SimReading &reading);
    static std::optional<QByteArray> encode7260(const SimReading &reading);
    static std::optional<QByteArray> encode7370(const SimReading &reading);
    // type 0x80 to 0x86; deviceType decides the length of type 0x86 (715: 30 bytes, else 21).
    static std::optional<QByteArray> encodeA0(const SimReading &reading, int type = 0x80,
                                              int deviceType = 7380);

    // The raw A0 unit text and the factor the reading is sent with, for a decoded unit.
    struct A0Unit
    {
        QByteArray raw;
        double factor;
    };
    static A0Unit a0UnitFor(const QString &unit);
    // Function code of an A0 function text, -1 when unknown.
    static int a0FunctionCode(const QString &function);
};
