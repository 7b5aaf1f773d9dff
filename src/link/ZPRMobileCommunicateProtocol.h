#pragma once

#include <QByteArray>

// What a communicator reports to the link manager.
class ZPRMobileCommunicateProtocol
{
public:
    virtual ~ZPRMobileCommunicateProtocol() = default;
    virtual void connectionSessionWasSetup(bool connected) = 0;
    virtual void receiveData(const QByteArray &bytes) = 0;
    virtual void connectionWasDisconnected() = 0;
    virtual bool isConnected() = 0;
    virtual void connectionWasFailed() = 0;
};
