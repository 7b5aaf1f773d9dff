/*
 * Defines the hit fields as a constant table and answers lookups between model keys, field
 * descriptions and URL parameters. The first call to hitMetaInfos turns the rows into GAIMetaInfo
 * objects; the other methods go through that list, so they share the same objects and the row
 * order. Lookups scan from the top and stop at the first match, so keys must stay unique. A new
 * field needs only a new row here.
 */
#include "GAIHitFormat.h"

#include "GAIConstants.h"

#include <optional>

namespace {

// One field in plain constants, so the table needs no QString until it is first used. A null
// assumed value means there is none, which differs from "0": anonymizeIp assumes "0", while
// language assumes nothing. The row for queueTime reads: parameter "qt", read-only, sent with one
// hit, nothing assumed.
struct Row {
    const char *key;
    const char *parameter;
    bool readOnly;
    bool oneHit;
    const char *assumed;
};

// Model key, URL parameter, read-only, one-hit, assumed value.
constexpr Row rows[] = {
    {"apiVersion", "v", true, false, nullptr},
    {"trackingId", "tid", true, false, nullptr},
    {"clientId", "cid", true, false, nullptr},
    {"clientVersion", "_v", true, false, nullptr},
    {"reserved", "u", true, false, nullptr},
    {"x10data", "_x", true, true, nullptr},
    {"queueTime", "qt", true, true, nullptr},
    {"cacheBuster", "z", true, true, nullptr},
    {"hitTime", "ht", true, true, nullptr},
    {"anonymizeIp", "aip", false, false, "0"},
    {"sessionControl", "sc", false, true, nullptr},
    {"sampleRate", "sf", false, false, "100"},
    {"encoding", "de", false, false, nullptr},
    {"language", "ul", false, false, nullptr},
    {"screenResolution", "sr", false, false, nullptr},
    {"screenColors", "sd", false, false, nullptr},
    {"hitType", "t", false, true, nullptr},
    {"description", "cd", false, false, nullptr},
    {"referrer", "dr", false, true, nullptr},
    {"adSenseAdMobHitId", "a", false, true, nullptr},
    {"nonInteraction", "ni", false, true, nullptr},
    {"appName", "an", false, false, nullptr},
    {"appVersion", "av", false, false, nullptr},
    {"appId", "aid", false, false, nullptr},
    {"appInstallerId", "aiid", false, false, nullptr},
    {"eventCategory", "ec", false, true, nullptr},
    {"eventAction", "ea", false, true, nullptr},
    {"eventLabel", "el", false, true, nullptr},
    {"eventValue", "ev", false, true, nullptr},
    {"socialAction", "sa", false, true, nullptr},
    {"socialNetwork", "sn", false, true, nullptr},
    {"socialTarget", "st", false, true, nullptr},
    {"campaignSource", "cs", false, true, nullptr},
    {"campaignMedium", "cm", false, true, nullptr},
    {"campaignName", "cn", false, true, nullptr},
    {"campaignKeyword", "ck", false, true, nullptr},
    {"campaignContent", "cc", false, true, nullptr},
    {"campaignId", "ci", false, true, nullptr},
    {"gclid", "gclid", false, true, nullptr},
    {"dclid", "dclid", false, true, nullptr},
    {"gmob_t", "gmob_t", false, true, nullptr},
    {"transactionId", "ti", false, true, nullptr},
    {"transactionAffiliation", "ta", false, true, nullptr},
    {"transactionRevenue", "tr", false, true, "0"},
    {"transactionShipping", "ts", false, true, "0"},
    {"transactionTax", "tt", false, true, "0"},
    {"transactionCurrencyCode", "cu", false, true, nullptr},
    {"itemName", "in", false, true, nullptr},
    {"itemCode", "ic", false, true, nullptr},
    {"itemPrice", "ip", false, true, "0"},
    {"itemQuantity", "iq", false, true, "0"},
    {"itemCategory", "iv", false, true, nullptr},
    {"exDescription", "exd", false, true, nullptr},
    {"exFatal", "exf", false, true, "1"},
    {"timingVar", "utv", false, true, nullptr},
    {"timingCategory", "utc", false, true, nullptr},
    {"timingLabel", "utl", false, true, nullptr},
    {"timingValue", "utt", false, true, nullptr},
};

} // namespace

// The list and its objects live until the process ends, so callers may keep the reference.
// GAIMetaInfo has no public way to change after it is built.
const QList<QPair<QString, std::shared_ptr<GAIMetaInfo>>> &GAIHitFormat::hitMetaInfos()
{
    // A function-local static is built once, also when several threads ask at once.
    static const QList<QPair<QString, std::shared_ptr<GAIMetaInfo>>> table = [] {
        QList<QPair<QString, std::shared_ptr<GAIMetaInfo>>> out;
        for (const Row &row : rows) {
            const QString parameter = QString::fromLatin1(row.parameter);
            const std::optional<QString> assumed =
                row.assumed ? std::optional<QString>(QString::fromLatin1(row.assumed)) : std::nullopt;
            // Read-only rows get a setter that takes over writes; the others get neither getter
            // nor setter. sampleRate thus becomes create("sf", false, "100", nullptr, nullptr).
            // The parameter must not be empty, or create returns null and the lookups would hand
            // out that null as if the key were unknown.
            out.append({QString::fromLatin1(row.key),
                        row.readOnly ? GAIMetaInfo::createReadOnly(parameter, row.oneHit, assumed, nullptr)
                                     : GAIMetaInfo::create(parameter, row.oneHit, assumed, nullptr, nullptr)});
        }
        return out;
    }();
    return table;
}

QStringList GAIHitFormat::allKeys()
{
    QStringList out;
    for (const auto &[key, info] : hitMetaInfos())
        out << key;
    return out;
}

// The pointer is owned by the table: callers must not delete it, and must expect null for an
// unknown key. The match is case-sensitive.
GAIMetaInfo *GAIHitFormat::metaInfoForKey(const QString &key)
{
    for (const auto &[k, info] : hitMetaInfos())
        if (k == key)
            return info.get();
    return nullptr;
}

QString GAIHitFormat::urlParameterForKey(const QString &key)
{
    const GAIMetaInfo *info = metaInfoForKey(key);
    // "itemName" gives "in"; an unknown key gives a null string instead of an error.
    return info ? info->urlParameter() : QString();
}
