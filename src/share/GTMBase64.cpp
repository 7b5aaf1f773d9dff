/*
 * Converts between bytes and Base64 text in two alphabets that differ in their last two
 * characters. The public functions choose an alphabet and a padding rule, then go through the
 * private baseEncode or baseDecode, which allocate the result and call the byte-level function of
 * the same name. That function reports a count, with 0 for failure, and the private layer turns 0
 * into nullopt. The string versions add only a conversion at the edge: Latin-1 for encoded output,
 * and a strict ASCII check for input to be decoded.
 */
#include "GTMBase64.h"

#include <array>

namespace {

constexpr char kBase64EncodeChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kWebSafeBase64EncodeChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr unsigned char kInvalid = 99;
constexpr char kPad = '=';

constexpr std::array<unsigned char, 256> makeDecode(const char *alphabet)
{
    std::array<unsigned char, 256> t{};
    // Zero is the value of 'A', so characters outside the alphabet need a mark beyond 63.
    for (auto &v : t)
        v = kInvalid;
    for (int i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(alphabet[i])] = static_cast<unsigned char>(i);
    return t;
}
constexpr std::array<unsigned char, 256> kBase64DecodeChars = makeDecode(kBase64EncodeChars);
constexpr std::array<unsigned char, 256> kWebSafeBase64DecodeChars = makeDecode(kWebSafeBase64EncodeChars);

constexpr std::array<bool, 256> makeSpaces()
{
    std::array<bool, 256> t{};
    for (int b : {9, 10, 11, 12, 13, 32, 160, 255})
        t[b] = true;
    return t;
}
constexpr std::array<bool, 256> kSpaces = makeSpaces();

bool IsSpace(unsigned char c)
{
    return kSpaces[c];
}

// Rounds the bits up to whole 6-bit characters, then with padding up to a multiple of four: 1 byte
// gives (8 + 5) / 6 = 2 characters, padded 4; 3 bytes give 29 / 6 = 4 either way.
std::size_t encodedLength(std::size_t length, bool padded)
{
    std::size_t n = (length * 8 + 5) / 6;
    if (padded)
        n = (n + 3) / 4 * 4;
    return n;
}

std::optional<QString> asString(const std::optional<QByteArray> &bytes)
{
    if (!bytes)
        return std::nullopt;
    return QString::fromLatin1(*bytes);
}

// The string operations take ASCII text only.
std::optional<QByteArray> asciiBytes(const QString &string)
{
    QByteArray bytes;
    bytes.reserve(string.size());
    for (const QChar ch : string) {
        // One character beyond ASCII fails the whole string. Bytes 160 and 255, skipped as spaces
        // in raw data, are therefore refused in a string.
        if (ch.unicode() > 0x7F)
            return std::nullopt;
        bytes.append(char(ch.unicode()));
    }
    return bytes;
}

} // namespace

std::size_t GTMBase64::baseEncode(const unsigned char *src, std::size_t srcLen, char *dest, std::size_t destLen,
                                  const char *charset, bool padded)
{
    // The room is checked in full before the first write, so the code below needs no bounds
    // checks. The output gets no terminating NUL.
    if (!src || !dest || srcLen == 0 || destLen < encodedLength(srcLen, padded))
        return 0;
    char *out = dest;
    // Each 3 bytes become 4 characters; 0, 1 or 2 bytes remain for the branches below.
    while (srcLen > 2) {
        *out++ = charset[src[0] >> 2];
        *out++ = charset[((src[0] & 0x03) << 4) | (src[1] >> 4)];
        *out++ = charset[((src[1] & 0x0F) << 2) | (src[2] >> 6)];
        *out++ = charset[src[2] & 0x3F];
        src += 3;
        srcLen -= 3;
    }
    if (srcLen == 2) {
        *out++ = charset[src[0] >> 2];
        *out++ = charset[((src[0] & 0x03) << 4) | (src[1] >> 4)];
        *out++ = charset[(src[1] & 0x0F) << 2];
        if (padded)
            *out++ = kPad;
    } else if (srcLen == 1) {
        *out++ = charset[src[0] >> 2];
        *out++ = charset[(src[0] & 0x03) << 4];
        if (padded) {
            *out++ = kPad;
            *out++ = kPad;
        }
    }
    return std::size_t(out - dest);
}

// Besides room for the result, dest must arrive zeroed: after a complete group the last check
// reads dest[index], a byte this function has not written.
std::size_t GTMBase64::baseDecode(const unsigned char *src, std::size_t srcLen, unsigned char *dest,
                                  std::size_t destLen, const unsigned char *charset, bool requirePadding)
{
    if (!src || !dest || srcLen == 0 || destLen == 0)
        return 0;
    // state counts the characters taken from the current group of four, and index is the byte
    // being filled. In "TQ==", T (19) puts 76 in dest[0]; Q (16) adds 1 to make 77 and puts 0 in
    // dest[1], leaving state 2 and index 1.
    int state = 0;
    std::size_t index = 0;
    unsigned char ch = 0;
    bool sawPad = false;
    // Running out of input wraps srcLen past zero, so it is meaningful afterwards only when the
    // loop broke off, as the sawPad branch relies on.
    while (srcLen-- > 0) {
        ch = *src++;
        if (ch == 0)
            break;
        if (IsSpace(ch))
            continue;
        if (ch == kPad) {
            sawPad = true;
            break;
        }
        const unsigned char v = charset[ch];
        if (v == kInvalid)
            return 0;
        switch (state) {
        case 0:
            if (index >= destLen)
                return 0;
            dest[index] = static_cast<unsigned char>(v << 2);
            state = 1;
            break;
        case 1:
            // The low bits are carried into the next byte only where there is one, so a buffer of
            // exactly the result's size is enough.
            if (index + 1 < destLen)
                dest[index + 1] = static_cast<unsigned char>((v & 0x0F) << 4);
            else if (index >= destLen)
                return 0;
            dest[index++] |= static_cast<unsigned char>(v >> 4);
            state = 2;
            break;
        case 2:
            if (index + 1 < destLen)
                dest[index + 1] = static_cast<unsigned char>((v & 0x03) << 6);
            else if (index >= destLen)
                return 0;
            dest[index++] |= static_cast<unsigned char>(v >> 2);
            state = 3;
            break;
        case 3:
            if (index >= destLen)
                return 0;
            dest[index++] |= v;
            state = 0;
            break;
        }
    }

    if (sawPad) {
        // Padding must complete a started group: after 0 characters there is nothing to pad, and 1
        // character holds only 6 bits, less than a byte.
        if (state == 0 || state == 1)
            return 0;
        // The first '=' was the last input byte. That is enough after 3 characters but not after
        // 2.
        if (srcLen == 0) {
            if (state == 2)
                return 0; // a second '=' is needed
        } else {
            if (state == 2) {
                // Whitespace, then the second '='.
                while (srcLen > 0 && IsSpace(*src)) {
                    ++src;
                    --srcLen;
                }
                if (srcLen == 0 || *src != kPad)
                    return 0;
                ++src;
                --srcLen;
            }
            // Only whitespace may follow the padding, up to the end or a NUL.
            while (srcLen > 0 && *src != 0) {
                if (!IsSpace(*src))
                    return 0;
                ++src;
                --srcLen;
            }
        }
    } else if (requirePadding) {
        // With no '=' seen, only complete groups of four pass.
        if (state != 0)
            return 0;
    } else if (state == 1) {
        return 0;
    }

    // The last character's unused low bits must be zero.
    if (index < destLen && dest[index] != 0)
        return 0;
    return index;
}

std::optional<QByteArray> GTMBase64::baseEncode(const void *bytes, std::size_t length, const char *charset,
                                                bool padded)
{
    const std::size_t n = encodedLength(length, padded);
    if (!bytes || length == 0 || n == 0)
        return std::nullopt;
    // The buffer may start uninitialised because a result is returned only if all n bytes were
    // written.
    QByteArray out(qsizetype(n), Qt::Uninitialized);
    const std::size_t written = baseEncode(static_cast<const unsigned char *>(bytes), length, out.data(), n,
                                           charset, padded);
    if (written != n)
        return std::nullopt;
    return out;
}

std::optional<QByteArray> GTMBase64::baseDecode(const void *bytes, std::size_t length,
                                                const unsigned char *charset, bool requirePadding)
{
    // Three bytes for each started group of four, whitespace and padding included, so this is an
    // upper bound: 5 characters give 6. An unfinished group always leaves a byte in reach for the
    // leftover-bit check.
    const std::size_t capacity = (length + 3) / 4 * 3;
    if (!bytes || length == 0 || capacity == 0)
        return std::nullopt;
    // The zero fill is required by the final check in the byte-level baseDecode.
    QByteArray out(qsizetype(capacity), '\0');
    const std::size_t written = baseDecode(static_cast<const unsigned char *>(bytes), length,
                                           reinterpret_cast<unsigned char *>(out.data()), capacity, charset,
                                           requirePadding);
    // Input holding nothing but whitespace also decodes to 0 bytes and so counts as a failure.
    if (written == 0)
        return std::nullopt;
    out.truncate(qsizetype(written));
    return out;
}

std::optional<QByteArray> GTMBase64::encodeData(const QByteArray &data)
{
    return encodeBytes(data.constData(), std::size_t(data.size()));
}

std::optional<QByteArray> GTMBase64::encodeBytes(const void *bytes, std::size_t length)
{
    return baseEncode(bytes, length, kBase64EncodeChars, true);
}

std::optional<QString> GTMBase64::stringByEncodingData(const QByteArray &data)
{
    return asString(encodeData(data));
}

std::optional<QString> GTMBase64::stringByEncodingBytes(const void *bytes, std::size_t length)
{
    return asString(encodeBytes(bytes, length));
}

std::optional<QByteArray> GTMBase64::webSafeEncodeData(const QByteArray &data, bool padded)
{
    return webSafeEncodeBytes(data.constData(), std::size_t(data.size()), padded);
}

std::optional<QByteArray> GTMBase64::webSafeEncodeBytes(const void *bytes, std::size_t length, bool padded)
{
    return baseEncode(bytes, length, kWebSafeBase64EncodeChars, padded);
}

std::optional<QString> GTMBase64::stringByWebSafeEncodingData(const QByteArray &data, bool padded)
{
    return asString(webSafeEncodeData(data, padded));
}

std::optional<QString> GTMBase64::stringByWebSafeEncodingBytes(const void *bytes, std::size_t length, bool padded)
{
    return asString(webSafeEncodeBytes(bytes, length, padded));
}

std::optional<QByteArray> GTMBase64::decodeData(const QByteArray &data)
{
    return decodeBytes(data.constData(), std::size_t(data.size()));
}

std::optional<QByteArray> GTMBase64::decodeBytes(const void *bytes, std::size_t length)
{
    return baseDecode(bytes, length, kBase64DecodeChars.data(), true);
}

std::optional<QByteArray> GTMBase64::decodeString(const QString &string)
{
    const auto bytes = asciiBytes(string);
    return bytes ? decodeData(*bytes) : std::nullopt;
}

std::optional<QByteArray> GTMBase64::webSafeDecodeData(const QByteArray &data)
{
    return webSafeDecodeBytes(data.constData(), std::size_t(data.size()));
}

std::optional<QByteArray> GTMBase64::webSafeDecodeBytes(const void *bytes, std::size_t length)
{
    // Padding may be left out here, but if any '=' appears it must still be complete and correctly
    // placed.
    return baseDecode(bytes, length, kWebSafeBase64DecodeChars.data(), false);
}

std::optional<QByteArray> GTMBase64::webSafeDecodeString(const QString &string)
{
    const auto bytes = asciiBytes(string);
    return bytes ? webSafeDecodeData(*bytes) : std::nullopt;
}
