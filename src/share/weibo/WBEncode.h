#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The string and data helpers of the Weibo client: URL encoding for its requests, and the
// digest, Base64 and identifier helpers it offers beside them.
class WBEncode
{
public:
    // UTF-8 percent-encoding: letters, digits and "-._~" stay, everything else (space and "%"
    // included) becomes %XX with upper-case hex.
    static QString URLEncodedString(const QString &text);
    // MD5 of the bytes (of a string: its UTF-8) as 32 upper-case hex digits.
    static QString MD5EncodedString(const QByteArray &data);
    static QString MD5EncodedString(const QString &text) { return MD5EncodedString(text.toUtf8()); }
    // The 20-byte HMAC-SHA1 keyed with the key's UTF-8 bytes.
    static QByteArray HMACSHA1EncodedDataWithKey(const QByteArray &data, const QString &key);
    static QByteArray HMACSHA1EncodedDataWithKey(const QString &text, const QString &key)
    {
        return HMACSHA1EncodedDataWithKey(text.toUtf8(), key);
    }
    // Padded standard Base64; none for empty input.
    static std::optional<QString> base64EncodedString(const QByteArray &data);
    static std::optional<QString> base64EncodedString(const QString &text) { return base64EncodedString(text.toUtf8()); }
    // A new random UUID: 8-4-4-4-12 upper-case hex digits.
    static QString GUIDString();
};
