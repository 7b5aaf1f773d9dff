/*
 * Runs a login session and sends its API calls. A login builds the dialog address and shows a
 * dialog or hands over to the presenter; the outcome comes back through fbDialogLogin or
 * fbDialogNotLogin, or through handleOpenURL, which ends in the same two methods. Token and expiry
 * together decide whether the session is valid, and openUrl, where the Graph and REST calls meet,
 * attaches the token only while it is. The presenter, cookie cleaner and clock are process-wide,
 * so setting one affects all sessions.
 */
#include "Facebook.h"

#include "FBDialogRules.h"
#include "FBLoginDialog.h"
#include "FBWebProfile.h"
#include "Logging.h"
#include "PercentEncoding.h"
#include "ServiceEndpoints.h"

#include <QApplication>
#include <QDesktopServices>

namespace {
Facebook::LoginPresenter g_presenter;
Facebook::CookieCleaner g_cookieCleaner;
std::function<QDateTime()> g_clock;

QDateTime now()
{
    return g_clock ? g_clock() : QDateTime::currentDateTimeUtc();
}

// This desktop has no app switch: the login always runs in the in-app dialog.
constexpr bool kMultitaskingSupported = false;

QString graphBase()
{
    return ServiceEndpoints().graph().toString();
}
QString restBase()
{
    return ServiceEndpoints().rest().toString();
}
QString dialogBase()
{
    return ServiceEndpoints().facebookDialog().toString();
}
} // namespace

void Facebook::setLoginPresenter(LoginPresenter presenter)
{
    g_presenter = std::move(presenter);
}

void Facebook::setCookieCleaner(CookieCleaner cleaner)
{
    g_cookieCleaner = std::move(cleaner);
}

void Facebook::setClock(std::function<QDateTime()> clock)
{
    g_clock = std::move(clock);
}

Facebook::Facebook(const QString &appId, const QRect &frame, QObject *parent)
    : QObject(parent)
    , m_appId(appId)
    , m_frame(frame)
{
}

Facebook::~Facebook()
{
    // A dialog still on screen reports to nobody once its session is gone.
    if (m_loginDialog)
        m_loginDialog->deleteLater();
    if (m_fbDialog)
        m_fbDialog->deleteLater();
}

void Facebook::authorize(const std::optional<QStringList> &permissions, FBSessionDelegate *delegate)
{
    m_permissions = permissions;
    m_sessionDelegate = delegate;
    authorizeWithFBAppAuth(true, false);
}

void Facebook::authorizeWithFBAppAuth(bool tryFBAppAuth, bool trySafariAuth)
{
    FBParams params;
    params.set(QStringLiteral("client_id"), m_appId);
    params.set(QStringLiteral("type"), QStringLiteral("user_agent"));
    params.set(QStringLiteral("redirect_uri"), QString::fromLatin1(kRedirectURL));
    params.set(QStringLiteral("display"), QStringLiteral("touch"));
    params.set(QStringLiteral("sdk"), QString::fromLatin1(kSDKVersion));
    // Without a permission list the scope parameter is left out altogether; a list of "email" and
    // "read_stream" is sent as "email,read_stream".
    if (m_permissions)
        params.set(QStringLiteral("scope"), m_permissions->join(QLatin1Char(',')));
    const QString loginDialogURL = dialogBase() + QLatin1String(kLogin);

    if (kMultitaskingSupported) {
        bool didOpen = false;
        if (tryFBAppAuth)
            didOpen = QDesktopServices::openUrl(QUrl(FBRequest::serializeURL(QString::fromLatin1(kFBAppAuthURL), params)));
        if (trySafariAuth && !didOpen) {
            params.set(QStringLiteral("redirect_uri"), QStringLiteral("fb%1://authorize").arg(m_appId));
            QDesktopServices::openUrl(QUrl(FBRequest::serializeURL(loginDialogURL, params)));
        }
    }

    // Deletion is deferred to the event loop, so a dialog whose own report led to this new login
    // can still finish its handler.
    if (m_loginDialog)
        m_loginDialog->deleteLater();
    // With a presenter set no dialog is made here and m_loginDialog is not assigned; the presenter
    // gets this session as the delegate to report to.
    if (g_presenter) {
        g_presenter(loginDialogURL, params, m_frame, this);
        return;
    }
    auto *dialog = new FBLoginDialog(loginDialogURL, params, m_frame, this);
    m_loginDialog = dialog;
    dialog->show();
}

// Splits before decoding, so an escaped "&" or "=" inside a value cannot be taken for a separator.
// For example, "a=1&b&c=x%26y" gives a as "1" and c as "x&y", and b is dropped. An empty query
// gives no parameters.
FBParams Facebook::parseURLParams(const QString &query)
{
    FBParams params;
    const QStringList pairs = query.split(QLatin1Char('&'));
    for (const QString &pair : pairs) {
        const QStringList kv = pair.split(QLatin1Char('='));
        // A piece without "=" carries no value; it is skipped rather than read past its end.
        if (kv.size() < 2)
            continue;
        params.set(kv[0], PercentEncoding::decode(kv[1].toUtf8()));
    }
    return params;
}

// Returns false, with the session untouched, for an address that is not this application's; true
// means the address was consumed, whether the login succeeded, failed or was started again.
bool Facebook::handleOpenURL(const QUrl &url)
{
    const QString returnAddress = QStringLiteral("fb%1://authorize").arg(m_appId);
    if (!url.toString(QUrl::FullyEncoded).startsWith(returnAddress))
        return false;
    // The fragment wins over the query when both exist. Both are read still encoded, as
    // parseURLParams expects.
    const QString query = url.hasFragment() ? url.fragment(QUrl::FullyEncoded) : url.query(QUrl::FullyEncoded);
    const FBParams params = parseURLParams(query);
    if (params.contains(QStringLiteral("access_token"))) {
        // A missing or unreadable expires_in converts to 0, which counts as a token that does not
        // run out. With 3600 at 12:00 the expiry is 13:00.
        const qint64 expiresIn = params.text(QStringLiteral("expires_in")).toLongLong();
        const QDateTime expiry = expiresIn != 0 ? now().addSecs(expiresIn) : FBDialogRules::distantFuture();
        fbDialogLogin(params.text(QStringLiteral("access_token")), expiry);
        return true;
    }
    const QString error = params.text(QStringLiteral("error"));
    // Both service_disabled answers start the login again with the stored permissions and tell the
    // session delegate nothing yet; its report comes from the new attempt.
    if (error == QLatin1String("service_disabled_use_browser")) {
        authorizeWithFBAppAuth(false, true);
        return true;
    }
    if (error == QLatin1String("service_disabled")) {
        authorizeWithFBAppAuth(false, false);
        return true;
    }
    // No error at all, or access_denied alone, counts as the user cancelling. Any error_code makes
    // it a failure, even next to access_denied.
    const bool cancelled = !params.contains(QStringLiteral("error_code"))
        && (!params.contains(QStringLiteral("error")) || error == QLatin1String("access_denied"));
    fbDialogNotLogin(cancelled);
    return true;
}

void Facebook::logout(FBSessionDelegate *delegate)
{
    m_sessionDelegate = delegate;
    FBParams params;
    // Has to go out before the token is cleared: openUrl adds the token only while the session is
    // valid, and the server needs it to know which session to expire. With no delegate, the result
    // of the call is not reported and logout does not wait for it.
    requestWithMethodName(QStringLiteral("auth.expireSession"), params, QStringLiteral("GET"), nullptr);
    m_accessToken.clear();
    m_expirationDate.reset();

    // The login's cookies and cached pages live in the dialogs' memory-only profile; anything an
    // earlier version left on disk goes too.
    FBWebProfile::removeStoredData();
    const QString host = ServiceEndpoints().facebookLogin().host();
    // A set cleaner replaces the profile clearing entirely. Otherwise the profile is touched only
    // under a QApplication, since asking for its instance would create a web engine profile.
    if (g_cookieCleaner)
        g_cookieCleaner(host);
    else if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        FBWebProfile::instance().clearSession();
    else
        qCWarning(lcShare) << "Facebook logout: no web profile to delete the login cookies from";

    // Comes last, so a delegate that asks from inside the callback already finds the session
    // logged out.
    if (FBSessionDelegate *d = m_sessionDelegate.get())
        d->fbDidLogout();
}

// Needs a token and an expiry strictly later than now. A token set without an expiry date does not
// make a valid session.
bool Facebook::isSessionValid() const
{
    return !m_accessToken.isEmpty() && m_expirationDate && m_expirationDate->isValid() && *m_expirationDate > now();
}

// Writes the common fields into the caller's own params, overwriting equal names, so the caller
// sees them afterwards. The session keeps only the latest request; an earlier one still running
// keeps itself alive.
std::shared_ptr<FBRequest> Facebook::openUrl(const QString &url, FBParams &params, const QString &httpMethod,
                                             FBRequestDelegate *delegate)
{
    params.set(QStringLiteral("format"), QStringLiteral("json"));
    params.set(QStringLiteral("sdk"), QString::fromLatin1(kSDK));
    params.set(QStringLiteral("sdk_version"), QString::fromLatin1(kSDKVersion));
    if (isSessionValid())
        params.set(QStringLiteral("access_token"), m_accessToken);
    m_request = FBRequest::getRequestWithParams(params, httpMethod, delegate, url);
    m_request->connect();
    return m_request;
}

std::shared_ptr<FBRequest> Facebook::requestWithGraphPath(const QString &graphPath, FBParams &params,
                                                          const QString &httpMethod, FBRequestDelegate *delegate)
{
    // Base and path are joined as they are, so the slash between them must come from one of the
    // two.
    return openUrl(graphBase() + graphPath, params, httpMethod, delegate);
}

std::shared_ptr<FBRequest> Facebook::requestWithGraphPath(const QString &graphPath, FBRequestDelegate *delegate)
{
    FBParams params;
    return requestWithGraphPath(graphPath, params, QStringLiteral("GET"), delegate);
}

// The rectangle is ignored; the call is a plain GET.
std::shared_ptr<FBRequest> Facebook::requestWithGraphPath(const QString &graphPath, FBParams &params, const QRect &,
                                                          FBRequestDelegate *delegate)
{
    return requestWithGraphPath(graphPath, params, QStringLiteral("GET"), delegate);
}

std::shared_ptr<FBRequest> Facebook::requestWithMethodName(const QString &methodName, FBParams &params,
                                                           const QString &httpMethod, FBRequestDelegate *delegate)
{
    return openUrl(restBase() + methodName, params, httpMethod, delegate);
}

std::shared_ptr<FBRequest> Facebook::requestWithParams(FBParams &params, FBRequestDelegate *delegate)
{
    if (!params.contains(QStringLiteral("method"))) {
        qCWarning(lcShare) << "API Method must be specified";
        return nullptr;
    }
    const QString methodName = params.text(QStringLiteral("method"));
    // The method name becomes part of the address, so it is taken out of the caller's params and
    // not sent a second time as a parameter.
    params.remove(QStringLiteral("method"));
    return requestWithMethodName(methodName, params, QStringLiteral("GET"), delegate);
}

void Facebook::dialog(const QString &action, FBParams &params, const QRect &frame, FBDialogDelegate *delegate)
{
    if (m_fbDialog)
        m_fbDialog->deleteLater();
    const QString dialogURL = dialogBase() + action;
    params.set(QStringLiteral("display"), QStringLiteral("touch"));
    params.set(QStringLiteral("sdk"), QString::fromLatin1(kSDKVersion));
    params.set(QStringLiteral("redirect_uri"), QString::fromLatin1(kRedirectURL));
    FBDialog *dialog = nullptr;
    // The login action uses the session's own frame and reports to the session; the frame and
    // delegate passed in serve only the other dialogs.
    if (action == QLatin1String(kLogin)) {
        params.set(QStringLiteral("type"), QStringLiteral("user_agent"));
        if (g_presenter) {
            g_presenter(dialogURL, params, m_frame, this);
            return;
        }
        dialog = new FBLoginDialog(dialogURL, params, m_frame, this);
    } else {
        params.set(QStringLiteral("app_id"), m_appId);
        if (isSessionValid())
            params.set(QStringLiteral("access_token"), PercentEncoding::decode(m_accessToken.toUtf8()));
        dialog = new FBDialog(dialogURL, params, frame, delegate);
    }
    m_fbDialog = dialog;
    dialog->show();
}

void Facebook::dialog(const QString &action, const QRect &frame, FBDialogDelegate *delegate)
{
    FBParams params;
    dialog(action, params, frame, delegate);
}

void Facebook::fbDialogLogin(const QString &token, const std::optional<QDateTime> &expirationDate)
{
    // Token and expiry are stored before the callback, so the delegate can send authorized
    // requests from inside fbDidLogin.
    m_accessToken = token;
    m_expirationDate = expirationDate;
    if (FBSessionDelegate *d = m_sessionDelegate.get())
        d->fbDidLogin();
}

void Facebook::fbDialogNotLogin(bool cancelled)
{
    if (FBSessionDelegate *d = m_sessionDelegate.get())
        d->fbDidNotLogin(cancelled);
}

void Facebook::requestDidFailWithError(FBRequest *, const ShareError &error)
{
    qCWarning(lcShare) << "Failed to expire the session" << error.description;
}
