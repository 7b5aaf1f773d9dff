#pragma once

#include "ZPRFacebookDelegate.h"

#include <QRect>
#include <QString>

// The one object through which screens use Facebook: the shared facade is the app's own
// client (FacebookFacade) unless a test registers another.
class ZPRFacebook
{
public:
    virtual ~ZPRFacebook() = default;

    static ZPRFacebook *sharedController();
    // Registers the facade the app uses (not owned); nullptr brings back the client.
    static void setSharedController(ZPRFacebook *facade);

    // Re-initialises with a new session holding no token; the panel goes in `frame`.
    virtual ZPRFacebook *initWithDelegate(ZPRFacebookDelegate *delegate, const QRect &frame) = 0;
    virtual void login() = 0;
    virtual void publishStream(const QString &message) = 0;
    virtual ZPRFacebookDelegate *delegate() const = 0;
    virtual void setDelegate(ZPRFacebookDelegate *delegate) = 0;

    // The login panel's place on the phone-sized window.
    static QRect loginPanelFrame() { return QRect(0, 50, 320, 400); }
};
