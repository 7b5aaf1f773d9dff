#include "UnavailableFacebook.h"

#include "Logging.h"

#include <QTimer>

namespace {
ZPRFacebook *g_registered = nullptr;
}

ZPRFacebook *ZPRFacebook::sharedController()
{
    static UnavailableFacebook standIn;
    return g_registered ? g_registered : &standIn;
}

void ZPRFacebook::setSharedController(ZPRFacebook *facade)
{
    g_registered = facade;
}

ZPRFacebook *UnavailableFacebook::initWithDelegate(ZPRFacebookDelegate *delegate, const QRect &frame)
{
    (void)frame;
    m_delegate = delegate;
    return this;
}

void UnavailableFacebook::login()
{
    qCWarning(lcShare) << "Facebook login: no Facebook client in this build";
    // The delegate is read when the timer fires, so one that was cleared meanwhile hears nothing.
    QTimer::singleShot(0, this, [this] {
        if (ZPRFacebookDelegate *d = m_delegate.get())
            d->ZPRFaceBookDidNotLogin(this, false);
    });
}

void UnavailableFacebook::publishStream(const QString &message)
{
    qCWarning(lcShare) << "Facebook post not sent: no Facebook client in this build," << message.size() << "characters";
}
