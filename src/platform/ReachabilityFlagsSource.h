#pragma once

#include "ReachabilityFlags.h"

#include <QHostAddress>
#include <QString>

#include <functional>
#include <optional>

// Where Reachability reads its flags. nullopt means the flags cannot be read (counted as
// not reachable). Each call asks afresh.
class ReachabilityFlagsSource
{
public:
    virtual ~ReachabilityFlagsSource() = default;
    virtual std::optional<ReachabilityFlags> flagsForHost(const QString &host) = 0;
    virtual std::optional<ReachabilityFlags> flagsForAddress(const QHostAddress &address) = 0;
    // Calls `changed` (on the main thread) whenever the system's network state changes;
    // false when no change notice is available.
    virtual bool startWatching(std::function<void()> changed) = 0;
    virtual void stopWatching() = 0;
};
