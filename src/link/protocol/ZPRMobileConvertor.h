#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QStringList>
#include <QVariantMap>

#include "CommandProfile.h"

#include <optional>

// The link library's hex text converter: hex pairs separated by single blanks, or
// unbroken hex text, into byte blocks, plus a few helpers on byte blocks. "nil" results
// are std::nullopt, distinct from an empty block.
class ZPRMobileConvertor
{
public:
    static ZPRMobileConvertor &defaultConvertor();

    // Cuts the text into two-character pairs joined by single blanks. A text of odd
    // length keeps its lone last character as a part of its own.
    QString insertSpaceIntoString(const QString &text) const;
    // Value of the first two hex digits (lower-cased; c - 48 for digits, c - 87 otherwise,
    // low 8 bits kept). Empty text gives 0. A one-character text has no second digit:
    // *ok is set to false and 0 returned.
    quint8 stringToByte(QStringView text, bool *ok = nullptr) const;
    // Blank-separated pairs to bytes; nullopt for an empty/blank text or any one-character part.
    std::optional<QByteArray> stringToData(const QString &text) const;
    // Unbroken hex text to bytes; nullopt for an odd-length or empty text.
    std::optional<QByteArray> dataFromString(const QString &text) const;
    // Same for ASCII hex text held in bytes (the frame finder's buffer); same results.
    std::optional<QByteArray> dataFromString(QByteArrayView latin1) const;
    // The value's minimal hex digits as bytes, most significant first; nullopt for an odd
    // digit count (0 included).
    std::optional<QByteArray> dataToHex(quint64 value) const;
    // Unsigned byte sum, no modulo.
    qint32 checkSumOfData(QByteArrayView data) const;
    qint32 getLengthOfData(QByteArrayView data) const;

    // ---- Command profile codec (CommandProfile, CommandEncoder, ReplyDecoder do the work).
    // Value between min and max, as signed 32-bit integers.
    qint32 valueWithLimit(const QVariant &value, const QVariant &max, const QVariant &min) const;
    std::optional<QVariantMap> loadProfileModuleForProtocol(const QString &profile, const QString &module,
                                                            const QString &protocol);
    std::optional<QVariantMap> getProfile(const QString &protocol) const;
    std::optional<QVariantMap> loadProfileModule(const QString &profile, const QString &module);
    std::optional<QVariantMap> getProfile() const;
    std::optional<QVariantMap> loadCommandForProtocol(const QString &command, const QString &protocol) const;
    std::optional<QVariantMap> loadCommand(const QString &command) const;

    // Values: field name -> decimal text ("" for the field's default), or bytes for raw fields.
    std::optional<QByteArray> convertCommandWithHead(const QVariantMap &values, const QString &command, bool head) const;
    std::optional<QByteArray> convertCommand(const QVariantMap &values, const QString &command) const;
    std::optional<QByteArray> convertCommandForProtocol(const QVariantMap &values, const QString &command,
                                                        const QString &protocol) const;
    std::optional<QByteArray> convertCommandWithHeadForProtocol(const QVariantMap &values, const QString &command,
                                                                bool head, const QString &protocol) const;
    std::optional<QByteArray> convertWithRawCommand(const QVariantMap &values, const QString &command) const;
    std::optional<QByteArray> convertWithRawCommandWithHead(const QVariantMap &values, const QString &command,
                                                            bool head) const;
    std::optional<QByteArray> convertWithRawCommandForProtocol(const QVariantMap &values, const QString &command,
                                                               const QString &protocol) const;
    std::optional<QByteArray> convertWithRawCommandWithHeadForProtocol(const QVariantMap &values,
                                                                       const QString &command, bool head,
                                                                       const QString &protocol) const;

    std::optional<QStringList> getFunction(const QByteArray &data) const;
    quint8 rightShiftByte(qint32 n) const;
    QVariantMap convertReadHexData(const QByteArray &data, const QString &command) const;
    QVariantMap convertReadDataCommand(const QByteArray &data, const QString &command) const;
    QVariantMap convertRawReadDataCommand(const QByteArray &data, const QString &command) const;
    std::optional<QVariantMap> convertReadDataCommandForProtocol(const QByteArray &data, const QString &command,
                                                                 const QString &protocol) const;
    std::optional<QVariantMap> convertRawReadDataCommandForProtocol(const QByteArray &data, const QString &command,
                                                                    const QString &protocol) const;

    // The loaded profiles, the current and the per-protocol command tables.
    CommandProfile &profiles() { return m_profiles; }
    const CommandProfile &profiles() const { return m_profiles; }

private:
    ZPRMobileConvertor() = default;

    CommandProfile m_profiles;
};

// Compares the "shift" entries (absent counts 0): 1 when the receiver's is greater, else 0.
int compareWithDictionary(const QVariantMap &receiver, const QVariantMap &other);
