#include "GAI.h"

#include "GAITrackerImpl.h"
#include "Logging.h"

#include <QCoreApplication>

GAI &GAI::sharedInstance()
{
    static GAI root;
    return root;
}

GAITracker *GAI::trackerWithTrackingId(const QString &trackingId)
{
    const QString id = trackingId.trimmed();
    if (id.isEmpty()) {
        qCWarning(lcAnalytics) << "ERROR: Null or empty application tracking id supplied. Cannot create tracker.";
        return nullptr;
    }
    QMutexLocker lock(&m_mutex);
    if (auto it = m_trackers.constFind(id); it != m_trackers.constEnd())
        return it->get();
    QString appName = QCoreApplication::applicationName();
    if (appName.isEmpty())
        appName = QStringLiteral("ZOVA Meter");
    auto tracker = std::make_shared<GAITrackerImpl>(id, appName, QCoreApplication::applicationVersion());
    m_trackers.insert(id, tracker);
    if (!m_defaultTracker)
        m_defaultTracker = tracker.get();
    return tracker.get();
}

GAITracker *GAI::defaultTracker() const
{
    QMutexLocker lock(&m_mutex);
    return m_defaultTracker;
}

void GAI::setDefaultTracker(GAITracker *tracker)
{
    QMutexLocker lock(&m_mutex);
    m_defaultTracker = tracker;
}

QStringList GAI::sentViews() const
{
    QMutexLocker lock(&m_mutex);
    return m_sentViews;
}

void GAI::recordView(const QString &screen)
{
    QMutexLocker lock(&m_mutex);
    m_sentViews << screen;
}
