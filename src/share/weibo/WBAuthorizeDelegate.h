/*
 * Carries the outcome of a login attempt from the authorizer to its owner; both callbacks have
 * empty bodies, and expiresIn is a lifetime in seconds, which WBEngineClient adds to its clock.
 */
#pragma once

#include "ShareError.h"

#include <QString>

#include <optional>

class WBAuthorize;

// What the authorizer reports; both optional.
class WBAuthorizeDelegate
{
public:
    virtual ~WBAuthorizeDelegate() = default;
    virtual void authorizeDidSucceedWithAccessToken(WBAuthorize *authorize, const QString &accessToken,
                                                    const QString &userID, qint64 expiresIn)
    {
        (void)authorize; (void)accessToken; (void)userID; (void)expiresIn;
    }
    // nullopt for a cancel.
    virtual void authorizeDidFailWithError(WBAuthorize *authorize, const std::optional<ShareError> &error)
    {
        (void)authorize; (void)error;
    }
};
