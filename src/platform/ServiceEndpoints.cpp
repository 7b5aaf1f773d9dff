#include "ServiceEndpoints.h"

#include "Logging.h"
#include "UserDefaults.h"

ServiceEndpoints::ServiceEndpoints() : m_settings(UserDefaults::standardUserDefaults()) {}

ServiceEndpoints::ServiceEndpoints(const UserDefaults &settings) : m_settings(settings) {}

QUrl ServiceEndpoints::configured(const QString &key, const char *environmentVariable) const
{
    QString text = qEnvironmentVariable(environmentVariable).trimmed();
    if (text.isEmpty())
        text = m_settings.string(key).value_or(QString()).trimmed();
    if (text.isEmpty())
        return {};
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        qCWarning(lcPlatform).noquote() << "ignoring the address" << text << "of" << key << "(not an http or https address)";
        return {};
    }
    return url;
}

QUrl ServiceEndpoints::graph() const { return configured(QStringLiteral("graph_url"), "ZOVA_GRAPH_URL"); }
QUrl ServiceEndpoints::rest() const { return configured(QStringLiteral("rest_url"), "ZOVA_REST_URL"); }
QUrl ServiceEndpoints::weibo() const { return configured(QStringLiteral("weibo_url"), "ZOVA_WEIBO_URL"); }
QUrl ServiceEndpoints::twitter() const { return configured(QStringLiteral("twitter_url"), "ZOVA_TWITTER_URL"); }
QUrl ServiceEndpoints::geocoder() const { return configured(QStringLiteral("geocoder_url"), "ZOVA_GEOCODER_URL"); }

QUrl ServiceEndpoints::analytics() const
{
    const QUrl url = configured(QStringLiteral("analytics_url"), "ZOVA_ANALYTICS_URL");
    if (!url.isEmpty() && !url.path().endsWith(QLatin1String("/collect"))) {
        qCWarning(lcPlatform).noquote() << "ignoring the analytics address" << url.toString() << "(it must end with /collect)";
        return {};
    }
    return url;
}
