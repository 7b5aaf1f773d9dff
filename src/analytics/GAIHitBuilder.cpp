/*
 * Completes a model with the hit type and device facts, takes its parameters as one map and checks
 * that map against the keys the type needs. The map comes back only if none is missing; otherwise
 * the missing keys are logged.
 */
#include "GAIHitBuilder.h"

#include "GAIConstants.h"
#include "GAIHitUtil.h"
#include "GAILog.h"
#include "GAIMetaModel.h"
#include "GAIModel.h"

std::optional<GAIParameters> GAIHitBuilder::hitWithType(const QString &hitType, GAIModel &model)
{
    model.setValue(hitType, kGAIHitFormatHitType);
    model.setValue(GAIHitUtil::systemScreenResolution(), kGAIHitFormatScreenResolution);
    model.setValue(GAIHitUtil::systemLanguage(), kGAIHitFormatLanguage);
    const GAIParameters hit = model.paramsWithValues();
    const std::optional<QStringList> missing = check(hit, requiredParametersForHitType(hitType), model);
    // The map must be taken before this call, which drops the one-hit values, the hit type among
    // them. Clearing before the result is tested keeps a refused hit's values out of the next one.
    model.clearTemporaryValues();
    if (missing) {
        GAI_ERROR(QStringLiteral("Missing parameter(s): %1").arg(missing->join(QStringLiteral(", "))));
        return std::nullopt;
    }
    return hit;
}

// A social hit needs seven keys: its network and action plus the five common ones. Event,
// exception and timing hits need just the common five, and so does an unknown type, which is
// logged but not refused.
QStringList GAIHitBuilder::requiredParametersForHitType(const QString &hitType)
{
    QStringList keys;
    if (hitType == kGAIHitFormatViewHitType) {
        keys << kGAIHitFormatScreen;
    } else if (hitType == kGAIHitFormatSocialHitType) {
        keys << kGAIHitFormatSocialNetwork << kGAIHitFormatSocialAction;
    } else if (hitType == kGAIHitFormatTransactionHitType) {
        keys << kGAIHitFormatTransactionId;
    } else if (hitType == kGAIHitFormatItemHitType) {
        keys << kGAIHitFormatTransactionId << kGAIHitFormatItemName;
    } else if (hitType != kGAIHitFormatEventHitType && hitType != kGAIHitFormatExceptionHitType
               && hitType != kGAIHitFormatTimingHitType) {
        GAI_DEBUG(QStringLiteral("Unknown hit type: %1").arg(hitType));
    }
    keys << kGAIHitFormatVersion << kGAIHitFormatTrackingId << kGAIHitFormatClientId << kGAIHitFormatAppName
         << kGAIHitFormatHitType;
    return keys;
}

std::optional<QStringList> GAIHitBuilder::check(const GAIParameters &parameters, const QStringList &required, const GAIModel &model)
{
    std::optional<QStringList> missing;
    for (const QString &key : required) {
        const GAIMetaInfo *field = model.metaModel().metaInfoForKey(key);
        // Required keys are model keys while the map is keyed by URL parameter, hence the
        // translation. A key the meta model does not know counts as missing.
        if (!field || !parameters.contains(field->urlParameter())) {
            if (!missing)
                missing = QStringList();
            missing->append(key);
        }
    }
    return missing;
}
