/*
 * Answers one-off questions about whether a probe host can be reached, and runs an optional watch
 * on the first probe host. The one-off checks go through statusOfHost, which builds a throwaway
 * Reachability for each question. The watch keeps its own Reachability, hears its changes through
 * NotificationCenter and passes them to the delegate from reachabilityChanged.
 */
#include "NetWorkManager.h"

#include "ServiceEndpoints.h"

#include <QPointer>

namespace {
// A QPointer turns null by itself when the manager is deleted, so sharedManager then makes a new
// one instead of returning a dangling pointer.
QPointer<NetWorkManager> &shared()
{
    static QPointer<NetWorkManager> manager;
    return manager;
}
} // namespace

NetWorkManager *NetWorkManager::sharedManager()
{
    if (!shared())
        shared() = new NetWorkManager;
    return shared();
}

ReachabilityStatus NetWorkManager::statusOfHost(const QString &host)
{
    const auto reachability = Reachability::reachabilityWithHostName(host);
    return reachability ? reachability->currentReachabilityStatus() : NotReachable;
}

bool NetWorkManager::checkNowNetWork()
{
    const ReachabilityStatus status = statusOfHost(ServiceEndpoints().probeHost2());
    return status == ReachableViaWiFi || status == ReachableViaWWAN;
}

ReachabilityStatus NetWorkManager::checkNowNetWorkStatus()
{
    return statusOfHost(ServiceEndpoints().probeHost1());
}

int NetWorkManager::checkNetWorkType()
{
    switch (statusOfHost(ServiceEndpoints().probeHost2())) {
    case ReachableViaWWAN:
        return 1;
    case ReachableViaWiFi:
        return 2;
    default:
        return 0;
    }
}

bool NetWorkManager::startNetWorkWatch()
{
    // The observer is in place before startNotifier, so a change posted right after the start is
    // heard. any_cast yields null unless the object is exactly a Reachability *.
    m_observer = ObserverToken(NotificationCenter::defaultCenter().addObserver(
        kNetworkReachabilityChangedNotification, [this](const std::any &object) {
            if (auto *const *r = std::any_cast<Reachability *>(&object))
                reachabilityChanged(*r);
        }));
    rech = Reachability::reachabilityWithHostName(ServiceEndpoints().probeHost1());
    return rech && rech->startNotifier();
}

void NetWorkManager::stopNetWorkWatch()
{
    if (rech)
        rech->stopNotifier();
    m_observer.reset();
    // deleteLater leaves the object alive until the event loop runs again; without this reset
    // sharedManager would go on handing out a manager due for deletion.
    if (shared() == this)
        shared() = nullptr;
    deleteLater();
}

void NetWorkManager::reachabilityChanged(Reachability *reachability)
{
    if (!reachability)
        return;
    // The delegate hears netWorkStatusWillChange before the fields change: on Wi-Fi loss
    // netWorkIsEnabled() is still true there and false by netWorkStatusWillDisconnection.
    const ReachabilityStatus status = reachability->currentReachabilityStatus();
    if (m_delegate)
        m_delegate->netWorkStatusWillChange(status);
    switch (status) {
    case ReachableViaWWAN:
        _netWorkIsEnabled = true;
        // Mobile is 2 and Wi-Fi 1 here, the opposite of the numbers checkNetWorkType returns.
        _witchNetWorkerEnabled = 2;
        if (m_delegate)
            m_delegate->netWorkStatusWillEnabledViaWWAN();
        break;
    case ReachableViaWiFi:
        _netWorkIsEnabled = true;
        _witchNetWorkerEnabled = 1;
        if (m_delegate)
            m_delegate->netWorkStatusWillEnabledViaWifi();
        break;
    case NotReachable:
        _netWorkIsEnabled = false;
        _witchNetWorkerEnabled = 0;
        if (m_delegate)
            m_delegate->netWorkStatusWillDisconnection();
        break;
    }
}
