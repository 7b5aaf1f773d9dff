#pragma once

#include <QString>
#include <QUrl>

class UserDefaults;

// The network addresses of the services the app talks to, read at every call so that a test
// or a user can point them elsewhere. Each comes from its environment variable, else its key
// in the settings file, else its default: the service's public address for the sharing
// services, none for analytics and the geocoder (a service nobody configured is not used).
//
//   getter            settings key          environment variable        default
//   graph             graph_url             ZOVA_GRAPH_URL              public Graph base
//   facebookDialog    facebook_dialog_url   ZOVA_FACEBOOK_DIALOG_URL    public dialog base
//   rest              rest_url              ZOVA_REST_URL               public REST base
//   facebookLogin     facebook_login_url    ZOVA_FACEBOOK_LOGIN_URL     public login page host
//                     (only its host is used: logout deletes that host's cookies)
//   weibo             weibo_url             ZOVA_WEIBO_URL              public API base
//   weiboOauth        weibo_oauth_url       ZOVA_WEIBO_OAUTH_URL        public OAuth base
//   twitter           twitter_url           ZOVA_TWITTER_URL            public upload base
//   analytics         analytics_url         ZOVA_ANALYTICS_URL          none ("/collect" address)
//   geocoder          geocoder_url          ZOVA_GEOCODER_URL           none
//
// Addresses must be absolute http(s); anything else is logged and reads as none. Plain texts:
//   weiboRedirectUri  weibo_redirect_uri    (empty)
//   weiboFollowUid    weibo_follow_uid      (empty)
//   probeHost1/2      probe_host_1/2        reachability probe host names
class ServiceEndpoints
{
public:
    ServiceEndpoints(); // over UserDefaults::standardUserDefaults()
    explicit ServiceEndpoints(const UserDefaults &settings);

    QUrl graph() const;
    QUrl facebookDialog() const;
    QUrl rest() const;
    QUrl facebookLogin() const;
    QUrl weibo() const;
    QUrl weiboOauth() const;
    QUrl twitter() const;
    QUrl analytics() const; // also refused unless its path ends with "/collect"
    QUrl geocoder() const;

    QString weiboRedirectUri() const;
    QString weiboFollowUid() const;
    QString probeHost1() const;
    QString probeHost2() const;

private:
    // Environment variable ZOVA_<KEY>, then the setting, then `fallback`.
    QString text(const QString &key, const QString &fallback = QString()) const;
    QUrl address(const QString &key, const QString &fallback = QString()) const;
    const UserDefaults &m_settings;
};
