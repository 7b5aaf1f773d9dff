#include "WebServiceManager.h"

#include "Reachability.h"
#include "WSHttpRequest.h"

WebServiceManager &WebServiceManager::defaultManager()
{
    static WebServiceManager *manager = new WebServiceManager; // never released, as a queue shared by all
    return *manager;
}

WebServiceManager::WebServiceManager()
{
    m_pool.setMaxThreadCount(5);
}

WebServiceManager::~WebServiceManager()
{
    m_pool.clear();
    m_pool.waitForDone();
}

namespace {
// Counts the operation out when it ends, however it ends, and hides the indicator once the
// queue is empty (requests ending together each still saw the others).
class CountedRequest : public QRunnable
{
public:
    CountedRequest(WSHttpRequest *request, WebServiceManager &manager) : m_request(request), m_manager(manager) {}
    void run() override
    {
        m_request->run();
        m_manager.operationEnded();
    }

private:
    WSHttpRequest *m_request;
    WebServiceManager &m_manager;
};
} // namespace

void WebServiceManager::addNetworkRequest(WSHttpRequest *request)
{
    ++m_operations;
    m_indicator = true;
    m_pool.start(new CountedRequest(request, *this));
}

void WebServiceManager::operationEnded()
{
    --m_operations;
    setNetworkActivityIndicatorHidden(0);
}

void WebServiceManager::setNetworkActivityIndicatorHidden(int n)
{
    if (m_operations <= n)
        m_indicator = false;
}

bool hasAvailableNetwork()
{
    const std::unique_ptr<Reachability> r = Reachability::reachabilityForInternetConnection();
    if (!r)
        return false;
    const ReachabilityStatus s = r->currentReachabilityStatus();
    return s == ReachableViaWiFi || s == ReachableViaWWAN;
}
