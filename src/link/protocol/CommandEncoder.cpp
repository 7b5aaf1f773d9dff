/*
 * Turns a command description and a map of named values into bytes or hex text, along two paths
 * that share groupPairs for the bit arithmetic. plain and head go through joinGroups, which
 * gathers the hex pairs of all groups as text and gives nothing once a group fails. raw and
 * rawHead go through buildRaw, which appends bytes group by group and hands back what it has
 * together with the Stop that ended it. Nothing is kept between calls.
 */
#include "CommandEncoder.h"

#include "Logging.h"
#include "ProfileNumbers.h"
#include "ZPRMobileConvertor.h"

#include <QVariantList>

namespace {

const QString kConfig = QStringLiteral("Config");
const QString kBits = QStringLiteral("Bits");
const QString kHeader = QStringLiteral("package_header");
const QString kTotalLength = QStringLiteral("total_length");
const QString kLength = QStringLiteral("length");
const QString kRaw = QStringLiteral("raw");

// Asked before toMap(), which gives an empty map for a text or a number: a broken entry would then
// pass as one without fields.
bool isMap(const QVariant &v)
{
    return v.typeId() == QMetaType::QVariantMap;
}

// Keeps the graver of two stops and relies on the order of the enumerators: Malformed followed by
// WrongKind stays Malformed. A null stop is allowed.
void worse(CommandEncoder::Stop *stop, CommandEncoder::Stop now)
{
    if (stop && int(now) > int(*stop))
        *stop = now;
}

// The group's "Bits", or none (with the reason) when it is there but no dictionary.
std::optional<QVariantMap> bitsOf(const QVariantMap &group, CommandEncoder::Stop *stop)
{
    const auto it = group.constFind(kBits);
    // A group without "Bits" is no error: groupPairs turns the empty map into the single pair
    // "00".
    if (it == group.constEnd())
        return QVariantMap();
    if (!isMap(*it)) {
        qCWarning(lcLink) << "command profile: a group's \"Bits\" is no dictionary";
        worse(stop, CommandEncoder::Stop::WrongKind);
        return std::nullopt;
    }
    return it->toMap();
}

// The command's groups; none when the command or its list is missing.
std::optional<QVariantList> configOf(const std::optional<QVariantMap> &command)
{
    if (!command)
        return std::nullopt;
    const auto it = command->constFind(kConfig);
    if (it == command->constEnd() || it->typeId() != QMetaType::QVariantList)
        return std::nullopt;
    return it->toList();
}

// The command's "package_header": none when absent; false when it is no text.
bool headerOf(const QVariantMap &command, QString *header, bool *has)
{
    const auto it = command.constFind(kHeader);
    *has = it != command.constEnd();
    // An absent header counts as success and leaves the header text untouched, so callers look at
    // the has flag first.
    if (!*has)
        return true;
    if (it->typeId() != QMetaType::QString) {
        qCWarning(lcLink) << "command profile: \"package_header\" is no text";
        return false;
    }
    *header = it->toString();
    return true;
}

// Each pair takes two characters plus a blank, except that the last has no blank: "00 01 02" is 8
// characters, (8 + 1) / 3 = 3 bytes. A trailing blank would still count right, doubled blanks
// would not.
int byteCount(const QString &pairs)
{
    return pairs.isEmpty() ? 0 : int((pairs.size() + 1) / 3);
}

} // namespace

// Adds up value << shift over the fields, then writes the sum as hex. Text "1" at shift 8 and "2"
// at shift 0 give 256 + 2 = 0x102, so the digits "102" become "0102" before they are split into
// pairs. On a bad field the result is empty and the reason is in stop, which is the only way to
// tell.
QString CommandEncoder::groupPairs(const QVariantMap &bits, const QVariantMap &values, Stop *stop)
{
    quint64 number = 0;
    quint64 widest = 0;
    for (auto it = bits.constBegin(); it != bits.constEnd(); ++it) {
        if (!isMap(*it)) {
            qCWarning(lcLink).noquote() << "command profile: field" << it.key() << "is no dictionary";
            worse(stop, Stop::WrongKind);
            return {};
        }
        const QVariantMap field = it->toMap();
        const quint64 max = quint64(ProfileNumbers::integer(field.value(QStringLiteral("max"))));
        const quint64 min = quint64(ProfileNumbers::integer(field.value(QStringLiteral("min"))));
        const qint64 shift = ProfileNumbers::integer(field.value(QStringLiteral("shift")));
        // A shift past the number's width has no meaning and a negative one would ask for
        // an absurdly wide zero group.
        if (shift < 0 || shift > kMaxShift) {
            qCWarning(lcLink).noquote() << "command profile: field" << it.key() << "has the shift" << shift
                                        << "outside 0 to 63; refused";
            worse(stop, Stop::Malformed);
            return {};
        }
        // Counted for fields without a given value too, since the width of a zero group depends on
        // the description alone.
        widest = std::max(widest, quint64(shift));
        quint64 value = 0;
        // A field missing from the values starts at 0. Its "default" is used only when the value
        // is there as an empty text.
        const auto given = values.constFind(it.key());
        if (given != values.constEnd()) {
            if (given->typeId() != QMetaType::QString) {
                qCWarning(lcLink).noquote() << "command value" << it.key() << "is no text";
                worse(stop, Stop::WrongKind);
                return {};
            }
            const QString text = given->toString();
            value = quint64(text.isEmpty() ? ProfileNumbers::integer(field.value(QStringLiteral("default")))
                                           : ProfileNumbers::decimal(text));
        }
        // Unsigned on purpose: a negative text is a huge number and ends at max.
        if (value > max)
            value = max;
        // Applied after the upper limit, so min wins if the two contradict. It also lifts a field
        // that was not given: with min 1 it is encoded as 1.
        if (value < min)
            value = min;
        // Added rather than or-ed: fields whose bits overlap carry into each other. Bits pushed
        // past the 64th are lost.
        number += value << shift;
    }
    QString digits = QString::number(number, 16);
    if (digits.size() % 2 != 0)
        digits.prepend(QLatin1Char('0'));
    // The length is even by now, so this means two bytes or more; a single pair needs no blank.
    if (digits.size() >= 3)
        return ZPRMobileConvertor::defaultConvertor().insertSpaceIntoString(digits);
    // With a widest shift of 16, two more pairs go in front and the group is "00 00 00". A shift
    // below 8 leaves one byte.
    if (digits == QLatin1String("00"))
        return QStringLiteral("00 ").repeated(qsizetype(widest / 8)) + digits;
    return digits;
}

// All or nothing: one failing group discards the ones before it. "raw" and "total_length" are not
// looked at here, so a byte string given for a field stops the encoding as the wrong kind.
std::optional<CommandEncoder::Joined> CommandEncoder::joinGroups(const std::optional<QVariantMap> &command,
                                                                 const QVariantMap &values)
{
    const std::optional<QVariantList> config = configOf(command);
    if (!config)
        return std::nullopt;
    Joined joined;
    QStringList parts;
    for (const QVariant &g : *config) {
        if (!isMap(g)) {
            qCWarning(lcLink) << "command profile: a group of \"Config\" is no dictionary";
            return std::nullopt;
        }
        Stop stop = Stop::None;
        const std::optional<QVariantMap> bits = bitsOf(g.toMap(), &stop);
        if (!bits)
            return std::nullopt;
        const QString pairs = groupPairs(*bits, values, &stop);
        if (stop != Stop::None)
            return std::nullopt;
        parts << pairs;
    }
    joined.pairs = parts.join(QLatin1Char(' '));
    // Checked for plain as well, which does not use the header: one that is no text leaves both
    // forms without a result.
    if (!headerOf(*command, &joined.header, &joined.hasHeader))
        return std::nullopt;
    return joined;
}

std::optional<QByteArray> CommandEncoder::plain(const std::optional<QVariantMap> &command, const QVariantMap &values)
{
    const std::optional<Joined> joined = joinGroups(command, values);
    if (!joined)
        return std::nullopt;
    return ZPRMobileConvertor::defaultConvertor().stringToData(joined->pairs);
}

std::optional<QByteArray> CommandEncoder::head(const std::optional<QVariantMap> &command, const QVariantMap &values,
                                               bool withHead)
{
    const std::optional<Joined> joined = joinGroups(command, values);
    if (!joined)
        return std::nullopt;
    QString text = (withHead && joined->hasHeader) ? joined->header + joined->pairs : joined->pairs;
    // Done after joining, so blanks inside the header go too: header "aa 55" and pairs "01 02"
    // give "aa550102".
    text.remove(QLatin1Char(' '));
    return text.toUtf8();
}

// Gives none only when the command or its list is missing. Any later failure comes back as a
// result with stop set and the bytes of the groups finished so far, so callers must look at stop
// before using them.
std::optional<CommandEncoder::RawResult> CommandEncoder::buildRaw(const std::optional<QVariantMap> &command,
                                                                  const QVariantMap &values)
{
    const std::optional<QVariantList> config = configOf(command);
    if (!config)
        return std::nullopt;
    RawResult result;
    // Read before the groups, so a header of the wrong kind stops with no bytes built.
    if (!headerOf(*command, &result.header, &result.hasHeader)) {
        result.stop = Stop::WrongKind;
        return result;
    }
    for (const QVariant &g : *config) {
        if (!isMap(g)) {
            qCWarning(lcLink) << "command profile: a group of \"Config\" is no dictionary";
            result.stop = Stop::WrongKind;
            return result;
        }
        const QVariantMap group = g.toMap();
        const std::optional<QVariantMap> bits = bitsOf(group, &result.stop);
        if (!bits)
            return result;

        bool rawGroup = false;
        // Looks for the first field, in key order, that is flagged raw. Entries that are no
        // dictionary are passed over here; groupPairs reports them if the group turns out to be a
        // numeric one.
        for (auto it = bits->constBegin(); it != bits->constEnd(); ++it) {
            if (!isMap(*it) || !ProfileNumbers::flag(it->toMap().value(kRaw)))
                continue;
            rawGroup = true;
            const auto given = values.constFind(it.key());
            if (given != values.constEnd()) {
                if (given->typeId() != QMetaType::QByteArray) {
                    qCWarning(lcLink).noquote() << "command value" << it.key() << "is no byte string";
                    result.stop = Stop::WrongKind;
                    return result;
                }
                result.bytes += given->toByteArray();
            }
            // One raw field decides the whole group; its other fields are not encoded.
            break;
        }
        // Reached also when the raw field has no value: the group then adds no bytes, and its
        // "total_length" does not pad it.
        if (rawGroup)
            continue;

        QString pairs = groupPairs(*bits, values, &result.stop);
        if (result.stop != Stop::None)
            return result;
        const auto total = group.constFind(kTotalLength);
        if (total != group.constEnd()) {
            if (!isMap(*total)) {
                qCWarning(lcLink) << "command profile: \"total_length\" is no dictionary";
                result.stop = Stop::WrongKind;
                return result;
            }
            const qint64 length = ProfileNumbers::integer(total->toMap().value(kLength));
            // Checked before padding, because the length sets how much text is built below.
            if (length < 0 || length > kMaxGroupLength) {
                qCWarning(lcLink) << "command profile: a group's length" << length << "lies outside 0 to"
                                  << kMaxGroupLength << "; refused";
                result.stop = Stop::Malformed;
                return result;
            }
            const int have = byteCount(pairs);
            // Zero bytes go in front, which keeps the number's value: "05" with length 4 becomes
            // "00 00 00 05". A group already longer than its length is left whole, not cut.
            if (have < length)
                pairs.prepend(QStringLiteral("00 ").repeated(length - have));
        }
        if (const std::optional<QByteArray> bytes = ZPRMobileConvertor::defaultConvertor().stringToData(pairs))
            result.bytes += *bytes;
    }
    return result;
}

std::optional<QByteArray> CommandEncoder::raw(const std::optional<QVariantMap> &command, const QVariantMap &values)
{
    const std::optional<RawResult> result = buildRaw(command, values);
    // WrongKind is let through on purpose of the contract: if the second group fails that way, the
    // first group's bytes are still returned.
    if (!result || result->stop == Stop::Malformed)
        return std::nullopt;
    return result->bytes;
}

std::optional<QByteArray> CommandEncoder::rawHead(const std::optional<QVariantMap> &command,
                                                  const QVariantMap &values, bool withHead)
{
    const std::optional<RawResult> result = buildRaw(command, values);
    // Stricter than raw: a partial result is refused whatever the reason.
    if (!result || result->stop != Stop::None)
        return std::nullopt;
    QByteArray text = result->bytes.toHex();
    // The header goes in front as it stands, blanks included, unlike in head.
    if (withHead && result->hasHeader)
        text.prepend(result->header.toUtf8());
    return text;
}
