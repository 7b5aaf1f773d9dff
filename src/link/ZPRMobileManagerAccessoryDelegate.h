#pragma once

#include <QString>

class Accessory;

// Told of newly connected meters that offer an accepted protocol name.
class ZPRMobileManagerAccessoryDelegate
{
public:
    virtual ~ZPRMobileManagerAccessoryDelegate() = default;
    virtual void accessoryDidConnect(Accessory *accessory) { (void)accessory; }
    virtual void accessoryDidConnectProtocol(Accessory *accessory, const QString &protocol)
    {
        (void)accessory;
        (void)protocol;
    }
};
