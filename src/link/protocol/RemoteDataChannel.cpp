#include "RemoteDataChannel.h"

#include <atomic>

namespace {
std::atomic<RemoteDataChannel *> sharedChannel{nullptr};
}

RemoteDataChannel::~RemoteDataChannel()
{
    // A channel that goes away must not stay registered.
    RemoteDataChannel *self = this;
    sharedChannel.compare_exchange_strong(self, nullptr);
}

RemoteDataChannel *RemoteDataChannel::shared()
{
    return sharedChannel.load();
}

void RemoteDataChannel::setShared(RemoteDataChannel *channel)
{
    sharedChannel.store(channel);
}
