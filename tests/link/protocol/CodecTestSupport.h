/*
 * Builds the nested maps of a command profile, so that a test can state one in a single
 * expression. field and rawField make the leaves, group gathers them under Bits, and sendCommand
 * puts the groups into Config; recvField and bit describe the reply side.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace codectest {

inline QVariantMap field(qlonglong shift, qlonglong max = 255, qlonglong min = 0, QVariant def = {})
{
    QVariantMap f{{QStringLiteral("shift"), shift}, {QStringLiteral("max"), max}, {QStringLiteral("min"), min}};
    // With no valid def the key is left out altogether, which is not the same as a default of 0.
    if (def.isValid())
        f.insert(QStringLiteral("default"), def);
    return f;
}

inline QVariantMap rawField()
{
    return QVariantMap{{QStringLiteral("raw"), true}};
}

inline QVariantMap group(const QVariantMap &bits, std::optional<qlonglong> totalLength = std::nullopt)
{
    QVariantMap g{{QStringLiteral("Bits"), bits}};
    if (totalLength)
        g.insert(QStringLiteral("total_length"), QVariantMap{{QStringLiteral("length"), *totalLength}});
    return g;
}

inline QVariantMap sendCommand(const QVariantList &groups, const QString &header = QString())
{
    QVariantMap c{{QStringLiteral("Config"), groups}};
    // The check is for null, not empty: passing "" still writes a package_header.
    if (!header.isNull())
        c.insert(QStringLiteral("package_header"), header);
    return c;
}

// Returns an optional so that expected bytes and std::nullopt fit one table column. fromHex skips
// blanks, so "01 0100" gives three bytes.
inline std::optional<QByteArray> hex(const char *text)
{
    return QByteArray::fromHex(text);
}

inline QVariantMap recvField(qlonglong begin, qlonglong end, const QVariantMap &bits = {}, bool raw = false)
{
    QVariantMap f{{QStringLiteral("begin"), begin}, {QStringLiteral("end"), end}};
    if (!bits.isEmpty())
        f.insert(QStringLiteral("Bits"), bits);
    if (raw)
        f.insert(QStringLiteral("raw"), true);
    return f;
}

inline QVariantMap bit(qlonglong beginBit, qlonglong endBit)
{
    return QVariantMap{{QStringLiteral("beginBit"), beginBit}, {QStringLiteral("endBit"), endBit}};
}

} // namespace codectest
