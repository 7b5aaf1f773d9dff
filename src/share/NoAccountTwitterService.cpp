/*
 * Holds the process-wide choice of TwitterService and the fallback used until setShared registers
 * one.
 */
#include "NoAccountTwitterService.h"

#include "Logging.h"

namespace {
TwitterService *g_registered = nullptr;
}

TwitterService &TwitterService::shared()
{
    static NoAccountTwitterService standIn;
    return g_registered ? *g_registered : standIn;
}

void TwitterService::setShared(TwitterService *service)
{
    g_registered = service;
}

void NoAccountTwitterService::post(const TwitterRequest &request, ReplyHandler handler)
{
    (void)handler;
    // The handler is not called, so no reply follows a dropped post.
    qCWarning(lcShare) << "tweet dropped: no Twitter account for" << request.url.toString();
}
