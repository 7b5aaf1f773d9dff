#pragma once

#include "JsonValue.h"
#include "ShareError.h"

#include <optional>

class WBEngine;

// What the Weibo engine reports; every callback is optional. The engine does not say which
// request a reply belongs to.
class WBEngineDelegate
{
public:
    virtual ~WBEngineDelegate() = default;
    virtual void engineAlreadyLoggedIn(WBEngine *engine) { (void)engine; }
    virtual void engineDidLogIn(WBEngine *engine) { (void)engine; }
    // The authorizer's error, nullopt for a cancel.
    virtual void engineDidFailToLogInWithError(WBEngine *engine, const std::optional<ShareError> &error)
    {
        (void)engine; (void)error;
    }
    virtual void engineDidLogOut(WBEngine *engine) { (void)engine; }
    virtual void engineNotAuthorized(WBEngine *engine) { (void)engine; }
    virtual void engineAuthorizeExpired(WBEngine *engine) { (void)engine; }
    virtual void engineRequestDidFailWithError(WBEngine *engine, const ShareError &error)
    {
        (void)engine; (void)error;
    }
    virtual void engineRequestDidSucceedWithResult(WBEngine *engine, const JsonValue &result)
    {
        (void)engine; (void)result;
    }
};
