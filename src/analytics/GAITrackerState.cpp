/*
 * Checks and converts a tracker's settings and the values of each hit kind, then writes them into
 * one model from which hits are built. Creation fills in the fixed fields first and the sample
 * rate last, because the sampling decision hashes the client id held by the model. Some settings,
 * such as the referrer URL and the sample rate, also live in members beside the model, so they
 * must be changed through their setters to stay in step.
 */
#include "GAITrackerState.h"

#include "GAIConstants.h"
#include "GAIHitMetaModel.h"
#include "GAIHitUtil.h"
#include "GAILog.h"
#include "GAIStringUtil.h"

#include <QUrl>

#include <cmath>

GAITrackerState::GAITrackerState() : m_model(GAIHitMetaModel::sharedInstance()) {}

// Checks all three before building anything, so no half-filled state is returned. A missing
// version is no error: it goes to the model as an invalid QVariant.
std::unique_ptr<GAITrackerState> GAITrackerState::create(const QString &trackingId, const QString &clientId,
                                                         const QString &appName, const QString &appVersion)
{
    if (trackingId.isEmpty()) {
        GAI_ERROR(QStringLiteral("Tracking ID must not be nil or empty."));
        return nullptr;
    }
    if (appName.isEmpty()) {
        GAI_ERROR(QStringLiteral("Application name must not be nil or empty."));
        return nullptr;
    }
    if (clientId.isEmpty()) {
        GAI_ERROR(QStringLiteral("Client ID must not be nil or empty."));
        return nullptr;
    }
    std::unique_ptr<GAITrackerState> state(new GAITrackerState);
    state->m_httpDispatchUrl = kGAIHitFormatHttpUrl();
    state->m_httpsDispatchUrl = kGAIHitFormatHttpsUrl();
    state->m_useHttps = true;
    GAIModel &m = state->m_model;
    m.rawSetValue(trackingId, kGAIHitFormatTrackingId, false);
    m.rawSetValue(clientId, kGAIHitFormatClientId, false);
    m.rawSetValue(appName, kGAIHitFormatAppName, false);
    m.rawSetValue(kGAIHitFormatVersionString, kGAIHitFormatVersion, false);
    m.rawSetValue(kGAIHitFormatClientVersionString, kGAIHitFormatClientVersion, false);
    m.rawSetValue(GAIHitUtil::systemScreenColorDepth(), kGAIHitFormatScreenColors, false);
    m.setValue(appVersion.isEmpty() ? QVariant() : QVariant(appVersion), kGAIHitFormatAppVersion);
    state->setAnonymize(false);
    // Comes after the client id is in the model, since setSampleRate() reads it for rates below
    // 100.
    state->setSampleRate(100.0);
    return state;
}

// Unsigned arithmetic wraps at 32 bits, which the hash relies on. The text "a" gives 3826002220;
// empty text gives the starting value.
quint32 GAITrackerState::hashOf(const QString &text)
{
    quint32 hash = 2166136261u;
    for (const char c : text.toUtf8()) {
        // Without the cast, a signed char of 0x80 or more would be sign-extended and flip the
        // upper 24 bits as well.
        hash ^= quint8(c);
        hash *= 16777619u;
    }
    return hash;
}

// A rate out of range is clamped and still applied: -5 becomes 0, 150 becomes 100.
void GAITrackerState::setSampleRate(double rate)
{
    double used = rate;
    if (rate < 0 || rate > 100) {
        used = rate < 0 ? 0.0 : 100.0;
        GAI_ERROR(QStringLiteral("Invalid sample rate %1 supplied - truncated to %2.")
                      .arg(QString::number(rate, 'f', 2), QString::number(used, 'f', 2)));
    }
    m_sampleRate = used;
    m_model.setValue(GAIStringUtil::decimalString(used, 2), kGAIHitFormatSampleRate);
    if (used < 100) {
        // The hash modulo 1000003 gives each client a fixed bucket, so it stays in or out for a
        // given rate, and raising the rate only adds clients. Client id "a" falls in bucket
        // 990745: rate 50 has the threshold 500000 and leaves it out, rate 99.5 has 995000 and
        // takes it. Rate 0 takes nobody.
        const quint32 threshold = quint32(used * 10000.0);
        m_sampled = hashOf(text(kGAIHitFormatClientId)) % 1000003u < threshold;
    } else {
        m_sampled = true;
    }
}

bool GAITrackerState::anonymize() const
{
    return text(kGAIHitFormatAnonymizeIp).toInt() != 0;
}

bool GAITrackerState::setUrl(QString &slot, const QString &url, const QString &scheme)
{
    const QString kind = scheme.toUpper();
    const QUrl parsed(url, QUrl::StrictMode);
    if (url.isEmpty() || !parsed.isValid()) {
        GAI_ERROR(QStringLiteral("Malformed %1 URL %2 rejected.").arg(kind, url));
        return false;
    }
    if (parsed.scheme().compare(scheme, Qt::CaseInsensitive) != 0) {
        GAI_ERROR(QStringLiteral("Non-%1 URL %2 rejected.").arg(kind, url));
        return false;
    }
    slot = url;
    return true;
}

void GAITrackerState::setHttpDispatchUrl(const QString &url)
{
    setUrl(m_httpDispatchUrl, url, QStringLiteral("http"));
}

void GAITrackerState::setHttpsDispatchUrl(const QString &url)
{
    setUrl(m_httpsDispatchUrl, url, QStringLiteral("https"));
}

void GAITrackerState::setReferrerUrl(const QString &url)
{
    m_referrerUrl = url;
    m_model.setValue(url.isNull() ? QVariant() : QVariant(url), kGAIHitFormatReferrer);
}

void GAITrackerState::setCampaignUrl(const QString &url)
{
    m_campaignUrl = url;
    const QHash<QString, QString> query = GAIStringUtil::decodeParametersFromUrl(url).value_or(QHash<QString, QString>());
    const QList<QPair<QString, QString>> fields = {
        {kGAIHitFormatGclid, kGAICampaignGoogleClickId},      {kGAIHitFormatDclid, kGAICampaignDfaClickId},
        {kGAIHitFormatGmob_t, kGAICampaignAdmobTicketId},     {kGAIHitFormatCampaignSource, kGAICampaignSource},
        {kGAIHitFormatCampaignMedium, kGAICampaignMedium},    {kGAIHitFormatCampaignName, kGAICampaignName},
        {kGAIHitFormatCampaignKeyword, kGAICampaignTerm},     {kGAIHitFormatCampaignContent, kGAICampaignContent},
    };
    // Every field is written each time, so nothing of an earlier campaign remains: a link with
    // just a source and a medium sets two fields and clears six. A URL that cannot be decoded
    // clears all eight.
    for (const auto &[field, queryKey] : fields)
        m_model.setValue(query.contains(queryKey) ? QVariant(query.value(queryKey)) : QVariant(), field, true);
}

void GAITrackerState::setEventParameters(const QString &category, const QString &action, const QString &label, const QVariant &value)
{
    // A null text becomes an invalid QVariant, since a QVariant holding a null QString is still
    // valid; an empty text is passed on as text.
    m_model.setValue(category.isNull() ? QVariant() : QVariant(category), kGAIHitFormatEventCategory, true);
    m_model.setValue(action.isNull() ? QVariant() : QVariant(action), kGAIHitFormatEventAction, true);
    m_model.setValue(label.isNull() ? QVariant() : QVariant(label), kGAIHitFormatEventLabel, true);
    m_model.setValue(value, kGAIHitFormatEventValue, true);
}

void GAITrackerState::setTransactionParameters(const GAITransaction &t)
{
    m_model.setValue(t.transactionId, kGAIHitFormatTransactionId, true);
    m_model.setValue(t.affiliation, kGAIHitFormatTransactionAffiliation, true);
    m_model.setValue(GAIStringUtil::currencyMicrosString(t.revenueMicros), kGAIHitFormatTransactionRevenue, true);
    m_model.setValue(GAIStringUtil::currencyMicrosString(t.shippingMicros), kGAIHitFormatTransactionShipping, true);
    m_model.setValue(GAIStringUtil::currencyMicrosString(t.taxMicros), kGAIHitFormatTransactionTax, true);
}

// Repeats the transaction's id in each item, the value the two kinds of hit have in common.
void GAITrackerState::setItemParameters(const GAITransactionItem &item, const GAITransaction &t)
{
    m_model.setValue(t.transactionId, kGAIHitFormatTransactionId, true);
    m_model.setValue(GAIStringUtil::currencyMicrosString(item.priceMicros), kGAIHitFormatItemPrice, true);
    m_model.setValue(GAIStringUtil::intString(item.quantity), kGAIHitFormatItemQuantity, true);
    m_model.setValue(item.productName, kGAIHitFormatItemName, true);
    m_model.setValue(item.productCode, kGAIHitFormatItemCode, true);
    m_model.setValue(item.productCategory, kGAIHitFormatItemCategory, true);
}

void GAITrackerState::setExceptionParameters(const QString &description, bool fatal)
{
    m_model.setValue(description, kGAIHitFormatExceptionDescription, true);
    m_model.setValue(fatal ? QStringLiteral("1") : QStringLiteral("0"), kGAIHitFormatExceptionFatal, true);
}

void GAITrackerState::setTimingParameters(const QString &name, double seconds, const QString &category, const QString &label)
{
    m_model.setValue(name, kGAIHitFormatTimingVariable, true);
    // Adding half a millisecond before the cut to whole milliseconds rounds to the nearest: 1.2344
    // s gives 1234, 1.2346 s gives 1235.
    m_model.setValue(GAIStringUtil::intString(qint64((seconds + 0.0005) * 1000)), kGAIHitFormatTimingValue, true);
    m_model.setValue(category, kGAIHitFormatTimingCategory, true);
    m_model.setValue(label, kGAIHitFormatTimingLabel, true);
}

void GAITrackerState::setSocialParameters(const QString &network, const QString &action, const QString &target)
{
    m_model.setValue(network, kGAIHitFormatSocialNetwork, true);
    m_model.setValue(action, kGAIHitFormatSocialAction, true);
    m_model.setValue(target.isNull() ? QVariant() : QVariant(target), kGAIHitFormatSocialTarget, true);
}
