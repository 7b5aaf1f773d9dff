#pragma once

#include "GAITracker.h"

#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <memory>

// The process-wide analytics root. Start-up creates the tracker for the app's fixed
// tracking identifier; the first tracker made becomes the default one, through which
// every tracked screen reports. This build keeps screen views in memory only (no hit
// store, nothing sent); the full hit queue replaces GAITrackerImpl without touching callers.
class GAI
{
public:
    static GAI &sharedInstance();

    // Trimmed identifier; none (nullptr) for an empty one or when no app name is known.
    GAITracker *trackerWithTrackingId(const QString &trackingId);
    GAITracker *defaultTracker() const;
    void setDefaultTracker(GAITracker *tracker);

    // Screen views sent through any tracker of this process, oldest first.
    QStringList sentViews() const;

private:
    GAI() = default;
    friend class GAITrackerImpl;
    void recordView(const QString &screen);

    mutable QMutex m_mutex;
    QHash<QString, std::shared_ptr<GAITracker>> m_trackers;
    GAITracker *m_defaultTracker = nullptr;
    QStringList m_sentViews;
};
