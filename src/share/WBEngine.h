#pragma once

#include "WBEngineDelegate.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

// A place on the earth, in degrees; (0, 0) until a position is known.
struct LocationCoordinate2D
{
    double latitude = 0;
    double longitude = 0;
};

// The Weibo client's front object. Made through make(), which gives the registered client
// or, until one exists, a stand-in that holds no login and whose login fails.
class WBEngine
{
public:
    using Factory = std::function<std::unique_ptr<WBEngine>(const QString &appKey, const QString &appSecret)>;

    virtual ~WBEngine() = default;

    static std::unique_ptr<WBEngine> make(const QString &appKey, const QString &appSecret);
    static void setFactory(Factory factory);

    virtual void setRootViewController(QWidget *root) = 0;
    virtual void setDelegate(WBEngineDelegate *delegate) = 0;
    virtual WBEngineDelegate *delegate() const = 0;
    virtual void setRedirectURI(const QString &uri) = 0;
    virtual void setIsUserExclusive(bool exclusive) = 0;
    virtual bool isLoggedIn() const = 0;
    virtual void logIn() = 0;
    virtual void sendWeiBoWithText(const QString &text, const QImage &image, LocationCoordinate2D coordinate) = 0;
    virtual void followed(const QString &userId) = 0;
};
