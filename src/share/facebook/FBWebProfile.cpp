/*
 * Provides the one browser profile the web dialogs share, and the ways to erase what it holds.
 * Construction first deletes stored data from disk, then builds the in-memory profile and listens
 * to its cookie store. The store's added and removed signals keep a local cookie list in step;
 * deletion by host walks that list, while a full clear does not depend on it. The scheme has to be
 * registered before the first use of the profile, because the refusing handler is installed only
 * at construction.
 */
#include "FBWebProfile.h"

#include "AppPaths.h"
#include "Logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

namespace {
// Nothing of the private scheme ever loads: a request that got past the navigation check is
// refused here.
class RefusingSchemeHandler : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob *job) override { job->fail(QWebEngineUrlRequestJob::RequestDenied); }
};
} // namespace

void FBWebProfile::registerSchemes()
{
    // An unregistered scheme comes back with an empty name, so a second call does not register it
    // again.
    if (QWebEngineUrlScheme::schemeByName("fbconnect").name().isEmpty()) {
        QWebEngineUrlScheme scheme("fbconnect");
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
        QWebEngineUrlScheme::registerScheme(scheme);
    }
}

FBWebProfile &FBWebProfile::instance()
{
    static FBWebProfile *one = new FBWebProfile; // lives as long as the application object
    return *one;
}

FBWebProfile::FBWebProfile()
    : QObject(QCoreApplication::instance())
{
    removeStoredData();
    // No storage name: off the record, nothing of the profile is written anywhere.
    m_profile = new QWebEngineProfile(this);
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    if (!QWebEngineUrlScheme::schemeByName("fbconnect").name().isEmpty())
        m_profile->installUrlSchemeHandler("fbconnect", new RefusingSchemeHandler(this));
    QWebEngineCookieStore *store = m_profile->cookieStore();
    connect(store, &QWebEngineCookieStore::cookieAdded, this, [this](const QNetworkCookie &c) {
        for (QNetworkCookie &known : m_cookies) {
            // The same identifier means equal name, domain and path; replacing the entry keeps one
            // per cookie when a site sets a new value.
            if (known.hasSameIdentifier(c)) {
                known = c;
                return;
            }
        }
        m_cookies.append(c);
    });
    connect(store, &QWebEngineCookieStore::cookieRemoved, this, [this](const QNetworkCookie &c) {
        m_cookies.removeIf([&](const QNetworkCookie &known) { return known.hasSameIdentifier(c); });
    });
}

void FBWebProfile::removeStoredData()
{
    QDir stored(AppPaths::library() + QStringLiteral("/WebEngine"));
    if (stored.exists() && !stored.removeRecursively())
        qCWarning(lcShare) << "could not remove the stored web login data in" << stored.path();
}

void FBWebProfile::clearSession()
{
    m_profile->cookieStore()->deleteAllCookies();
    m_profile->clearHttpCache();
    m_cookies.clear();
}

bool FBWebProfile::domainMatches(const QString &domain, const QString &host)
{
    QString d = domain.toLower();
    if (d.startsWith(QLatin1Char('.')))
        d.remove(0, 1);
    const QString h = host.toLower();
    return !d.isEmpty() && (h == d || h.endsWith(QLatin1Char('.') + d));
}

void FBWebProfile::deleteCookiesForHost(const QString &host)
{
    // Walks a copy, because the cookieRemoved handler edits m_cookies.
    const QList<QNetworkCookie> all = m_cookies;
    for (const QNetworkCookie &c : all) {
        if (!domainMatches(c.domain(), host))
            continue;
        // The tracked cookie does not say which scheme set it, so deletion is asked for under both
        // origins.
        for (const char *scheme : {"http", "https"})
            m_profile->cookieStore()->deleteCookie(c, QUrl(QString::fromLatin1(scheme) + QStringLiteral("://") + host));
    }
}
