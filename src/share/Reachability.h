#pragma once

#include "ReachabilityFlagsSource.h"

#include <QHostAddress>
#include <QString>

#include <memory>

extern const QString kNetworkReachabilityChangedNotification; // "kNetworkReachabilityChangedNotification"

// One reachability target (a host name or an address) read through a flags source, turned
// into ReachabilityStatus by the two flag rules.
class Reachability
{
public:
    // nullptr where no target can be made (an empty host name, a null address).
    static std::unique_ptr<Reachability> reachabilityWithHostName(const QString &hostName);
    static std::unique_ptr<Reachability> reachabilityWithAddress(const QHostAddress &address);
    static std::unique_ptr<Reachability> reachabilityForInternetConnection();
    static std::unique_ptr<Reachability> reachabilityForLocalWiFi();

    ~Reachability();

    // Posts kNetworkReachabilityChangedNotification (object: this Reachability *) on each change.
    bool startNotifier();
    void stopNotifier();
    ReachabilityStatus currentReachabilityStatus() const;
    bool connectionRequired() const;
    bool isLocalWiFi() const { return localWiFiRef; }

    static ReachabilityStatus localWiFiStatusForFlags(ReachabilityFlags flags);
    static ReachabilityStatus networkStatusForFlags(ReachabilityFlags flags);

    // The source every new Reachability reads; the desktop's own unless a test set one.
    static std::shared_ptr<ReachabilityFlagsSource> flagsSource();
    static void setFlagsSource(std::shared_ptr<ReachabilityFlagsSource> source);

private:
    Reachability() = default;
    std::optional<ReachabilityFlags> flags() const;

    bool localWiFiRef = false;
    QString m_host;
    QHostAddress m_address;
    std::shared_ptr<ReachabilityFlagsSource> m_source;
    bool m_notifying = false;
};
