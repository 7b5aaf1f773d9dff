#pragma once

#include "GAIError.h"
#include "GAITracker.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <mutex>

class GAIDispatcher;

// The process-wide analytics root. It owns the one dispatcher (the persistent hit queue,
// "googleanalytics-v2.sql" in the Library folder, sending every 120 s), makes the trackers
// and keeps them by tracking id; the first one made becomes the default tracker, through
// which every tracked screen reports. Making the dispatcher applies the settings file's
// "analytics_opt_out"; the first use applies "analytics_track_exceptions" (uncaught-exception
// reports, off by default). Hits go to "analytics_url" (ServiceEndpoints). Analytics that is
// off (no address, or opted out) opens nothing: screens are tracked, their hits dropped, and
// an opted-out queue is deleted. A queue that cannot be kept is told in one line and analytics
// is off for the run. Nothing here throws; failures are log lines and empty results.
class GAI
{
public:
    static GAI &sharedInstance();
    static QString dataStorePath();
    static constexpr double DefaultDispatchInterval = 120.0;

    // Trimmed identifier; none for an empty one, without a dispatcher or an app name.
    GAITracker *trackerWithTrackingId(const QString &trackingId);
    GAITracker *defaultTracker() const;
    void setDefaultTracker(GAITracker *tracker);
    void removeTracker(GAITracker *tracker);

    bool optOut();
    void setOptOut(bool optOut);
    QString clientId();
    double dispatchInterval();
    void setDispatchInterval(double seconds);
    void dispatch();
    bool trackUncaughtExceptions() const;
    void setTrackUncaughtExceptions(bool track);
    bool debug() const;
    void setDebug(bool debug);
    void updateAdMobParameters();
    QVariantMap adMobParameters() const;

    // The screen names of the last MaxRecordedViews screen views trackers of this process
    // handed on (oldest first): what a developer or a screen test can check without a collector.
    QStringList sentViews() const;
    static constexpr int MaxRecordedViews = 100;
    // How many screen views were handed on in all: sentViews() keeps only the last ones, so
    // what came after a point is told by this count, not by the list's length.
    quint64 sentViewCount() const;

    std::shared_ptr<GAIDispatcher> dispatcher() const;
    // Forgets the trackers and the dispatcher (which stops its timer and send); the next
    // call that needs a dispatcher makes a new one.
    void reset();

private:
    GAI();
    friend class GAITrackerImpl;
    void recordView(const QString &screen);
    bool createDispatcher(GAIError *error);
    // Runs `call` with the dispatcher, making it first if needed; logs `failure` otherwise.
    template<typename Call>
    void withDispatcher(const char *function, int line, const QString &failure, Call call);

    mutable std::recursive_mutex m_mutex;
    std::shared_ptr<GAIDispatcher> m_dispatcher;
    QHash<QString, std::shared_ptr<GAITracker>> m_trackers;
    GAITracker *m_defaultTracker = nullptr;
    QVariantMap m_adMobInfo;
    bool m_trackUncaughtExceptions = false;
    QStringList m_sentViews;
    quint64 m_sentViewCount = 0;
};
