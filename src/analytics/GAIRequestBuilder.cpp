/*
 * Builds the network request for a stored hit: it checks the address, encodes the stored pairs,
 * appends the time values and the cache buster, and joins all of it into a form body. The headers
 * are filled in last because the length depends on the finished body. The current time is passed
 * in, so the same hit built later can carry a larger queue time.
 */
#include "GAIRequestBuilder.h"

#include "GAIConstants.h"
#include "GAIHit.h"
#include "GAIHitFormat.h"
#include "GAIHitUtil.h"
#include "GAIStringUtil.h"

#include <QUrl>

#include <cmath>

// The user agent is taken once and reused for every request of this builder.
GAIRequestBuilder::GAIRequestBuilder() : m_userAgent(GAIHitUtil::userAgentString()) {}

QString GAIRequestBuilder::encodeParameter(const QString &name, const QString &value)
{
    // An empty value gives the bare name without "=". The name is written as it stands; only the
    // value is encoded.
    if (value.isEmpty())
        return name;
    return name + QLatin1Char('=') + GAIStringUtil::percentEncode(value);
}

QStringList GAIRequestBuilder::encodeParameters(const GAIParameters &parameters) const
{
    const QString cacheBuster = GAIHitFormat::urlParameterForKey(kGAIHitFormatCacheBuster);
    QStringList pairs;
    for (const auto &[name, value] : parameters.entries())
        if (name != cacheBuster)
            pairs << encodeParameter(name, value);
    return pairs;
}

std::optional<GAIHitRequest> GAIRequestBuilder::requestForHit(const GAIHit &hit, double now) const
{
    // An absent address becomes an empty URL, which fails the test below, as does one without a
    // host.
    const QUrl url(hit.dispatchUrl().value_or(QString()), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString z = GAIHitFormat::urlParameterForKey(kGAIHitFormatCacheBuster);
    const QString ht = GAIHitFormat::urlParameterForKey(kGAIHitFormatHitTime);
    const QString qt = GAIHitFormat::urlParameterForKey(kGAIHitFormatQueueTime);
    const GAIParameters parameters = hit.parameters().value_or(GAIParameters());
    const double timestamp = hit.timestamp().value_or(0);

    QStringList pairs = encodeParameters(parameters);
    // Seconds become whole milliseconds, cut and not rounded: 12.3456 gives 12345. Negative times
    // become 0, since the number is written unsigned.
    pairs << encodeParameter(ht, GAIStringUtil::uintString(quint64(std::max(0.0, std::trunc(timestamp * 1000.0)))));
    const qint64 queueTime = GAIHitUtil::millisecondsElapsedFrom(timestamp, now);
    if (queueTime > 0)
        pairs << encodeParameter(qt, GAIStringUtil::uintString(quint64(queueTime)));
    // encodeParameters left this pair out, so it is added here once, at the end, and only if the
    // hit has one.
    if (const std::optional<QString> cacheBuster = parameters.value(z))
        pairs << encodeParameter(z, *cacheBuster);

    GAIHitRequest out;
    out.body = pairs.join(QLatin1Char('&')).toUtf8();
    out.request.setUrl(url);
    out.request.setRawHeader("Content-Length", QByteArray::number(out.body.size()));
    out.request.setRawHeader("Content-Type",
                             QStringLiteral("%1; charset=%2").arg(kGAIHitFormatContentType, kGAIHitFormatUTF8CharSet).toUtf8());
    out.request.setRawHeader("User-Agent", m_userAgent.toUtf8());
    out.request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    out.request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    out.request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    return out;
}
