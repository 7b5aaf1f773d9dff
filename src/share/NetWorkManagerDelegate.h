#pragma once

// Told of network changes while NetWorkManager watches. Nothing in the app adopts it.
class NetWorkManagerDelegate
{
public:
    virtual ~NetWorkManagerDelegate() = default;
    virtual void netWorkStatusWillChange(int status) { (void)status; }
    virtual void netWorkStatusWillEnabledViaWWAN() {}
    virtual void netWorkStatusWillEnabledViaWifi() {}
    virtual void netWorkStatusWillDisconnection() {}
};
