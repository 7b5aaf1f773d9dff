#pragma once

#include "JsonValue.h"
#include "ShareError.h"

#include <QByteArray>

class WBRequest;

// What a Weibo request reports; every callback is optional.
class WBRequestDelegate
{
public:
    virtual ~WBRequestDelegate() = default;
    // A response head arrived (status 0 when it carried none).
    virtual void requestDidReceiveResponse(WBRequest *request, int status) { (void)request; (void)status; }
    // The whole reply, before it is parsed.
    virtual void requestDidReceiveRawData(WBRequest *request, const QByteArray &data)
    {
        (void)request; (void)data;
    }
    virtual void requestDidFailWithError(WBRequest *request, const ShareError &error) { (void)request; (void)error; }
    virtual void requestDidFinishLoadingWithResult(WBRequest *request, const JsonValue &result)
    {
        (void)request; (void)result;
    }
};
