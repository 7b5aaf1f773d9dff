#pragma once

#include <QString>
#include <QUrl>

class UserDefaults;

// The network addresses of the services the app talks to. Each comes from its environment
// variable, else its key in the settings file, else none: there are no built-in addresses,
// so a service nobody configured is simply not used. Values are read at every call.
//
//   getter      settings key     environment variable
//   graph       graph_url        ZOVA_GRAPH_URL
//   rest        rest_url         ZOVA_REST_URL
//   weibo       weibo_url        ZOVA_WEIBO_URL
//   twitter     twitter_url      ZOVA_TWITTER_URL
//   analytics   analytics_url    ZOVA_ANALYTICS_URL   (the "/collect" address of hits)
//   geocoder    geocoder_url     ZOVA_GEOCODER_URL
//
// Only absolute http(s) addresses are taken; anything else is logged and reads as none.
class ServiceEndpoints
{
public:
    ServiceEndpoints(); // over UserDefaults::standardUserDefaults()
    explicit ServiceEndpoints(const UserDefaults &settings);

    QUrl graph() const;
    QUrl rest() const;
    QUrl weibo() const;
    QUrl twitter() const;
    QUrl analytics() const; // also refused unless its path ends with "/collect"
    QUrl geocoder() const;

private:
    QUrl configured(const QString &key, const char *environmentVariable) const;
    const UserDefaults &m_settings;
};
