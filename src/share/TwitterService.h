#pragma once

#include "TwitterRequest.h"

#include <QStringList>

#include <functional>

// Sends tweets for the composer. Without an account (the default: this build keeps no
// Twitter credentials) nothing can be sent and Send stays inert.
class TwitterService
{
public:
    using ReplyHandler = std::function<void(int status, const QByteArray &body)>;

    virtual ~TwitterService() = default;

    // Whether a tweet can be sent now (an account is there).
    virtual bool canSend() const = 0;
    // What keeps canSend() false: the keychain items that are missing or empty, under
    // keychainService() (both empty when the service cannot say).
    virtual QStringList missingItems() const { return {}; }
    virtual QString keychainService() const { return {}; }
    // Asks for account access and, when granted, performs the request; the handler gets the
    // reply. Refused access drops the request.
    virtual void post(const TwitterRequest &request, ReplyHandler handler) = 0;

    // The service in use (not owned); the no-account one unless another was registered.
    static TwitterService &shared();
    static void setShared(TwitterService *service);
};
