/*
 * Turns a key into either a checked web address or a plain text. The getters only supply a key and
 * perhaps a default; address() takes its string from text() and then tests it, so the lookup order
 * sits in one place. Nothing is remembered between calls.
 */
#include "ServiceEndpoints.h"

#include "Logging.h"
#include "UserDefaults.h"

ServiceEndpoints::ServiceEndpoints() : m_settings(UserDefaults::standardUserDefaults()) {}

// The settings are held by reference, not copied, so they must outlive this object.
ServiceEndpoints::ServiceEndpoints(const UserDefaults &settings) : m_settings(settings) {}

QString ServiceEndpoints::text(const QString &key, const QString &fallback) const
{
    // The key graph_url asks for ZOVA_GRAPH_URL. Trimming comes before the empty test, so a
    // variable holding only spaces counts as unset and the setting is tried next.
    QString value = qEnvironmentVariable(("ZOVA_" + key.toUpper()).toLatin1().constData()).trimmed();
    if (value.isEmpty())
        value = m_settings.string(key).value_or(QString()).trimmed();
    return value.isEmpty() ? fallback : value;
}

QUrl ServiceEndpoints::address(const QString &key, const QString &fallback) const
{
    const QString value = text(key, fallback);
    if (value.isEmpty())
        return {};
    const QUrl url(value, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // A value without a scheme, such as myhost:80, parses as scheme myhost with no host and is
    // refused. A refused value gives an empty address; it does not bring the default back.
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        qCWarning(lcPlatform).noquote() << "ignoring the address" << value << "of" << key << "(not an http or https address)";
        return {};
    }
    return url;
}

QUrl ServiceEndpoints::graph() const
{
    return address(QStringLiteral("graph_url"), QStringLiteral("https://graph.facebook.com/"));
}

QUrl ServiceEndpoints::facebookDialog() const
{
    return address(QStringLiteral("facebook_dialog_url"), QStringLiteral("https://m.facebook.com/dialog/"));
}

QUrl ServiceEndpoints::rest() const
{
    return address(QStringLiteral("rest_url"), QStringLiteral("https://api.facebook.com/method/"));
}

QUrl ServiceEndpoints::facebookLogin() const
{
    return address(QStringLiteral("facebook_login_url"), QStringLiteral("https://m.facebook.com/"));
}

QUrl ServiceEndpoints::weibo() const
{
    return address(QStringLiteral("weibo_url"), QStringLiteral("https://api.weibo.com/2/"));
}

QUrl ServiceEndpoints::weiboOauth() const
{
    return address(QStringLiteral("weibo_oauth_url"), QStringLiteral("https://api.weibo.com/oauth2/"));
}

QUrl ServiceEndpoints::twitter() const
{
    return address(QStringLiteral("twitter_url"), QStringLiteral("https://upload.twitter.com"));
}

QUrl ServiceEndpoints::geocoder() const
{
    return address(QStringLiteral("geocoder_url"));
}

QUrl ServiceEndpoints::analytics() const
{
    const QUrl url = address(QStringLiteral("analytics_url"));
    // Only the path is tested: /collect?v=1 passes, /collect/ does not. An empty address was
    // either unset or already logged by address(), so it passes without a second warning.
    if (!url.isEmpty() && !url.path().endsWith(QLatin1String("/collect"))) {
        qCWarning(lcPlatform).noquote() << "ignoring the analytics address" << url.toString() << "(it must end with /collect)";
        return {};
    }
    return url;
}

QString ServiceEndpoints::weiboRedirectUri() const
{
    return text(QStringLiteral("weibo_redirect_uri"));
}

QString ServiceEndpoints::weiboFollowUid() const
{
    return text(QStringLiteral("weibo_follow_uid"));
}

QString ServiceEndpoints::probeHost1() const
{
    return text(QStringLiteral("probe_host_1"), QStringLiteral("www.example.com"));
}

QString ServiceEndpoints::probeHost2() const
{
    return text(QStringLiteral("probe_host_2"), QStringLiteral("www.example.org"));
}
