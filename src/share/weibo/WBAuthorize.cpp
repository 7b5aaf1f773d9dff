/*
 * Takes a Weibo login to an access token, either through an authorize page or with a user ID and
 * password. startAuthorize shows a panel whose code comes back in
 * authorizeWebViewDidReceiveAuthorizeCode; both ways meet in requestAccessToken, which posts the
 * grant with the app's key and secret. The reply arrives in requestDidFinishLoadingWithResult or
 * requestDidFailWithError, which pass the outcome to the delegate. m_request holds the current
 * token request, and starting another drops it.
 */
#include "WBAuthorize.h"

#include "Logging.h"
#include "ServiceEndpoints.h"
#include "WBAuthorizeWebView.h"

namespace {

// One factory for the whole process, created at first use; while it is empty, startAuthorize
// builds the web view panel.
WBAuthorize::PanelFactory &panelFactory()
{
    static WBAuthorize::PanelFactory factory;
    return factory;
}

QString oauthAddress(const QString &path)
{
    QString base = ServiceEndpoints().weiboOauth().toString();
    // Joins with one slash whether or not the configured address ends in one: "a/b" and "a/b/"
    // both give "a/b/authorize".
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base + path;
}

// "uid" and "expires_in" come as JSON strings or numbers.
QString textOf(const JsonValue *v)
{
    // A missing field gives an empty text, so callers can pass the result of a lookup unchecked.
    if (!v)
        return {};
    if (v->isString())
        return v->toString();
    // The number 3600 and the string "3600" both come out as "3600"; a number that toInt64 cannot
    // deliver gives an empty text.
    if (v->isNumber())
        if (auto n = v->toInt64())
            return QString::number(*n);
    return {};
}

} // namespace

WBAuthorize::WBAuthorize(const QString &appKey, const QString &appSecret, QObject *parent)
    : QObject(parent), m_appKey(appKey), m_appSecret(appSecret)
{
}

WBAuthorize::~WBAuthorize()
{
    // The request was given this object to report to, so it is let go before the object is
    // destroyed.
    WBRequest::drop(m_request);
}

void WBAuthorize::setPanelFactory(PanelFactory factory)
{
    panelFactory() = std::move(factory);
}

QUrl WBAuthorize::authorizeURL() const
{
    const WBParams params{{QStringLiteral("client_id"), m_appKey},
                          {QStringLiteral("response_type"), QStringLiteral("code")},
                          {QStringLiteral("redirect_uri"), m_redirectURI},
                          {QStringLiteral("display"), QStringLiteral("mobile")}};
    return QUrl(WBRequest::serializeURL(oauthAddress(QStringLiteral("authorize")), params, QStringLiteral("GET")));
}

void WBAuthorize::startAuthorize()
{
    WBAuthorizePanel *panel = panelFactory() ? panelFactory()(m_rootViewController)
                                             : new WBAuthorizeWebView(m_rootViewController);
    // The delegate is set before the load starts, so that a code arriving early has a receiver.
    panel->setDelegate(this);
    panel->loadRequestWithURL(authorizeURL());
    panel->show(true);
}

void WBAuthorize::startAuthorizeUsingUserID(const QString &userID, const QString &password)
{
    requestAccessTokenWithUserID(userID, password);
}

void WBAuthorize::requestAccessTokenWithAuthorizeCode(const QString &code)
{
    // OAuth 2.0 requires the redirect address here to match the one in authorizeURL(), so
    // m_redirectURI must not change between showing the page and receiving the code.
    requestAccessToken({{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                        {QStringLiteral("redirect_uri"), m_redirectURI},
                        {QStringLiteral("code"), code}});
}

void WBAuthorize::requestAccessTokenWithUserID(const QString &userID, const QString &password)
{
    requestAccessToken({{QStringLiteral("grant_type"), QStringLiteral("password")},
                        {QStringLiteral("redirect_uri"), m_redirectURI},
                        {QStringLiteral("username"), userID},
                        {QStringLiteral("password"), password}});
}

void WBAuthorize::requestAccessToken(const WBParams &grant)
{
    // The reply callbacks ignore which request calls them, so an older one still under way could
    // be taken for the answer to this one.
    WBRequest::drop(m_request);
    WBParams params{{QStringLiteral("client_id"), m_appKey}, {QStringLiteral("client_secret"), m_appSecret}};
    params += grant;
    m_request = WBRequest::requestWithURL(oauthAddress(QStringLiteral("access_token")), QStringLiteral("POST"),
                                          params, WBRequest::WBPostDataForm, {}, this);
    // As a child of this object the request cannot outlive it.
    m_request->setParent(this);
    m_request->connect();
}


void WBAuthorize::dismissModalViewController()
{
    if (m_rootViewController)
        m_rootViewController->close();
}

void WBAuthorize::authorizeWebViewDidReceiveAuthorizeCode(WBAuthorizePanel *panel, const QString &code)
{
    // The code may come without a panel; the token request goes ahead all the same.
    if (panel)
        panel->hide(true);
    // "21330" is the page's own refusal: the login ends there.
    if (code == QLatin1String("21330")) {
        qCInfo(lcShare) << "Weibo login refused on the authorize page";
        return;
    }
    requestAccessTokenWithAuthorizeCode(code);
}

void WBAuthorize::cancelLogin()
{
    // No error value marks a cancelled login; the failure paths below pass a ShareError, so a
    // delegate can tell the two apart.
    if (WBAuthorizeDelegate *d = m_delegate.get())
        d->authorizeDidFailWithError(this, std::nullopt);
}

void WBAuthorize::requestDidFinishLoadingWithResult(WBRequest *, const JsonValue &result)
{
    // Fields are looked up only in an object; another kind of JSON value leaves both pointers null
    // and ends in the failure below.
    const JsonValue *token = result.isObject() ? result.value(QStringLiteral("access_token")) : nullptr;
    const JsonValue *uid = result.isObject() ? result.value(QStringLiteral("uid")) : nullptr;
    // Fetched once through the weak holder; null if the delegate is unset or a tracked one has
    // been destroyed.
    WBAuthorizeDelegate *d = m_delegate.get();
    if (token && uid) {
        // A missing or unreadable lifetime is 0: such a login is dropped at the next call.
        const qint64 expiresIn = textOf(result.value(QStringLiteral("expires_in"))).toLongLong();
        if (d)
            d->authorizeDidSucceedWithAccessToken(this, textOf(token), textOf(uid), expiresIn);
        return;
    }
    qCWarning(lcShare) << "Weibo token reply without token or user id";
    // A reply that was delivered but lacks a field still counts as a failed login, reported with
    // code 101 in the SDK's error domain.
    if (d)
        d->authorizeDidFailWithError(this, ShareError{WeiBoSDKErrorDomain, 101, QStringLiteral("203"), nullptr});
}

void WBAuthorize::requestDidFailWithError(WBRequest *, const ShareError &error)
{
    // The request's error is passed on unchanged, with its own domain and code.
    if (WBAuthorizeDelegate *d = m_delegate.get())
        d->authorizeDidFailWithError(this, error);
}
