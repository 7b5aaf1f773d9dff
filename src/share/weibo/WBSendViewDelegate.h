/*
 * Lets a receiver follow a compose panel as it comes and goes, and learn how a send ended. Each
 * callback carries the panel it concerns and has an empty body, so a receiver overrides just the
 * ones it needs.
 */
#pragma once

#include "ShareError.h"

class WBSendView;

// What the compose panel reports; every callback is optional.
class WBSendViewDelegate
{
public:
    virtual ~WBSendViewDelegate() = default;
    virtual void sendViewWillAppear(WBSendView *view) { (void)view; }
    virtual void sendViewDidAppear(WBSendView *view) { (void)view; }
    virtual void sendViewWillDisappear(WBSendView *view) { (void)view; }
    virtual void sendViewDidDisappear(WBSendView *view) { (void)view; }
    virtual void sendViewDidFinishSending(WBSendView *view) { (void)view; }
    virtual void sendViewDidFailWithError(WBSendView *view, const ShareError &error) { (void)view; (void)error; }
    virtual void sendViewNotAuthorized(WBSendView *view) { (void)view; }
    virtual void sendViewAuthorizeExpired(WBSendView *view) { (void)view; }
};
