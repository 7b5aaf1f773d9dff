#pragma once

#include "TwitterService.h"

// No Twitter account: canSend is false and a post is dropped with a log line.
class NoAccountTwitterService : public TwitterService
{
public:
    bool canSend() const override { return false; }
    void post(const TwitterRequest &request, ReplyHandler handler) override;
};
