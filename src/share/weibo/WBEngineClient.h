#pragma once

#include "WBAuthorize.h"
#include "WBEngine.h"
#include "WBRequest.h"
#include "WeakDelegate.h"

#include <QObject>
#include <QPointer>

#include <functional>

// The Weibo client's engine: keeps the login in memory and in three keychain items under
// "WB_<appKey>_WeiBoServiceName", logs in through WBAuthorize and sends API calls, one at a
// time (a new call drops the one before, which then reports nothing).
class WBEngineClient : public QObject, public WBEngine, public WBAuthorizeDelegate, public WBRequestDelegate
{
    Q_OBJECT
public:
    using Clock = std::function<double()>; // seconds since 1970

    WBEngineClient(const QString &appKey, const QString &appSecret, QObject *parent = nullptr);
    ~WBEngineClient() override;

    // WBEngine
    void setRootViewController(QWidget *root) override { m_rootViewController = root; }
    void setDelegate(WBEngineDelegate *delegate) override { m_delegate = delegate; }
    WBEngineDelegate *delegate() const override { return m_delegate.get(); }
    void setRedirectURI(const QString &uri) override { m_redirectURI = uri; }
    void setIsUserExclusive(bool exclusive) override { m_isUserExclusive = exclusive; }
    bool isLoggedIn() const override;
    void logIn() override;
    void sendWeiBoWithText(const QString &text, const QImage &image, LocationCoordinate2D coordinate) override;
    void followed(const QString &userId) override;

    void logInUsingUserID(const QString &userID, const QString &password);
    void logOut();
    // True (and the login cleared) once the clock is past the expiry.
    bool isAuthorizeExpired();
    void loadRequestWithMethodName(const QString &methodName, const QString &httpMethod, const WBParams &params,
                                   int postDataType, const WBHeaders &httpHeaderFields);
    // A post without a position.
    void sendWeiBoWithText(const QString &text, const QImage &image);
    void getFriends();

    void saveAuthorizeDataToKeychain();
    void readAuthorizeDataFromKeychain();
    void deleteAuthorizeDataInKeychain();
    QString urlSchemeString() const { return QStringLiteral("WB_") + m_appKey; }
    QString keychainServiceName() const { return urlSchemeString() + QStringLiteral("_WeiBoServiceName"); }

    QString appKey() const { return m_appKey; }
    QString userID() const { return m_userID; }
    QString accessToken() const { return m_accessToken; }
    double expireTime() const { return m_expireTime; }
    QString redirectURI() const { return m_redirectURI; }
    bool isUserExclusive() const { return m_isUserExclusive; }
    WBRequest *request() const { return m_request; }
    WBAuthorize *authorize() const { return m_authorize; }

    // Tests put a clock of their own in.
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // WBAuthorizeDelegate
    void authorizeDidSucceedWithAccessToken(WBAuthorize *authorize, const QString &accessToken, const QString &userID,
                                            qint64 expiresIn) override;
    void authorizeDidFailWithError(WBAuthorize *authorize, const std::optional<ShareError> &error) override;
    // WBRequestDelegate
    void requestDidFinishLoadingWithResult(WBRequest *request, const JsonValue &result) override;
    void requestDidFailWithError(WBRequest *request, const ShareError &error) override;

    // Makes WBEngine::make() give this client.
    static void registerFactory();

private:
    void startLogIn(const QString &userID, const QString &password, bool withPassword);
    void post(WBParams params, const QImage &image);
    double now() const;

    QString m_appKey;
    QString m_appSecret;
    QString m_userID;
    QString m_accessToken;
    double m_expireTime = 0;
    QString m_redirectURI;
    bool m_isUserExclusive = false;
    QPointer<WBRequest> m_request;
    QPointer<WBAuthorize> m_authorize;
    WeakDelegate<WBEngineDelegate> m_delegate;
    QPointer<QWidget> m_rootViewController;
    Clock m_clock;
};
