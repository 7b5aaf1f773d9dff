/*
 * Holds the process-wide analytics state: one dispatcher, the trackers by id, the default tracker
 * and a record of viewed screens. The dispatcher is made in the constructor, and calls that need
 * it try again if it is absent, after a failure or after reset(). Trackers are built on that
 * shared dispatcher. m_mutex guards the state, so other threads wait while a dispatcher is being
 * made or used through withDispatcher().
 */
#include "GAI.h"

#include "AppPaths.h"
#include "Bundle.h"
#include "GAIConstants.h"
#include "GAIDispatcher.h"
#include "GAILog.h"
#include "GAIStringUtil.h"
#include "GAITrackerImpl.h"
#include "GAIUncaughtExceptionHandler.h"
#include "ServiceEndpoints.h"
#include "UserDefaults.h"

#include <QCoreApplication>

QString kGAIHitFormatHttpsUrl()
{
    return ServiceEndpoints().analytics().toString();
}

QString kGAIHitFormatHttpUrl()
{
    return ServiceEndpoints().analytics().toString();
}

GAI &GAI::sharedInstance()
{
    // Built on the first call, which therefore also reads the settings and may open the store.
    static GAI root;
    return root;
}

QString GAI::dataStorePath()
{
    const QString library = AppPaths::library();
    // Without a Library folder the path stays empty; appending the name alone would point at the
    // root of the file system.
    return library.isEmpty() ? QString() : library + QStringLiteral("/googleanalytics-v2.sql");
}

GAI::GAI()
{
    GAIError error;
    // A failure is only logged: m_dispatcher stays null and the next call that needs it tries
    // again.
    if (!createDispatcher(&error))
        GAI_ERROR(QStringLiteral("Dispatcher initialization failed: %1").arg(error.toString()));
    if (UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("analytics_track_exceptions")))
        setTrackUncaughtExceptions(true);
}

// Does nothing once a dispatcher exists. Apart from the constructor, callers hold m_mutex while
// calling it, as it writes m_dispatcher without locking.
bool GAI::createDispatcher(GAIError *error)
{
    if (m_dispatcher)
        return true;
    // The choice is kept in the store as well; the settings file, when it says, decides.
    const std::optional<bool> optOut = UserDefaults::standardUserDefaults().boolean(QStringLiteral("analytics_opt_out"));
    const QString path = dataStorePath();
    // Analytics that is off (no address to send to, or the user said no) opens nothing.
    if (ServiceEndpoints().analytics().isEmpty() || optOut.value_or(false)) {
        m_dispatcher = GAIDispatcher::dispatcherWithoutStore(path, optOut.value_or(false), DefaultDispatchInterval);
        return true;
    }
    GAIError storeError;
    m_dispatcher = GAIDispatcher::dispatcherWithDatastorePath(path, DefaultDispatchInterval, &storeError);
    // Only errors of the store itself fall through to the dispatcher without a store; others go
    // back to the caller, and m_dispatcher stays null for a later try.
    if (!m_dispatcher && storeError.domain != GAIDataStore::ErrorDomain) {
        if (error)
            *error = storeError;
        return false;
    }
    if (!m_dispatcher) {
        // A queue that cannot be kept (a read-only Library…) is told once; the screens are
        // tracked all the same and their hits dropped.
        GAIDispatcher::tellNoQueue(path, storeError);
        // The opt-out passed is false because a true one has already returned above.
        m_dispatcher = GAIDispatcher::dispatcherWithoutStore(QString(), false, DefaultDispatchInterval);
        return true;
    }
    // Only an explicit false gets here, and it overrides the choice kept in the store. With no
    // setting the store's choice stands.
    if (optOut)
        m_dispatcher->setOptOut(*optOut);
    return true;
}

// Runs call with m_mutex held, making the dispatcher first if needed. When that fails, call is
// skipped and the failure text, whose %1 takes the error, is logged; getters then return the
// default they started with.
template<typename Call>
void GAI::withDispatcher(const char *function, int line, const QString &failure, Call call)
{
    std::lock_guard lock(m_mutex);
    GAIError error;
    if (!createDispatcher(&error)) {
        GAILog::error(function, __FILE__, line, failure.arg(error.toString()));
        return;
    }
    call(*m_dispatcher);
}

GAITracker *GAI::trackerWithTrackingId(const QString &trackingId)
{
    // The trimmed id is the key, so " T1 " and "T1" give the same tracker.
    const QString id = GAIStringUtil::trim(trackingId);
    if (id.isEmpty()) {
        GAI_ERROR(QStringLiteral("Null or empty application tracking id supplied. Cannot create tracker."));
        return nullptr;
    }
    std::lock_guard lock(m_mutex);
    GAIError error;
    if (!createDispatcher(&error)) {
        GAI_ERROR(QStringLiteral("Cannot create tracker: dispatcher initialization failed: %1").arg(error.toString()));
        return nullptr;
    }
    if (auto it = m_trackers.constFind(id); it != m_trackers.constEnd())
        return it->get();
    QString appName = Bundle::objectForInfoDictionaryKey(QStringLiteral("CFBundleName")).toString();
    if (appName.isEmpty())
        appName = Bundle::objectForInfoDictionaryKey(QStringLiteral("CFBundleIdentifier")).toString();
    if (appName.isEmpty())
        appName = QCoreApplication::applicationName();
    if (appName.isEmpty()) {
        GAI_ERROR(QStringLiteral("Cannot create tracker: could not load application name or identifier."));
        return nullptr;
    }
    // Unlike the name, the version may stay empty: that does not stop the tracker from being made.
    QString appVersion = Bundle::objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString")).toString();
    if (appVersion.isEmpty())
        appVersion = QCoreApplication::applicationVersion();
    std::shared_ptr<GAITracker> tracker = GAITrackerImpl::trackerWithDispatcher(m_dispatcher, id, appName, appVersion);
    if (!tracker)
        return nullptr;
    // The map shares ownership, while callers get a plain pointer that they must not use after
    // removeTracker() or reset() has let the tracker go.
    m_trackers.insert(id, tracker);
    // Also applies after the default was removed: the next tracker created takes its place, while
    // existing ones are not promoted.
    if (!m_defaultTracker)
        m_defaultTracker = tracker.get();
    return tracker.get();
}

GAITracker *GAI::defaultTracker() const
{
    std::lock_guard lock(m_mutex);
    return m_defaultTracker;
}

void GAI::setDefaultTracker(GAITracker *tracker)
{
    std::lock_guard lock(m_mutex);
    // Stored without taking ownership or looking it up in m_trackers. Null leaves the place to the
    // next tracker created.
    m_defaultTracker = tracker;
}

void GAI::removeTracker(GAITracker *tracker)
{
    std::lock_guard lock(m_mutex);
    if (!tracker)
        return;
    // The tracker may be closing itself: keep it alive until this call is over.
    std::shared_ptr<GAITracker> keep;
    // Id and pointer must both match, so removing a tracker that is no longer registered cannot
    // drop another one that now holds the same id.
    if (auto it = m_trackers.find(tracker->trackingId()); it != m_trackers.end() && it->get() == tracker) {
        keep = *it;
        m_trackers.erase(it);
    }
    if (m_defaultTracker == tracker)
        m_defaultTracker = nullptr;
    // The queued call holds a reference until the application's event loop runs it, so the tracker
    // outlives the method that asked for its removal.
    if (keep)
        QMetaObject::invokeMethod(QCoreApplication::instance(), [keep] {}, Qt::QueuedConnection);
}

bool GAI::optOut()
{
    bool result = false;
    withDispatcher(Q_FUNC_INFO, __LINE__, QStringLiteral("Cannot get optOpt - dispatcher initialization failed: %1"),
                   [&](GAIDispatcher &d) { result = d.optOut(); });
    return result;
}

void GAI::setOptOut(bool optOut)
{
    withDispatcher(Q_FUNC_INFO, __LINE__, QStringLiteral("Cannot set optOpt - dispatcher initialization failed: %1"),
                   [&](GAIDispatcher &d) { d.setOptOut(optOut); });
}

QString GAI::clientId()
{
    QString result;
    withDispatcher(Q_FUNC_INFO, __LINE__, QStringLiteral("Cannot get clientId - dispatcher initialization failed: %1"),
                   [&](GAIDispatcher &d) { result = d.clientId(); });
    return result;
}

double GAI::dispatchInterval()
{
    double result = 0.0;
    withDispatcher(Q_FUNC_INFO, __LINE__, QStringLiteral("Cannot get dispatchInterval - dispatcher initialization failed: %1"),
                   [&](GAIDispatcher &d) { result = d.dispatchInterval(); });
    return result;
}

void GAI::setDispatchInterval(double seconds)
{
    withDispatcher(Q_FUNC_INFO, __LINE__, QStringLiteral("Cannot set dispatchInterval - dispatcher initialization failed: %1"),
                   [&](GAIDispatcher &d) { d.setDispatchInterval(seconds); });
}

void GAI::dispatch()
{
    withDispatcher(Q_FUNC_INFO, __LINE__, QStringLiteral("Cannot dispatch - dispatcher initialization failed: %1"),
                   [&](GAIDispatcher &d) { d.dispatch(); });
}

void GAI::updateAdMobParameters()
{
    withDispatcher(Q_FUNC_INFO, __LINE__, QStringLiteral("Cannot update AdMob parameters - dispatcher initialization failed: %1"),
                   [](GAIDispatcher &) {});
}

QVariantMap GAI::adMobParameters() const
{
    std::lock_guard lock(m_mutex);
    return m_adMobInfo;
}

bool GAI::trackUncaughtExceptions() const
{
    std::lock_guard lock(m_mutex);
    return m_trackUncaughtExceptions;
}

void GAI::setTrackUncaughtExceptions(bool track)
{
    std::lock_guard lock(m_mutex);
    // Handler and flag change under one lock, so trackUncaughtExceptions() cannot see one without
    // the other.
    if (track)
        GAIInstallUncaughtExceptionHandler();
    else
        GAIUninstallUncaughtExceptionHandler();
    m_trackUncaughtExceptions = track;
}

bool GAI::debug() const
{
    return GAILogDebug;
}

void GAI::setDebug(bool debug)
{
    GAILogDebug = debug;
}

std::shared_ptr<GAIDispatcher> GAI::dispatcher() const
{
    std::lock_guard lock(m_mutex);
    // The caller gets a share of its own, which stays valid across reset(). Null when none has
    // been made since.
    return m_dispatcher;
}

void GAI::reset()
{
    std::lock_guard lock(m_mutex);
    // Trackers go before the dispatcher they were built on. The recorded views and their count are
    // kept, and the next call that needs a dispatcher makes a new one.
    m_trackers.clear();
    m_defaultTracker = nullptr;
    if (m_dispatcher)
        m_dispatcher->waitAndRelease();
    m_dispatcher.reset();
    m_adMobInfo.clear();
}

QStringList GAI::sentViews() const
{
    std::lock_guard lock(m_mutex);
    return m_sentViews;
}

quint64 GAI::sentViewCount() const
{
    std::lock_guard lock(m_mutex);
    return m_sentViewCount;
}

void GAI::recordView(const QString &screen)
{
    std::lock_guard lock(m_mutex);
    // The count keeps growing while the list holds only the newest MaxRecordedViews names, so the
    // two differ once the list is full.
    ++m_sentViewCount;
    m_sentViews << screen;
    if (m_sentViews.size() > MaxRecordedViews)
        m_sentViews.removeFirst();
}
