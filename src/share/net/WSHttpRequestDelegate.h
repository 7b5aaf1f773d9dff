#pragma once

#include "ShareError.h"

#include <optional>

class WSHttpRequest;

// Told once per request, on the request's worker thread.
class WSHttpRequestDelegate
{
public:
    virtual ~WSHttpRequestDelegate() = default;
    virtual void httpRequestDidFinishLoadingWithError(WSHttpRequest *request, const std::optional<ShareError> &error) = 0;
};
