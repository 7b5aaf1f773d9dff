#pragma once

#include "GAIReachabilityApi.h"
#include "PlatformReachabilitySource.h"

#include <QObject>
#include <QString>

// The reference behind GAIDefaultReachabilityApi: one watched host.
class GAIHostReachability : public QObject
{
    Q_OBJECT
public:
    explicit GAIHostReachability(const QString &host);
    ~GAIHostReachability() override;
    void setCallback(GAIReachabilityCallback callback, void *info);
    bool schedule();
    void unschedule();
    // Flags for the network state alone (no lookup): offline, online, cellular.
    static quint32 networkFlags();

private:
    void evaluate();
    void report(quint32 flags);

    QString m_host;
    GAIReachabilityCallback m_callback = nullptr;
    void *m_info = nullptr;
    PlatformReachabilitySource m_source; // the change notices
    bool m_scheduled = false;
    int m_lookupId = -1;
};
