#pragma once

#include "FBDialogDelegate.h"
#include "FBLoginDialogDelegate.h"
#include "FBParams.h"
#include "FBRequest.h"
#include "FBSessionDelegate.h"
#include "WeakDelegate.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class FBDialog;

// A session with the service: the application id, the permissions, and the access token with
// its expiry, held in memory only (never in the keychain or a file), so every new session
// starts logged out. Logs in through the in-app login dialog, sends Graph and REST requests
// with the parameters all of them carry, opens web dialogs and logs out.
class Facebook : public QObject, public FBLoginDialogDelegate, public FBDialogDelegate, public FBRequestDelegate
{
    Q_OBJECT
public:
    static constexpr const char *kLogin = "oauth";
    static constexpr const char *kFBAppAuthURL = "fbauth://authorize";
    static constexpr const char *kRedirectURL = "fbconnect://success";
    static constexpr const char *kSDK = "ios";
    static constexpr const char *kSDKVersion = "2";

    Facebook(const QString &appId, const QRect &frame, QObject *parent = nullptr);
    ~Facebook() override;

    void authorize(const std::optional<QStringList> &permissions, FBSessionDelegate *delegate);
    void authorizeWithFBAppAuth(bool tryFBAppAuth, bool trySafariAuth);
    bool handleOpenURL(const QUrl &url);
    static FBParams parseURLParams(const QString &query);
    void logout(FBSessionDelegate *delegate);
    bool isSessionValid() const;

    std::shared_ptr<FBRequest> openUrl(const QString &url, FBParams &params, const QString &httpMethod,
                                       FBRequestDelegate *delegate);
    std::shared_ptr<FBRequest> requestWithGraphPath(const QString &graphPath, FBParams &params,
                                                    const QString &httpMethod, FBRequestDelegate *delegate);
    std::shared_ptr<FBRequest> requestWithGraphPath(const QString &graphPath, FBRequestDelegate *delegate);
    std::shared_ptr<FBRequest> requestWithGraphPath(const QString &graphPath, FBParams &params, const QRect &frame,
                                                    FBRequestDelegate *delegate);
    std::shared_ptr<FBRequest> requestWithMethodName(const QString &methodName, FBParams &params,
                                                     const QString &httpMethod, FBRequestDelegate *delegate);
    // nullptr (and a log line) without "method".
    std::shared_ptr<FBRequest> requestWithParams(FBParams &params, FBRequestDelegate *delegate);
    void dialog(const QString &action, FBParams &params, const QRect &frame, FBDialogDelegate *delegate);
    void dialog(const QString &action, const QRect &frame, FBDialogDelegate *delegate);

    // FBLoginDialogDelegate
    void fbDialogLogin(const QString &token, const std::optional<QDateTime> &expirationDate) override;
    void fbDialogNotLogin(bool cancelled) override;
    // FBRequestDelegate
    void requestDidFailWithError(FBRequest *request, const ShareError &error) override;

    QString accessToken() const { return m_accessToken; }
    void setAccessToken(const QString &token) { m_accessToken = token; }
    std::optional<QDateTime> expirationDate() const { return m_expirationDate; }
    void setExpirationDate(const std::optional<QDateTime> &date) { m_expirationDate = date; }
    FBSessionDelegate *sessionDelegate() const { return m_sessionDelegate.get(); }
    void setSessionDelegate(FBSessionDelegate *delegate) { m_sessionDelegate = delegate; }
    QString appId() const { return m_appId; }
    QStringList permissions() const { return m_permissions.value_or(QStringList()); }
    QRect frame() const { return m_frame; }
    std::shared_ptr<FBRequest> lastRequest() const { return m_request; }

    // How the login page is shown: the web dialog unless a test shows it otherwise.
    using LoginPresenter = std::function<void(const QString &url, const FBParams &params, const QRect &frame,
                                              FBLoginDialogDelegate *delegate)>;
    static void setLoginPresenter(LoginPresenter presenter);
    // How the login host's cookies are deleted at logout: the web profile's store unless a
    // test watches it.
    using CookieCleaner = std::function<void(const QString &host)>;
    static void setCookieCleaner(CookieCleaner cleaner);
    // What "now" is for the session's validity; the clock unless a test sets one.
    static void setClock(std::function<QDateTime()> clock);

private:
    QString m_accessToken;
    std::optional<QDateTime> m_expirationDate;
    WeakDelegate<FBSessionDelegate> m_sessionDelegate;
    std::shared_ptr<FBRequest> m_request;
    QPointer<FBDialog> m_loginDialog;
    QPointer<FBDialog> m_fbDialog;
    QString m_appId;
    std::optional<QStringList> m_permissions;
    QRect m_frame;
};
