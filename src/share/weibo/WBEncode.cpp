/*
 * Turns text and bytes into the forms the Weibo client offers, handing each job to Qt,
 * PercentEncoding or GTMBase64 and adjusting little more than string type and letter case.
 */
#include "WBEncode.h"

#include "GTMBase64.h"
#include "PercentEncoding.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QUuid>

QString WBEncode::URLEncodedString(const QString &text)
{
    return QString::fromLatin1(PercentEncoding::encode(text));
}

QString WBEncode::MD5EncodedString(const QByteArray &data)
{
    // toHex() gives lower-case digits, so toUpper() is what yields the upper-case form.
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex().toUpper());
}

QByteArray WBEncode::HMACSHA1EncodedDataWithKey(const QByteArray &data, const QString &key)
{
    return QMessageAuthenticationCode::hash(data, key.toUtf8(), QCryptographicHash::Sha1);
}

std::optional<QString> WBEncode::base64EncodedString(const QByteArray &data)
{
    return GTMBase64::stringByEncodingData(data);
}

QString WBEncode::GUIDString()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}
