/*
 * Overloads that GoogleTest picks up for Qt values, so failures show quoted text, bracketed lists
 * and bytes as hex, such as <a5 fa>.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <ostream>

// Readable Qt values in test failure messages.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}

inline void PrintTo(const QByteArray &bytes, std::ostream *os)
{
    *os << '<' << bytes.toHex(' ').toStdString() << '>';
}
