#pragma once

#include "WBEngine.h"
#include "WeakDelegate.h"

#include <QObject>

// The Weibo engine while no Weibo client is built in: no stored login, each login fails
// (reported on the next turn of the event loop), calls are answered "not authorized".
class UnavailableWBEngine : public QObject, public WBEngine
{
    Q_OBJECT
public:
    void setRootViewController(QWidget *root) override { (void)root; }
    void setDelegate(WBEngineDelegate *delegate) override { m_delegate = delegate; }
    WBEngineDelegate *delegate() const override { return m_delegate.get(); }
    void setRedirectURI(const QString &uri) override { (void)uri; }
    void setIsUserExclusive(bool exclusive) override { (void)exclusive; }
    bool isLoggedIn() const override { return false; }
    void logIn() override;
    void sendWeiBoWithText(const QString &text, const QImage &image, LocationCoordinate2D coordinate) override;
    void followed(const QString &userId) override;

private:
    void notAuthorized();
    WeakDelegate<WBEngineDelegate> m_delegate;
};
