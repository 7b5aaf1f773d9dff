#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

// The profile's send commands into bytes. A send command holds "Config", a list of groups
// encoded in order, and optionally "package_header". Each group's "Bits" places named
// values as bit fields into one 64-bit number, written big-endian without leading zero
// bytes (a zero group keeps the width of its widest shift). The raw forms also splice
// byte-string fields in unchanged and pad groups to their "total_length".
//
// Malformed descriptions (a shift outside 0..63, a length above kMaxGroupLength) are
// refused with a log line and give no result; a value or entry of the wrong kind stops the
// encoding, and the plain raw form then keeps what it built before the stop.
class CommandEncoder
{
public:
    static constexpr qint64 kMaxShift = 63;
    static constexpr qint64 kMaxGroupLength = 4096;

    // Bytes of the joined group pairs; none for an empty "Config".
    static std::optional<QByteArray> plain(const std::optional<QVariantMap> &command, const QVariantMap &values);
    // The pairs as hex text without blanks (UTF-8), the header in front when asked.
    static std::optional<QByteArray> head(const std::optional<QVariantMap> &command, const QVariantMap &values,
                                          bool withHead);
    static std::optional<QByteArray> raw(const std::optional<QVariantMap> &command, const QVariantMap &values);
    static std::optional<QByteArray> rawHead(const std::optional<QVariantMap> &command, const QVariantMap &values,
                                             bool withHead);

    enum class Stop { None, WrongKind, Malformed };
    // One group as blank-separated hex pairs, most significant first.
    static QString groupPairs(const QVariantMap &bits, const QVariantMap &values, Stop *stop);

private:
    struct Joined
    {
        QString pairs;
        QString header;
        bool hasHeader = false;
    };
    static std::optional<Joined> joinGroups(const std::optional<QVariantMap> &command, const QVariantMap &values);
    struct RawResult
    {
        QByteArray bytes;
        Stop stop = Stop::None;
        QString header;
        bool hasHeader = false;
    };
    static std::optional<RawResult> buildRaw(const std::optional<QVariantMap> &command, const QVariantMap &values);
};
