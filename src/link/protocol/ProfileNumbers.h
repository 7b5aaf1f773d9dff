#pragma once

#include <QString>
#include <QVariant>

#include <QtGlobal>

// How the command profile reads its numbers and flags: property-list integers or decimal
// texts, both as signed 64-bit; absent entries are 0. Text parsing follows the C library's
// rule (leading blanks, an optional sign, digits up to the first other character), with
// overflowing digits held at the type's limit instead of wrapping.
namespace ProfileNumbers {

qint64 decimal(const QString &text);
qint64 integer(const QVariant &value);
// A property-list boolean, or a text that starts with Y, y, T, t or a digit 1 to 9.
bool flag(const QVariant &value);

} // namespace ProfileNumbers
