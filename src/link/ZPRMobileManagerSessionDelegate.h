/*
 * Callback interface with empty default bodies, so an implementer overrides only the reports it
 * needs; where a report has two forms, the manager calls the one without the protocol name first.
 */
#pragma once

#include <QString>

// Told of session set-up results, disconnection and failure.
class ZPRMobileManagerSessionDelegate
{
public:
    virtual ~ZPRMobileManagerSessionDelegate() = default;
    virtual void connectionSessionWasSetup(bool connected) { (void)connected; }
    virtual void connectionSessionWasSetupProtocol(bool connected, const QString &protocol)
    {
        (void)connected;
        (void)protocol;
    }
    virtual void connectionWasDisconnected() {}
    virtual void connectionWasDisconnected(const QString &protocol) { (void)protocol; }
    virtual void connectionWasFailed() {}
};
