#pragma once

#include <QString>

// The network addresses of sharing and analytics, read from the settings file at each call
// (so a test or a user can point them elsewhere) with built-in defaults. Keys:
//   probe_host_1, probe_host_2        reachability probes (host names)
//   facebook_graph_url, facebook_dialog_url
//   weibo_api_url, weibo_oauth_url, weibo_redirect_uri, weibo_follow_uid
//   twitter_upload_url
//   analytics_collect_url
class ServiceEndpoints
{
public:
    static QString probeHost1();
    static QString probeHost2();
    static QString facebookGraphUrl();
    static QString facebookDialogUrl();
    static QString weiboApiUrl();
    static QString weiboOauthUrl();
    static QString weiboRedirectUri();
    static QString weiboFollowUid();
    static QString twitterUploadUrl();
    static QString analyticsCollectUrl();

    // The value stored under `key`, or `fallback` when absent or blank.
    static QString value(const QString &key, const QString &fallback);
};
