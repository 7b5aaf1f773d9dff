#pragma once

#include <QDateTime>
#include <QString>

// Dates to and from text with a date-format pattern ("yyyy-MM-dd HH:mm:ss", "MMM dd,yyyy
// hh:mm:ss a", ...), in the device's time zone. A null or empty pattern means
// "yyyyMMddHHmmss". Patterns made only of numbers and literals use the C locale and the
// Gregorian calendar whatever the user's locale, so stored timestamps never change form;
// patterns with month or day names or AM/PM follow the user's language.

// The date the text denotes, or an invalid QDateTime when the text does not match.
QDateTime getDateFromString(const QString &format, const QString &text);
// The date written with the pattern, or a null QString for an invalid date.
QString getStringFromDate(const QString &format, const QDateTime &date);
// As getDateFromString, with "yyyy-MM-dd" when no pattern is given.
QDateTime getShortDateFromString(const QString &format, const QString &text);
