#pragma once

#include <QtGlobal>

// The five operations through which the reachability checker watches a host, so that a
// test can put in its own. Flags use the classic reachability bits below.
using GAIReachabilityRef = void *;
using GAIReachabilityCallback = void (*)(GAIReachabilityRef reference, quint32 flags, void *info);

struct GAIReachabilityApi
{
    GAIReachabilityRef (*createWithName)(const char *host);
    bool (*setCallback)(GAIReachabilityRef reference, GAIReachabilityCallback callback, void *info);
    bool (*scheduleWithRunLoop)(GAIReachabilityRef reference);
    bool (*unscheduleFromRunLoop)(GAIReachabilityRef reference);
    void (*release)(GAIReachabilityRef reference);
};

enum GAIReachabilityFlag : quint32 {
    kGAIReachabilityFlagsReachable = 2,
    kGAIReachabilityFlagsConnectionRequired = 4,
    kGAIReachabilityFlagsConnectionOnTraffic = 8,
    kGAIReachabilityFlagsInterventionRequired = 16,
    kGAIReachabilityFlagsConnectionOnDemand = 32,
    kGAIReachabilityFlagsIsWWAN = 262144,
};

// The system's: the platform's reachability rules (PlatformReachabilitySource) applied to
// a lookup of the host; ZOVA_OFFLINE=1 reports "not reachable". Reports arrive on the main
// thread, the first one soon after scheduling, then on every change of the network state.
const GAIReachabilityApi &GAIDefaultReachabilityApi();
