#pragma once

#include <QByteArray>
#include <QString>

// Given every received chunk; the bytes are only valid during the call.
class ZPRMobileManagerDataDelegate
{
public:
    virtual ~ZPRMobileManagerDataDelegate() = default;
    virtual void receiveData(const QByteArray &bytes) { (void)bytes; }
    virtual void receiveDataProtocol(const QByteArray &bytes, const QString &protocol)
    {
        (void)bytes;
        (void)protocol;
    }
};
