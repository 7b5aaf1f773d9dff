/*
 * Gives the analytics code one shared spelling for the texts it puts into hits, reads from
 * campaign links and uses as keys of the hit model. The groups run from product, version and fixed
 * hit values, through hit types and link parameter names, to the model keys. A model key is not
 * the name sent on the wire; the field table links the two. Being inline, a constant is one object
 * for the whole program, whichever sources include it. The collect addresses are functions because
 * they come from configuration, not from a literal.
 */
#pragma once

#include <QString>

// The library's fixed texts. "GoogleAnalytics/2.0b4" and the parameter names are part of
// the collect wire format and of every log line; they stay as they are.
inline const QString kGAIProduct = QStringLiteral("GoogleAnalytics");
// GAIDataStore stamps this on new hits and properties as their gaiVersion and refuses to save a
// record whose version is empty, so this text must not become empty.
inline const QString kGAIVersion = QStringLiteral("2.0b4");
// Kept apart from GAIDataStore::ErrorDomain, so an error code has to be read together with its
// domain.
inline const QString kGAIErrorDomain = QStringLiteral("org.zovameter.analytics.error");

inline const QString kGAIHitFormatVersionString = QStringLiteral("1");
inline const QString kGAIHitFormatClientVersionString = QStringLiteral("mi1b4");
// Names the usual form encoding, key=value pairs joined by & with percent-escaped values; a hit
// body must be built that way to match it.
inline const QString kGAIHitFormatContentType = QStringLiteral("application/x-www-form-urlencoded");
inline const QString kGAIHitFormatUTF8CharSet = QStringLiteral("UTF-8");
// A value for the sessionControl field, not a key; in the collect protocol it makes the hit open a
// new session.
inline const QString kGAIHitFormatSessionStart = QStringLiteral("start");

// The values for the hitType field. The text counts, not the constant's name: a transaction is
// "tran" and a screen view is "appview".
inline const QString kGAIHitFormatViewHitType = QStringLiteral("appview");
inline const QString kGAIHitFormatEventHitType = QStringLiteral("event");
inline const QString kGAIHitFormatSocialHitType = QStringLiteral("social");
inline const QString kGAIHitFormatTransactionHitType = QStringLiteral("tran");
inline const QString kGAIHitFormatItemHitType = QStringLiteral("item");
inline const QString kGAIHitFormatExceptionHitType = QStringLiteral("exception");
inline const QString kGAIHitFormatTimingHitType = QStringLiteral("timing");

// Parameter names as they stand in a campaign link's query, such as utm_source=news. The model
// keys for the same facts are spelled differently: utm_source faces campaignSource, and utm_term
// faces campaignKeyword.
inline const QString kGAICampaignSource = QStringLiteral("utm_source");
inline const QString kGAICampaignMedium = QStringLiteral("utm_medium");
inline const QString kGAICampaignName = QStringLiteral("utm_campaign");
inline const QString kGAICampaignTerm = QStringLiteral("utm_term");
inline const QString kGAICampaignContent = QStringLiteral("utm_content");
// The click ids and the ticket id have the same text here as in their model keys further down, so
// "gclid" is both link parameter and key; changing one side alone would part them.
inline const QString kGAICampaignGoogleClickId = QStringLiteral("gclid");
inline const QString kGAICampaignDfaClickId = QStringLiteral("dclid");
inline const QString kGAICampaignAdmobTicketId = QStringLiteral("gmob_t");

// Model keys of the hit fields (the field table is GAIHitFormat).
inline const QString kGAIHitFormatVersion = QStringLiteral("apiVersion");
inline const QString kGAIHitFormatTrackingId = QStringLiteral("trackingId");
inline const QString kGAIHitFormatClientId = QStringLiteral("clientId");
inline const QString kGAIHitFormatClientVersion = QStringLiteral("clientVersion");
// In the collect protocol the queue time is the delay in milliseconds between a hit happening and
// being sent, so its final value is known only at sending.
inline const QString kGAIHitFormatQueueTime = QStringLiteral("queueTime");
inline const QString kGAIHitFormatCacheBuster = QStringLiteral("cacheBuster");
inline const QString kGAIHitFormatHitTime = QStringLiteral("hitTime");
inline const QString kGAIHitFormatAnonymizeIp = QStringLiteral("anonymizeIp");
inline const QString kGAIHitFormatSessionControl = QStringLiteral("sessionControl");
inline const QString kGAIHitFormatSampleRate = QStringLiteral("sampleRate");
inline const QString kGAIHitFormatLanguage = QStringLiteral("language");
inline const QString kGAIHitFormatScreenResolution = QStringLiteral("screenResolution");
inline const QString kGAIHitFormatScreenColors = QStringLiteral("screenColors");
inline const QString kGAIHitFormatHitType = QStringLiteral("hitType");
// The screen name is kept under "description", not under "screen"; an exception's text has its own
// key, "exDescription".
inline const QString kGAIHitFormatScreen = QStringLiteral("description");
inline const QString kGAIHitFormatReferrer = QStringLiteral("referrer");
inline const QString kGAIHitFormatAdSenseAdMobHitId = QStringLiteral("adSenseAdMobHitId");
inline const QString kGAIHitFormatAppName = QStringLiteral("appName");
inline const QString kGAIHitFormatAppVersion = QStringLiteral("appVersion");
inline const QString kGAIHitFormatAppId = QStringLiteral("appId");
inline const QString kGAIHitFormatEventCategory = QStringLiteral("eventCategory");
inline const QString kGAIHitFormatEventAction = QStringLiteral("eventAction");
inline const QString kGAIHitFormatEventLabel = QStringLiteral("eventLabel");
inline const QString kGAIHitFormatEventValue = QStringLiteral("eventValue");
inline const QString kGAIHitFormatSocialAction = QStringLiteral("socialAction");
inline const QString kGAIHitFormatSocialNetwork = QStringLiteral("socialNetwork");
inline const QString kGAIHitFormatSocialTarget = QStringLiteral("socialTarget");
inline const QString kGAIHitFormatCampaignSource = QStringLiteral("campaignSource");
inline const QString kGAIHitFormatCampaignMedium = QStringLiteral("campaignMedium");
inline const QString kGAIHitFormatCampaignName = QStringLiteral("campaignName");
inline const QString kGAIHitFormatCampaignKeyword = QStringLiteral("campaignKeyword");
inline const QString kGAIHitFormatCampaignContent = QStringLiteral("campaignContent");
inline const QString kGAIHitFormatGclid = QStringLiteral("gclid");
inline const QString kGAIHitFormatDclid = QStringLiteral("dclid");
inline const QString kGAIHitFormatGmob_t = QStringLiteral("gmob_t");
// In the collect protocol item hits carry the transaction id too, which is what ties an item to
// its purchase.
inline const QString kGAIHitFormatTransactionId = QStringLiteral("transactionId");
inline const QString kGAIHitFormatTransactionAffiliation = QStringLiteral("transactionAffiliation");
inline const QString kGAIHitFormatTransactionRevenue = QStringLiteral("transactionRevenue");
inline const QString kGAIHitFormatTransactionShipping = QStringLiteral("transactionShipping");
inline const QString kGAIHitFormatTransactionTax = QStringLiteral("transactionTax");
inline const QString kGAIHitFormatItemName = QStringLiteral("itemName");
inline const QString kGAIHitFormatItemCode = QStringLiteral("itemCode");
inline const QString kGAIHitFormatItemPrice = QStringLiteral("itemPrice");
inline const QString kGAIHitFormatItemQuantity = QStringLiteral("itemQuantity");
inline const QString kGAIHitFormatItemCategory = QStringLiteral("itemCategory");
inline const QString kGAIHitFormatExceptionDescription = QStringLiteral("exDescription");
inline const QString kGAIHitFormatExceptionFatal = QStringLiteral("exFatal");
inline const QString kGAIHitFormatTimingVariable = QStringLiteral("timingVar");
inline const QString kGAIHitFormatTimingCategory = QStringLiteral("timingCategory");
inline const QString kGAIHitFormatTimingLabel = QStringLiteral("timingLabel");
inline const QString kGAIHitFormatTimingValue = QStringLiteral("timingValue");

// The collect address of new trackers, secure and plain. There is no built-in service:
// both are the configured "analytics_url" (ServiceEndpoints), empty when none is set,
// and the dispatcher drops hits that have no address.
QString kGAIHitFormatHttpsUrl();
QString kGAIHitFormatHttpUrl();
