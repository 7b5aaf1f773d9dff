#pragma once

#include "WeakDelegate.h"
#include "ZPRFacebook.h"

#include <QObject>

// The facade while no Facebook client is built in: each login fails at once (reported on
// the next turn of the event loop, as a real panel would), posts go nowhere and are logged.
class UnavailableFacebook : public QObject, public ZPRFacebook
{
    Q_OBJECT
public:
    ZPRFacebook *initWithDelegate(ZPRFacebookDelegate *delegate, const QRect &frame) override;
    void login() override;
    void publishStream(const QString &message) override;
    ZPRFacebookDelegate *delegate() const override { return m_delegate.get(); }
    void setDelegate(ZPRFacebookDelegate *delegate) override { m_delegate = delegate; }

private:
    WeakDelegate<ZPRFacebookDelegate> m_delegate;
};
