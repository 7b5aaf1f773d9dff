#pragma once

#include "WBAuthorizeDelegate.h"
#include "WBAuthorizePanel.h"
#include "WBAuthorizeWebViewDelegate.h"
#include "WBRequest.h"
#include "WeakDelegate.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

// Gets a Weibo access token by OAuth 2: the authorize page in a panel, then the code
// exchanged for a token (or, on the password path, the password grant at once).
class WBAuthorize : public QObject, public WBAuthorizeWebViewDelegate, public WBRequestDelegate
{
    Q_OBJECT
public:
    // Makes the panel over `root`'s window; the web view unless tests set another.
    using PanelFactory = std::function<WBAuthorizePanel *(QWidget *root)>;

    WBAuthorize(const QString &appKey, const QString &appSecret, QObject *parent = nullptr);
    ~WBAuthorize() override;

    QString appKey() const { return m_appKey; }
    QString appSecret() const { return m_appSecret; }
    QString redirectURI() const { return m_redirectURI; }
    void setRedirectURI(const QString &uri) { m_redirectURI = uri; }
    WBRequest *request() const { return m_request; }
    QWidget *rootViewController() const { return m_rootViewController; }
    void setRootViewController(QWidget *root) { m_rootViewController = root; }
    void setDelegate(WBAuthorizeDelegate *delegate) { m_delegate = delegate; }
    WBAuthorizeDelegate *delegate() const { return m_delegate.get(); }

    // The authorize page's address ("<oauth base>authorize?client_id=…").
    QUrl authorizeURL() const;
    void startAuthorize();
    void startAuthorizeUsingUserID(const QString &userID, const QString &password);
    void requestAccessTokenWithAuthorizeCode(const QString &code);
    void requestAccessTokenWithUserID(const QString &userID, const QString &password);
    void dismissModalViewController();

    // WBAuthorizeWebViewDelegate
    void authorizeWebViewDidReceiveAuthorizeCode(WBAuthorizePanel *panel, const QString &code) override;
    void cancelLogin() override;
    // WBRequestDelegate
    void requestDidFinishLoadingWithResult(WBRequest *request, const JsonValue &result) override;
    void requestDidFailWithError(WBRequest *request, const ShareError &error) override;

    static void setPanelFactory(PanelFactory factory);

private:
    void requestAccessToken(const WBParams &grant);

    QString m_appKey;
    QString m_appSecret;
    QString m_redirectURI;
    QPointer<WBRequest> m_request;
    QPointer<QWidget> m_rootViewController;
    WeakDelegate<WBAuthorizeDelegate> m_delegate;
};
