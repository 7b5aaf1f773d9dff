#include "GAITrackerImpl.h"

#include "GAI.h"
#include "Logging.h"

GAITrackerImpl::GAITrackerImpl(const QString &trackingId, const QString &appName, const QString &appVersion)
    : m_trackingId(trackingId), m_appName(appName), m_appVersion(appVersion)
{
}

bool GAITrackerImpl::sendView(const QString &screen)
{
    if (screen.isEmpty())
        return false;
    qCDebug(lcAnalytics) << "screen view" << screen << "for" << m_trackingId;
    GAI::sharedInstance().recordView(screen);
    return true;
}
