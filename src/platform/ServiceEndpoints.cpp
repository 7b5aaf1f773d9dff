#include "ServiceEndpoints.h"

#include "UserDefaults.h"

QString ServiceEndpoints::value(const QString &key, const QString &fallback)
{
    const auto stored = UserDefaults::standardUserDefaults().string(key);
    if (!stored || stored->trimmed().isEmpty())
        return fallback;
    return stored->trimmed();
}

QString ServiceEndpoints::probeHost1()
{
    return value(QStringLiteral("probe_host_1"), QStringLiteral("www.example.com"));
}

QString ServiceEndpoints::probeHost2()
{
    return value(QStringLiteral("probe_host_2"), QStringLiteral("www.example.org"));
}

QString ServiceEndpoints::facebookGraphUrl()
{
    return value(QStringLiteral("facebook_graph_url"), QStringLiteral("https://graph.facebook.com/"));
}

QString ServiceEndpoints::facebookDialogUrl()
{
    return value(QStringLiteral("facebook_dialog_url"), QStringLiteral("https://m.facebook.com/dialog/"));
}

QString ServiceEndpoints::weiboApiUrl()
{
    return value(QStringLiteral("weibo_api_url"), QStringLiteral("https://api.weibo.com/2/"));
}

QString ServiceEndpoints::weiboOauthUrl()
{
    return value(QStringLiteral("weibo_oauth_url"), QStringLiteral("https://api.weibo.com/oauth2/"));
}

QString ServiceEndpoints::weiboRedirectUri()
{
    return value(QStringLiteral("weibo_redirect_uri"), QString());
}

QString ServiceEndpoints::weiboFollowUid()
{
    return value(QStringLiteral("weibo_follow_uid"), QString());
}

QString ServiceEndpoints::twitterUploadUrl()
{
    return value(QStringLiteral("twitter_upload_url"), QStringLiteral("https://upload.twitter.com"));
}

QString ServiceEndpoints::analyticsCollectUrl()
{
    return value(QStringLiteral("analytics_collect_url"), QString());
}
