#pragma once

#include <QByteArray>

// Where remote-key frames go: the link (the driver or the link manager) implements it and
// registers itself as the shared channel; frames offered while nothing is registered, or
// while no session can take them, are dropped.
class RemoteDataChannel
{
public:
    virtual ~RemoteDataChannel();
    virtual void sendRemoteData(const QByteArray &bytes) = 0;

    // The channel the key sender uses; nullptr when none (not owned).
    static RemoteDataChannel *shared();
    static void setShared(RemoteDataChannel *channel);
};
