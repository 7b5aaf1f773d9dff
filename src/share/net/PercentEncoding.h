#pragma once

#include <QByteArray>
#include <QString>

// The one percent-encoder of the sharing clients (dialog addresses, request queries, form
// bodies): the RFC 3986 unreserved characters (ASCII letters, digits, "-", ".", "_", "~")
// stay as they are; every other UTF-8 byte becomes "%XX" with upper-case hex, so a space is
// "%20" and "%" itself is "%25".
namespace PercentEncoding {

QByteArray encode(const QString &text);
QByteArray encode(const QByteArray &utf8);

// "%XX" sequences decoded as UTF-8; everything else, "+" included, stays as it is.
QString decode(const QByteArray &text);

} // namespace PercentEncoding
