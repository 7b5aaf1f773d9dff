#pragma once

#include <cstdint>

// What a reachability source knows about the path to a target.
namespace ReachabilityFlag {
enum : std::uint32_t {
    Reachable = 1u << 0,
    ConnectionRequired = 1u << 1,
    ConnectionOnTraffic = 1u << 2,
    InterventionRequired = 1u << 3,
    ConnectionOnDemand = 1u << 4,
    IsDirect = 1u << 5,
    IsWWAN = 1u << 6,
};
}
using ReachabilityFlags = std::uint32_t;

// The network check's three-valued status (not the analytics library's coding).
enum ReachabilityStatus : int { NotReachable = 0, ReachableViaWiFi = 1, ReachableViaWWAN = 2 };
