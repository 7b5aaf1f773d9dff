/*
 * Converts hex text to byte blocks and ties the command profile store to the encoder and the reply
 * decoder. Text takes one of two paths: a string is cut into pairs, joined with blanks, split
 * again and read pair by pair, while byte input without white space is mapped straight to bytes.
 * Command and reply conversions first look the command up in m_profiles, then hand what they found
 * to CommandEncoder or ReplyDecoder. That lookup state belongs to the object, so profiles have to
 * be loaded through the same convertor that later converts the commands.
 */
#include "ZPRMobileConvertor.h"

#include "CommandEncoder.h"
#include "ProfileNumbers.h"
#include "ReplyDecoder.h"

#include <QStringList>

namespace {

// Lower-casing first lets one offset serve both cases: 'a' is 97, and 97 - 87 = 10. Characters
// outside the hex digits are not rejected but get a number as well, such as 16 for 'g' or -55 for
// a blank, so callers mask the combined value to eight bits.
int digitValue(QChar c)
{
    const int u = c.toLower().unicode();
    return (u >= '0' && u <= '9') ? u - 48 : u - 87;
}

// Decides whether the byte overload may skip the string route. White space matters because that
// route trims and splits on blanks, which a direct pair mapping would not reproduce.
bool isPlainAscii(QByteArrayView text)
{
    for (char c : text) {
        // Plain char may be signed, which would turn bytes from 0x80 up into negative numbers and
        // let them pass the range test.
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80 || QChar::isSpace(u))
            return false;
    }
    return true;
}

} // namespace

ZPRMobileConvertor &ZPRMobileConvertor::defaultConvertor()
{
    // Built on the first call and kept until the program ends. Callers share its m_profiles, so a
    // profile loaded by one of them is seen by the others.
    static ZPRMobileConvertor instance;
    return instance;
}

// Steps through the text two characters at a time and puts the blank before each pair but the
// first, so no blank trails: "A1B2C" becomes "A1 B2 C".
QString ZPRMobileConvertor::insertSpaceIntoString(const QString &text) const
{
    if (text.size() <= 2)
        return text;
    QString result;
    result.reserve(text.size() + text.size() / 2);
    for (qsizetype pos = 0; pos < text.size(); pos += 2) {
        if (pos > 0)
            result += QLatin1Char(' ');
        result += text.mid(pos, 2);
    }
    return result;
}

// Reads just the first two characters, so "1F3" gives 0x1F. Empty text counts as a valid zero,
// unlike a single character, which clears *ok.
quint8 ZPRMobileConvertor::stringToByte(QStringView text, bool *ok) const
{
    if (ok)
        *ok = true;
    if (text.isEmpty())
        return 0;
    if (text.size() < 2) {
        if (ok)
            *ok = false;
        return 0;
    }
    const int value = digitValue(text[0]) * 16 + digitValue(text[1]);
    return static_cast<quint8>(value & 0xFF);
}

// Splits on the blank character alone and keeps empty parts. Two blanks in a row therefore yield
// an extra zero byte: "01  02" becomes 01 00 02. One bad part discards the whole block, so no
// partial result gets out.
std::optional<QByteArray> ZPRMobileConvertor::stringToData(const QString &text) const
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const auto parts = QStringView(trimmed).split(QLatin1Char(' '));
    QByteArray out;
    out.reserve(parts.size());
    for (QStringView part : parts) {
        bool ok = true;
        // stringToByte uses no member state, so going through the shared instance gives the same
        // byte as this object would.
        const quint8 byte = defaultConvertor().stringToByte(part, &ok);
        if (!ok)
            return std::nullopt;
        out.append(static_cast<char>(byte));
    }
    return out;
}

// Spaces the text out and leaves the checking to stringToData. "A1B2" becomes "A1 B2" and gives
// two bytes; "A1B" becomes "A1 B ", is trimmed, and fails on the lone "B".
std::optional<QByteArray> ZPRMobileConvertor::dataFromString(const QString &text) const
{
    QString spaced;
    spaced.reserve(text.size() + text.size() / 2);
    for (qsizetype pos = 0; pos < text.size(); pos += 2) {
        spaced += text.mid(pos, 2);
        // Leaves out the blank after the last full pair. With an odd length the last step starts
        // at size - 1, so a trailing blank is added and trimmed away later.
        if (pos != text.size() - 2)
            spaced += QLatin1Char(' ');
    }
    return stringToData(spaced);
}

std::optional<QByteArray> ZPRMobileConvertor::dataFromString(QByteArrayView latin1) const
{
    // Without white space the spaced text is never trimmed, so pairs map straight to bytes;
    // anything else takes the literal route.
    if (!isPlainAscii(latin1))
        return dataFromString(QString::fromLatin1(latin1));
    // Mirrors the string route, where empty text and a lone last character both give nullopt.
    if (latin1.isEmpty() || latin1.size() % 2 != 0)
        return std::nullopt;
    // The bytes start out undefined; the loop below must write every one of them.
    QByteArray out(latin1.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < out.size(); ++i) {
        const int hi = digitValue(QLatin1Char(latin1[2 * i]));
        const int lo = digitValue(QLatin1Char(latin1[2 * i + 1]));
        out[i] = static_cast<char>((hi * 16 + lo) & 0xFF);
    }
    return out;
}

// The number is written without leading zeros, so the digit count depends on the value: 4660 is
// "1234" and gives 12 34, while 291 is "123" and gives nullopt.
std::optional<QByteArray> ZPRMobileConvertor::dataToHex(quint64 value) const
{
    return dataFromString(QString::number(value, 16));
}

qint32 ZPRMobileConvertor::checkSumOfData(QByteArrayView data) const
{
    // Wraps like the meter tools' 32-bit sum instead of overflowing on huge blocks.
    quint32 sum = 0;
    // The cast keeps high bytes positive: FF 02 sums to 257, not to 1.
    for (char c : data)
        sum += static_cast<unsigned char>(c);
    return static_cast<qint32>(sum);
}

qint32 ZPRMobileConvertor::getLengthOfData(QByteArrayView data) const
{
    return static_cast<qint32>(data.size());
}

// Equal and smaller shifts both give 0, so this is a "greater than" test and not a three-way
// comparison.
int compareWithDictionary(const QVariantMap &receiver, const QVariantMap &other)
{
    const int mine = receiver.value(QStringLiteral("shift")).toInt();
    const int theirs = other.value(QStringLiteral("shift")).toInt();
    return mine > theirs ? 1 : 0;
}

// ---- Command profile codec

qint32 ZPRMobileConvertor::valueWithLimit(const QVariant &value, const QVariant &max, const QVariant &min) const
{
    const auto v = qint32(ProfileNumbers::integer(value));
    const auto hi = qint32(ProfileNumbers::integer(max));
    const auto lo = qint32(ProfileNumbers::integer(min));
    if (v > hi)
        return hi;
    if (v < lo)
        return lo;
    return v;
}

// Not const, like loadProfileModule, because loading may change the profile store that the later
// command lookups read.
std::optional<QVariantMap> ZPRMobileConvertor::loadProfileModuleForProtocol(const QString &profile,
                                                                            const QString &module,
                                                                            const QString &protocol)
{
    return m_profiles.loadProfileModuleForProtocol(profile, module, protocol);
}

std::optional<QVariantMap> ZPRMobileConvertor::getProfile(const QString &protocol) const
{
    return m_profiles.getProfile(protocol);
}

std::optional<QVariantMap> ZPRMobileConvertor::loadProfileModule(const QString &profile, const QString &module)
{
    return m_profiles.loadProfileModule(profile, module);
}

std::optional<QVariantMap> ZPRMobileConvertor::getProfile() const
{
    return m_profiles.getProfile();
}

std::optional<QVariantMap> ZPRMobileConvertor::loadCommandForProtocol(const QString &command,
                                                                      const QString &protocol) const
{
    return m_profiles.loadCommandForProtocol(command, protocol);
}

std::optional<QVariantMap> ZPRMobileConvertor::loadCommand(const QString &command) const
{
    return m_profiles.loadCommand(command);
}

// The lookup result goes to the encoder still wrapped in its optional, so an unknown command is
// dealt with there and not here. The same holds for the other conversions to bytes below.
std::optional<QByteArray> ZPRMobileConvertor::convertCommandWithHead(const QVariantMap &values,
                                                                     const QString &command, bool head) const
{
    return CommandEncoder::head(loadCommand(command), values, head);
}

std::optional<QByteArray> ZPRMobileConvertor::convertCommand(const QVariantMap &values, const QString &command) const
{
    return CommandEncoder::plain(loadCommand(command), values);
}

std::optional<QByteArray> ZPRMobileConvertor::convertCommandForProtocol(const QVariantMap &values,
                                                                        const QString &command,
                                                                        const QString &protocol) const
{
    return CommandEncoder::plain(loadCommandForProtocol(command, protocol), values);
}

std::optional<QByteArray> ZPRMobileConvertor::convertCommandWithHeadForProtocol(const QVariantMap &values,
                                                                                const QString &command, bool head,
                                                                                const QString &protocol) const
{
    return CommandEncoder::head(loadCommandForProtocol(command, protocol), values, head);
}

std::optional<QByteArray> ZPRMobileConvertor::convertWithRawCommand(const QVariantMap &values,
                                                                    const QString &command) const
{
    return CommandEncoder::raw(loadCommand(command), values);
}

std::optional<QByteArray> ZPRMobileConvertor::convertWithRawCommandWithHead(const QVariantMap &values,
                                                                            const QString &command, bool head) const
{
    return CommandEncoder::rawHead(loadCommand(command), values, head);
}

std::optional<QByteArray> ZPRMobileConvertor::convertWithRawCommandForProtocol(const QVariantMap &values,
                                                                               const QString &command,
                                                                               const QString &protocol) const
{
    return CommandEncoder::raw(loadCommandForProtocol(command, protocol), values);
}

std::optional<QByteArray> ZPRMobileConvertor::convertWithRawCommandWithHeadForProtocol(
    const QVariantMap &values, const QString &command, bool head, const QString &protocol) const
{
    return CommandEncoder::rawHead(loadCommandForProtocol(command, protocol), values, head);
}

std::optional<QStringList> ZPRMobileConvertor::getFunction(const QByteArray &data) const
{
    return ReplyDecoder::getFunction(data);
}

quint8 ZPRMobileConvertor::rightShiftByte(qint32 n) const
{
    return ReplyDecoder::rightShiftByte(n);
}

// An unknown command is decoded as an empty map, so the caller gets a map in either case and
// cannot tell a missing command from the return type. The two other reads without a protocol work
// alike and differ in the Form they ask for.
QVariantMap ZPRMobileConvertor::convertReadHexData(const QByteArray &data, const QString &command) const
{
    const std::optional<QVariantMap> cmd = loadCommand(command);
    return ReplyDecoder::decode(cmd.value_or(QVariantMap()), data, ReplyDecoder::Form::Hex);
}

QVariantMap ZPRMobileConvertor::convertReadDataCommand(const QByteArray &data, const QString &command) const
{
    const std::optional<QVariantMap> cmd = loadCommand(command);
    return ReplyDecoder::decode(cmd.value_or(QVariantMap()), data, ReplyDecoder::Form::Number);
}

QVariantMap ZPRMobileConvertor::convertRawReadDataCommand(const QByteArray &data, const QString &command) const
{
    const std::optional<QVariantMap> cmd = loadCommand(command);
    return ReplyDecoder::decode(cmd.value_or(QVariantMap()), data, ReplyDecoder::Form::Raw);
}

// Unlike the reads without a protocol, this one reports an unknown command as nullopt and does not
// run the decoder.
std::optional<QVariantMap> ZPRMobileConvertor::convertReadDataCommandForProtocol(const QByteArray &data,
                                                                                 const QString &command,
                                                                                 const QString &protocol) const
{
    const std::optional<QVariantMap> cmd = loadCommandForProtocol(command, protocol);
    if (!cmd)
        return std::nullopt;
    return ReplyDecoder::decode(*cmd, data, ReplyDecoder::Form::Number);
}

std::optional<QVariantMap> ZPRMobileConvertor::convertRawReadDataCommandForProtocol(const QByteArray &data,
                                                                                    const QString &command,
                                                                                    const QString &protocol) const
{
    const std::optional<QVariantMap> cmd = loadCommandForProtocol(command, protocol);
    if (!cmd)
        return std::nullopt;
    return ReplyDecoder::decode(*cmd, data, ReplyDecoder::Form::Raw);
}
