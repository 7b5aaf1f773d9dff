#pragma once

#include "JsonValue.h"
#include "ShareError.h"

#include <QList>

#include <optional>

class ZPRFacebook;

// What the Facebook facade reports; every callback is optional.
class ZPRFacebookDelegate
{
public:
    virtual ~ZPRFacebookDelegate() = default;
    virtual void ZPRFaceBookDidLogin(ZPRFacebook *facade) { (void)facade; }
    virtual void ZPRFaceBookDidNotLogin(ZPRFacebook *facade, bool isCancel) { (void)facade; (void)isCancel; }
    virtual void ZPRFaceBookDidLogout(ZPRFacebook *facade) { (void)facade; }
    // The reply of a request: a list, a one-element list for a single object, or nothing.
    virtual void ZPRFaceBookGetDataSucess(ZPRFacebook *facade, int requestType,
                                          const std::optional<QList<JsonValue>> &data)
    {
        (void)facade; (void)requestType; (void)data;
    }
    virtual void ZPRFaceBookGetDataError(ZPRFacebook *facade, int requestType, const ShareError &error)
    {
        (void)facade; (void)requestType; (void)error;
    }
};
