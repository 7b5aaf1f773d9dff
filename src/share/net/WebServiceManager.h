#pragma once

#include <QThreadPool>

#include <atomic>

class WSHttpRequest;

// The process-wide queue of WSHttpRequest operations: at most 5 run at once. The network
// activity indicator of a phone has no desktop counterpart; its state is only kept.
class WebServiceManager
{
public:
    static WebServiceManager &defaultManager();
    WebServiceManager();
    ~WebServiceManager();

    // Queues the request (not owned: the caller keeps it until it has finished).
    void addNetworkRequest(WSHttpRequest *request);
    // Hides the indicator when the queue holds at most n operations.
    void setNetworkActivityIndicatorHidden(int n);
    bool networkActivityIndicatorVisible() const { return m_indicator; }
    QThreadPool *operationQueue() { return &m_pool; }

    void operationEnded(); // called by the queue's worker as each operation ends

private:
    QThreadPool m_pool;
    std::atomic<int> m_operations{0};
    std::atomic<bool> m_indicator{false};
};

// True when the internet connection is reachable (status 1 or 2).
bool hasAvailableNetwork();
