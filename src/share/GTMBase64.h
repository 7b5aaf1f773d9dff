#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <optional>

// Base64 in the standard and the web-safe alphabet (RFC 4648 sections 4 and 5). Empty input
// gives no result; decoding skips whitespace (including bytes 160 and 255), stops at a NUL,
// needs padding in the standard alphabet only, and refuses non-zero leftover bits.
// Failures are nullopt, nothing else.
class GTMBase64
{
public:
    static std::optional<QByteArray> encodeData(const QByteArray &data);
    static std::optional<QByteArray> encodeBytes(const void *bytes, std::size_t length);
    static std::optional<QString> stringByEncodingData(const QByteArray &data);
    static std::optional<QString> stringByEncodingBytes(const void *bytes, std::size_t length);
    static std::optional<QByteArray> webSafeEncodeData(const QByteArray &data, bool padded);
    static std::optional<QByteArray> webSafeEncodeBytes(const void *bytes, std::size_t length, bool padded);
    static std::optional<QString> stringByWebSafeEncodingData(const QByteArray &data, bool padded);
    static std::optional<QString> stringByWebSafeEncodingBytes(const void *bytes, std::size_t length, bool padded);

    static std::optional<QByteArray> decodeData(const QByteArray &data);
    static std::optional<QByteArray> decodeBytes(const void *bytes, std::size_t length);
    static std::optional<QByteArray> decodeString(const QString &string);
    static std::optional<QByteArray> webSafeDecodeData(const QByteArray &data);
    static std::optional<QByteArray> webSafeDecodeBytes(const void *bytes, std::size_t length);
    static std::optional<QByteArray> webSafeDecodeString(const QString &string);

    // The byte-level pair: write into dest (capacity destLen) and return the count, 0 = failure.
    static std::size_t baseEncode(const unsigned char *src, std::size_t srcLen, char *dest, std::size_t destLen,
                                  const char *charset, bool padded);
    static std::size_t baseDecode(const unsigned char *src, std::size_t srcLen, unsigned char *dest,
                                  std::size_t destLen, const unsigned char *charset, bool requirePadding);

private:
    static std::optional<QByteArray> baseEncode(const void *bytes, std::size_t length, const char *charset,
                                                bool padded);
    static std::optional<QByteArray> baseDecode(const void *bytes, std::size_t length, const unsigned char *charset,
                                                bool requirePadding);
};
