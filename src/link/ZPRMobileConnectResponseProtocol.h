#pragma once

#include <QByteArray>

// What a connector reports to its communicator. A received chunk is only valid while
// the call runs; keep a copy if you need the bytes later.
class ZPRMobileConnectResponseProtocol
{
public:
    virtual ~ZPRMobileConnectResponseProtocol() = default;
    virtual void setupConnectionSuccessful(bool connected) = 0;
    virtual void receiveData(const QByteArray &bytes) = 0;
    virtual void connectionWasDisconnected() = 0;
    virtual void connectionWasFailed() = 0;
};
