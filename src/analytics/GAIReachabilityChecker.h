#pragma once

#include "GAIReachabilityApi.h"

#include <QString>

#include <memory>

class GAIReachabilityChecker;

class GAIReachabilityDelegate
{
public:
    virtual ~GAIReachabilityDelegate() = default;
    // May stop and destroy the checker.
    virtual void reachabilityStatusChanged(GAIReachabilityChecker *checker, int status) = 0;
};

// Watches one host and tells its delegate of every change of status. The first report
// after a start always goes through. Main thread only.
class GAIReachabilityChecker
{
public:
    enum Status { Undetermined = 0, NotReachable = 1, Reachable = 2, ReachableViaCellular = 3 };

    // None (and an ERROR line) for an empty host.
    static std::unique_ptr<GAIReachabilityChecker> create(GAIReachabilityDelegate *delegate, const QString &host);
    ~GAIReachabilityChecker();

    bool start();
    void stop();
    static int statusForFlags(quint32 flags);
    void reachabilityFlagsChanged(quint32 flags);

    int reachabilityStatus() const { return m_status; }
    QString host() const { return m_host; }
    bool isActive() const { return m_reachability != nullptr; }
    GAIReachabilityDelegate *delegate() const { return m_delegate; }
    void setDelegate(GAIReachabilityDelegate *delegate) { m_delegate = delegate; }
    const GAIReachabilityApi *reachabilityApi() const { return m_api; }
    void setReachabilityApi(const GAIReachabilityApi *api);

    // The record new checkers start with (tests put in a fake); nullptr: the system's.
    static void setDefaultApi(const GAIReachabilityApi *api);

private:
    GAIReachabilityChecker(GAIReachabilityDelegate *delegate, const QString &host);
    const GAIReachabilityApi *m_api;
    GAIReachabilityRef m_reachability = nullptr;
    int m_status = Undetermined;
    QString m_host;
    GAIReachabilityDelegate *m_delegate = nullptr;
};
