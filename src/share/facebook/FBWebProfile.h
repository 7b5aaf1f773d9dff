#pragma once

#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QUrl>

class QWebEngineProfile;

// The web dialogs' one browser profile. It keeps everything in memory: the login redirect
// carries the access token and the login page sets session cookies, and neither may reach the
// disk (no HTTP cache file, no cookie file). The cookie store cannot be asked for "the cookies
// of an address", so the cookies it reports are tracked here. Made on first use (a web engine
// needs a GUI application).
class FBWebProfile : public QObject
{
    Q_OBJECT
public:
    static FBWebProfile &instance();
    // Makes the dialogs' private "fbconnect" scheme known to the engine, so that a redirect to
    // it reaches the dialog's navigation check instead of being dropped as unknown. Must run
    // before the application object is made.
    static void registerSchemes();
    QWebEngineProfile *profile() const { return m_profile; }

    // Deletes every cookie that applies to `host` (its own and its parent domains' cookies),
    // whatever scheme or path they were set for.
    void deleteCookiesForHost(const QString &host);
    QList<QNetworkCookie> cookies() const { return m_cookies; }
    // Logout: every cookie and the memory cache go, whether or not the store has reported its
    // cookies yet.
    void clearSession();
    // Removes what earlier versions stored under $ZOVA_HOME/Library/WebEngine (a cookie file and
    // a disk cache holding the token). Needs no application object.
    static void removeStoredData();

    // Whether a cookie of `domain` (".example.com" or "example.com") applies to `host`.
    static bool domainMatches(const QString &domain, const QString &host);

private:
    FBWebProfile();
    QWebEngineProfile *m_profile = nullptr;
    QList<QNetworkCookie> m_cookies;
};
