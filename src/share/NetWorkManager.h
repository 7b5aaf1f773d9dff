#pragma once

#include "NetWorkManagerDelegate.h"
#include "NotificationCenter.h"
#include "Reachability.h"

#include <QObject>

#include <memory>

// The network check in front of every share sheet. Each check asks afresh (nothing cached);
// host lookups are bounded (HostLookup), so a share press never hangs.
class NetWorkManager : public QObject
{
    Q_OBJECT
public:
    static NetWorkManager *sharedManager();

    // The second probe host reachable (status 1 or 2).
    bool checkNowNetWork();
    // The first probe host's status as it is.
    ReachabilityStatus checkNowNetWorkStatus();
    // The second probe host in the reverse coding: mobile 1, Wi-Fi 2, none 0.
    int checkNetWorkType();

    bool startNetWorkWatch();
    // Ends the watch and lets the shared manager go (deleted later, never under its own call).
    void stopNetWorkWatch();
    void reachabilityChanged(Reachability *reachability);

    bool netWorkIsEnabled() const { return _netWorkIsEnabled; }
    int witchNetWorkerEnabled() const { return _witchNetWorkerEnabled; }
    std::shared_ptr<NetWorkManagerDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::shared_ptr<NetWorkManagerDelegate> delegate) { m_delegate = std::move(delegate); }

private:
    NetWorkManager() = default;
    static ReachabilityStatus statusOfHost(const QString &host);

    std::unique_ptr<Reachability> rech;
    bool _netWorkIsEnabled = false;
    int _witchNetWorkerEnabled = 0;
    std::shared_ptr<NetWorkManagerDelegate> m_delegate;
    ObserverToken m_observer;
};
