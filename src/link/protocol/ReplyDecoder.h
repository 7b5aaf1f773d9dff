#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// Received bytes back into named values with a profile's receive command: each entry names
// a field by the positions of its first and last hex digit ("begin", "end") in the data's
// hex text "<…>", optionally with bit fields of its first byte ("Bits") or as raw bytes
// ("raw"). Fields outside the text or empty (end before begin) are left out of every
// result; entries that are no dictionaries are skipped with a log line.
class ReplyDecoder
{
public:
    enum class Form {
        Hex,     // the field's text, unchanged
        Number,  // its value as a decimal text, plus bit fields; "data_length" with each field
        Raw,     // like Number, or bytes for fields marked "raw"; "data_length" at the end
    };

    static QVariantMap decode(const QVariantMap &command, const QByteArray &data, Form form);

    // "<" + two lower-case digits per byte + ">".
    static QString hexText(const QByteArray &data);
    // The two halves of byte 2 as decimal texts, high first; none below 3 bytes.
    static std::optional<QStringList> getFunction(const QByteArray &data);
    // The lowest n bits set for n from 1 to 8, else 0.
    static quint8 rightShiftByte(int n);
    // Hex digits up to the first other character, held at 2^64 - 1 when they overflow.
    static quint64 hexValue(QStringView text);
};
