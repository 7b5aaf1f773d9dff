#pragma once

#include "JsonValue.h"
#include "ShareError.h"

#include <QByteArray>

#include <variant>

class FBRequest;

// A parsed reply (an object or an array), or the raw bytes of a reply that did not parse.
using FBResult = std::variant<JsonValue, QByteArray>;

// What a Facebook request reports; every callback is optional.
class FBRequestDelegate
{
public:
    virtual ~FBRequestDelegate() = default;
    virtual void requestLoading(FBRequest *request) { (void)request; }
    virtual void requestDidReceiveResponse(FBRequest *request, int httpStatus) { (void)request; (void)httpStatus; }
    virtual void requestDidLoadRawResponse(FBRequest *request, const QByteArray &data) { (void)request; (void)data; }
    virtual void requestDidLoad(FBRequest *request, const FBResult &result) { (void)request; (void)result; }
    virtual void requestDidFailWithError(FBRequest *request, const ShareError &error) { (void)request; (void)error; }
};
