/*
 * Stores hits on the main thread and sends them one by one. queueDispatch() posts to
 * persistAndDispatch(), which saves the hit and reaches initiateDispatch() directly or through the
 * timer; dispatchComplete() then resends the hit, waits for the network, or deletes it and moves
 * on to the next. While m_pendingDispatch, m_reachability or m_backoffTimer is set,
 * initiateDispatch() returns at once, so whoever ends a wait must clear them before asking for a
 * send. m_mutex is recursive because these methods call one another while holding it.
 */
#include "GAIDispatcher.h"

#include "GAIConstants.h"
#include "GAIEnvironment.h"
#include "GAIHitFormat.h"
#include "GAILog.h"
#include "GAIURLConnection.h"
#include "Logging.h"

#include <QCoreApplication>
#include <QThread>
#include <QUrl>

#include <cmath>

namespace {

bool onMainThread()
{
    // Also false when no application object exists yet, so a dispatcher cannot be made before it.
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

QString formatSeconds(double seconds)
{
    return QString::number(seconds, 'f', 1);
}

} // namespace

std::shared_ptr<GAIDispatcher> GAIDispatcher::dispatcherWithDatastorePath(const QString &path, double dispatchInterval, GAIError *error)
{
    if (!onMainThread()) {
        if (error)
            *error = GAIError::errorWithCode(MainThreadErrorCode, QStringLiteral("Dispatcher must be initialized on main thread."));
        return nullptr;
    }
    GAIError storeError;
    std::unique_ptr<GAIDataStore> store = GAIDataStore::dataStoreWithPath(path, &storeError);
    // storeError is shared by both steps, so the single check below reports whichever failed,
    // opening or reading the identity.
    const std::optional<Identity> identity = store ? identityIn(*store, QString(), &storeError) : std::nullopt;
    if (!identity) {
        if (error)
            *error = storeError;
        return nullptr;
    }
    const int numHits = store->hitCount(nullptr);
    // The count tells the constructor whether hits from an earlier run are waiting; with 0 it
    // starts neither a send nor a timer.
    return std::make_shared<GAIDispatcher>(std::move(store), identity->clientId, identity->optOut, numHits, dispatchInterval);
}

std::shared_ptr<GAIDispatcher> GAIDispatcher::dispatcherWithoutStore(const QString &path, bool optOut, double dispatchInterval)
{
    // The id made here becomes m_clientId, which storeForHit() later offers to a store that has
    // none of its own.
    auto dispatcher = std::make_shared<GAIDispatcher>(nullptr, GAIEnvironment::current().uuid(), optOut, 0, dispatchInterval);
    dispatcher->m_storePath = path;
    // An opted-out user's queue is deleted, never opened.
    if (optOut && !path.isEmpty())
        GAIDataStore::removeStoreFiles(path);
    return dispatcher;
}

// Reads both rows and fills in what is missing. The save runs only if something changed, and a
// failed save returns none, so a caller does not go on with an id that could not be written.
// `error` may be null.
std::optional<GAIDispatcher::Identity> GAIDispatcher::identityIn(GAIDataStore &store, const QString &clientIdIfNone,
                                                                 GAIError *error)
{
    // Failures are handed to the caller, who tells them once.
    std::shared_ptr<GAIProperty> clientId = store.propertyForName(QStringLiteral("ClientId"), true, error);
    if (!clientId) {
        GAI_DEBUG(QStringLiteral("Failed to fetch or create client id property: %1").arg(error ? error->toString() : QString()));
        return std::nullopt;
    }
    if (!clientId->string() || clientId->string()->isEmpty())
        clientId->setString(clientIdIfNone.isEmpty() ? GAIEnvironment::current().uuid() : clientIdIfNone);
    std::shared_ptr<GAIProperty> optOut = store.propertyForName(QStringLiteral("OptOut"), true, error);
    if (!optOut) {
        GAI_DEBUG(QStringLiteral("Failed to fetch or create opt-out property: %1").arg(error ? error->toString() : QString()));
        return std::nullopt;
    }
    // A row without a number counts as not opted out.
    if (!optOut->number())
        optOut->setNumber(0);
    if (store.hasChanges() && !store.save(error)) {
        GAI_DEBUG(QStringLiteral("Failed to save properties: %1").arg(error ? error->toString() : QString()));
        return std::nullopt;
    }
    // Both values can be dereferenced: the checks above set whichever was missing.
    return Identity{*clientId->string(), *optOut->number() != 0};
}

void GAIDispatcher::tellNoQueue(const QString &path, const GAIError &error)
{
    qCWarning(lcAnalytics).noquote() << QStringLiteral("usage analytics are off for this run: their queue cannot be kept in %1 (%2)")
                                            .arg(path, error.description.isEmpty() ? error.toString() : error.description);
}

GAIDataStore *GAIDispatcher::storeForHit()
{
    // With no store and an empty path this returns null, which is also how calls after a failed
    // opening end.
    if (m_dataStore || m_storePath.isEmpty())
        return m_dataStore.get();
    // Analytics was off when this dispatcher was made and is on now: the queue opens here.
    GAIError error;
    std::unique_ptr<GAIDataStore> store = GAIDataStore::dataStoreWithPath(m_storePath, &error);
    // The identity itself is not used here. The call matters because it creates the rows:
    // saveUpdatedOptOut() looks up "OptOut" without creating it.
    if (!store || !identityIn(*store, m_clientId, &error)) {
        tellNoQueue(m_storePath, error);
        m_storePath.clear(); // told once; hits are dropped from here on
        return nullptr;
    }
    // Handed over only once the rows are in place; on failure the local pointer closes the store
    // again.
    m_dataStore = std::move(store);
    return m_dataStore.get();
}

GAIDispatcher::GAIDispatcher(std::unique_ptr<GAIDataStore> store, const QString &clientId, bool optOut, int numHits, double dispatchInterval)
    : m_clientId(clientId), m_optOut(optOut), m_dispatchInterval(dispatchInterval), m_dataStore(std::move(store))
{
    GAIEnvironment &env = GAIEnvironment::current();
    const quint64 high = env.random32();
    // Two 32-bit draws make one 64-bit start value: high 1 and low 2 give 0x100000002. The cast to
    // quint64 above keeps the shift from losing the high half.
    m_cacheBuster = (high << 32) | env.random32();
    // Hits left from an earlier run go out at start: interval 0 asks for one send, a positive one
    // also starts the timer, a negative one does neither. dispatch() only posts, so the send
    // begins after construction, from the event loop.
    if (numHits > 0 && !m_optOut && m_dispatchInterval >= 0) {
        dispatch();
        if (m_dispatchInterval > 0)
            createTimer();
    }
}

// The timers, the checker and the connection call back into this object, so they are stopped
// before its members go away.
GAIDispatcher::~GAIDispatcher()
{
    cancelTimer();
    cancelDispatch();
    m_backoffTimer.reset();
    m_reachability.reset();
}

// Cancels the send in flight rather than waiting for its answer.
void GAIDispatcher::waitAndRelease()
{
    cancelTimer();
    cancelDispatch();
}

void GAIDispatcher::queueDispatch(const GAIParameters &hit, const QString &url)
{
    // Taken on the caller's thread, so the hit carries the time it was queued and not the time the
    // main thread got to it.
    const double timestamp = GAIEnvironment::current().now();
    {
        // An early way out only. persistAndDispatch() tests the flag again, since the user may opt
        // out while the call is still queued.
        std::lock_guard lock(m_mutex);
        if (m_optOut)
            return;
    }
    QMetaObject::invokeMethod(
        this, [this, hit, url, timestamp] { persistAndDispatch(hit, url, timestamp); }, Qt::QueuedConnection);
}

void GAIDispatcher::dispatch()
{
    // Queued even when called on the main thread, so a send does not start inside the caller. Qt
    // discards the call if this object is destroyed first.
    QMetaObject::invokeMethod(this, [this] { initiateDispatch(nullptr, 0); }, Qt::QueuedConnection);
}

bool GAIDispatcher::optOut() const
{
    std::lock_guard lock(m_mutex);
    return m_optOut;
}

void GAIDispatcher::setOptOut(bool optOut)
{
    std::lock_guard lock(m_mutex);
    if (optOut == m_optOut)
        return;
    // The flag changes at once, so new hits are refused from here on; the store is updated later
    // on the main thread, whose context holds the rows.
    m_optOut = optOut;
    QMetaObject::invokeMethod(this, [this] { saveUpdatedOptOut(); }, Qt::QueuedConnection);
}

double GAIDispatcher::dispatchInterval() const
{
    std::lock_guard lock(m_mutex);
    return m_dispatchInterval;
}

void GAIDispatcher::setDispatchInterval(double seconds)
{
    std::lock_guard lock(m_mutex);
    if (seconds == m_dispatchInterval)
        return;
    m_dispatchInterval = seconds;
    cancelTimer();
    // With nothing stored no timer is needed: persistAndDispatch() creates one with the next hit.
    // A negative interval leaves the timer cancelled.
    if (m_dataStore && m_dataStore->hitCount(nullptr) >= 1) {
        if (seconds > 0)
            createTimer();
        else if (seconds == 0)
            dispatch();
    }
}

// `message` needs a %1, which receives the error text. Without a store or without changes this
// does nothing.
void GAIDispatcher::saveOrLog(const QString &message)
{
    GAIError error;
    if (m_dataStore && m_dataStore->hasChanges() && !m_dataStore->save(&error))
        GAI_ERROR(message.arg(error.toString()));
}

// Runs on the main thread. The hit is taken by value because the cache buster is added to it
// before it is turned into JSON.
void GAIDispatcher::persistAndDispatch(GAIParameters hit, const QString &url, double timestamp)
{
    std::lock_guard lock(m_mutex);
    if (m_optOut)
        return;
    if (url.isEmpty()) {
        // No collect address is configured: analytics is off, nothing is kept.
        if (!m_toldNoAddress)
            qCDebug(lcAnalyticsTrace) << "no analytics address configured (analytics_url): hits are dropped";
        m_toldNoAddress = true;
        return;
    }
    // The value is used first and raised afterwards, so hits that follow each other carry n, n + 1
    // and so on.
    hit.set(GAIHitFormat::urlParameterForKey(kGAIHitFormatCacheBuster), QString::number(m_cacheBuster));
    ++m_cacheBuster;
    const QByteArray data = hit.toJson();
    // Written as !(timestamp > 0) so that NaN is refused along with zero and negative times.
    if (hit.isEmpty() || data.isEmpty() || !(timestamp > 0)) {
        // A hit the store would refuse is never inserted, so it cannot block later saves.
        GAI_ERROR(QStringLiteral("Failed to create hit: %1").arg(QStringLiteral("missing parameters or timestamp")));
        return;
    }
    // Must come before makeRoomForHit(), which uses m_dataStore without testing it.
    if (!storeForHit())
        return; // no queue in this run: told once when it could not be opened
    // Room is made before the insertion, so the new hit cannot be among those dropped.
    makeRoomForHit();
    GAIError error;
    std::shared_ptr<GAIHit> stored = m_dataStore->addHit(&error);
    if (!stored) {
        GAI_ERROR(QStringLiteral("Failed to create hit: %1").arg(error.toString()));
        return;
    }
    // The new hit starts without its values; all three are set before save(), which refuses
    // objects lacking a required one.
    stored->setTimestamp(timestamp);
    stored->setParametersData(data);
    stored->setDispatchUrl(url);
    if (!m_dataStore->save(&error))
        GAI_ERROR(QStringLiteral("Failed to save newly created hit: %1").arg(error.toString()));
    // Nothing to schedule: dispatchComplete() goes on to the next stored hit, and the end of a
    // wait asks for a send itself.
    if (m_pendingDispatch || isWaitingForConnectivity())
        return;
    // A negative interval matches neither branch; the hit stays stored until dispatch() is called.
    if (m_dispatchInterval == 0)
        initiateDispatch(nullptr, 0);
    else if (m_dispatchInterval > 0 && !m_dispatchTimer)
        createTimer();
}

// Hits 30 days old go first, then the oldest while the store is full.
void GAIDispatcher::makeRoomForHit()
{
    // With now at 3000000 the cutoff is 408000: a hit stamped 408000 or earlier is dropped, one
    // stamped later is kept.
    const double cutoff = GAIEnvironment::current().now() - StaleSeconds;
    int dropped = 0;
    for (;;) {
        const auto oldest = m_dataStore->fetchHitsWithLimit(1, nullptr);
        // Hits come oldest first, so the first fresh one ends the loop. A hit without a timestamp
        // counts as 0 and is dropped as stale. The loop relies on a deleted hit no longer being
        // fetched, even before the save.
        if (!oldest || oldest->isEmpty() || oldest->first()->timestamp().value_or(0) > cutoff)
            break;
        m_dataStore->deleteObject(oldest->first());
        ++dropped;
    }
    const int count = m_dataStore->hitCount(nullptr);
    if (count >= MaxStoredHits) {
        // Leaves one free place: at 10000 hits 1 is dropped, at 10005 hits 6 are, and 9999 remain.
        // The test above keeps the limit at 1 or more, which matters because a limit of 0 would
        // fetch every hit.
        if (const auto oldest = m_dataStore->fetchHitsWithLimit(quint32(count - MaxStoredHits + 1), nullptr)) {
            m_dataStore->deleteObjects(*oldest);
            dropped += int(oldest->size());
            qCWarning(lcAnalytics) << "the analytics queue is full; dropped the oldest" << oldest->size() << "hit(s)";
        }
    }
    if (dropped > 0)
        saveOrLog(QStringLiteral("Failed to save after deleting old hits: %1"));
}

// A null hit means the oldest one in the store; a resend passes the same hit with its retry
// number.
void GAIDispatcher::initiateDispatch(std::shared_ptr<GAIHit> hit, int retryNumber)
{
    std::lock_guard lock(m_mutex);
    if (m_optOut || m_pendingDispatch || isWaitingForConnectivity())
        return;
    if (!hit)
        hit = nextPendingHit();
    if (!hit) {
        GAI_DEBUG(QStringLiteral("No pending hits."));
        return;
    }
    GAIEnvironment &env = GAIEnvironment::current();
    const std::optional<GAIHitRequest> request = m_requestBuilder.requestForHit(*hit, env.now());
    if (!request) {
        GAI_ERROR(QStringLiteral("Failed to generate request for hit."));
        // Deleted because it would be picked as the oldest again at the next send and hold up the
        // hits behind it. m_dataStore is set here, since hits come only from it.
        m_dataStore->deleteObject(hit);
        saveOrLog(QStringLiteral("Failed to save after deleting hit: %1"));
        return;
    }
    const double start = env.now();
    // The callback shares ownership of the hit, so it outlives the send. The reply's body is
    // ignored; only status and error decide what follows.
    m_pendingDispatch = new GAIURLConnection(
        *request,
        [this, hit, start, retryNumber](int status, const QByteArray &, const std::optional<GAIError> &error) {
            dispatchComplete(hit, start, retryNumber, status, error);
        },
        this);
}

// Returns the oldest fresh hit and deletes the stale ones it meets on the way. Null means no
// store, a failed fetch or an empty queue.
std::shared_ptr<GAIHit> GAIDispatcher::nextPendingHit()
{
    if (!m_dataStore)
        return nullptr;
    const double cutoff = GAIEnvironment::current().now() - StaleSeconds;
    std::shared_ptr<GAIHit> result;
    int deleted = 0;
    for (;;) {
        GAIError error;
        const auto oldest = m_dataStore->fetchHitsWithLimit(1, &error);
        if (!oldest) {
            GAI_ERROR(QStringLiteral("Failed to load pending hits: %1").arg(error.toString()));
            break;
        }
        if (oldest->isEmpty())
            break;
        if (oldest->first()->timestamp().value_or(0) > cutoff) {
            result = oldest->first();
            break;
        }
        m_dataStore->deleteObject(oldest->first());
        ++deleted;
    }
    // The deletions are saved together after the loop, including when a failed fetch ended it.
    if (m_dataStore->hasChanges()) {
        GAIError error;
        if (!m_dataStore->save(&error))
            GAI_ERROR(QStringLiteral("Failed to save after deleting %1 hit(s): %2").arg(deleted).arg(error.toString()));
        else
            GAI_DEBUG(QStringLiteral("Deleted %1 stale hit(s).").arg(deleted));
    }
    return result;
}

// A timeout or a dropped connection may pass, as may HTTP 408, 503 and 504. Any other status, 500
// included, is not worth a resend.
bool GAIDispatcher::shouldRetry(const std::optional<GAIError> &error, int status)
{
    if (error && error->domain == GAIURLConnection::ErrorDomain
        && (error->code == GAIURLConnection::TimedOut || error->code == GAIURLConnection::NetworkConnectionLost))
        return true;
    return status == 408 || status == 503 || status == 504;
}

// Sorts the outcome three ways: a connectivity error keeps the hit and waits, a passing failure
// resends it, and anything else, success included, deletes it and goes on with the queue.
void GAIDispatcher::dispatchComplete(const std::shared_ptr<GAIHit> &hit, double startTime, int retryNumber, int status,
                                     const std::optional<GAIError> &error)
{
    std::lock_guard lock(m_mutex);
    QString host;
    if (m_pendingDispatch) {
        // The host is read before the connection is given up. deleteLater() is used because this
        // runs inside that connection's callback, and the pointer is cleared so that
        // initiateDispatch() below does not turn back.
        host = m_pendingDispatch->url().host();
        m_pendingDispatch->deleteLater();
        m_pendingDispatch = nullptr;
    }
    const qint64 elapsed = qint64((GAIEnvironment::current().now() - startTime) * 1000);
    if (error) {
        GAI_DEBUG(QStringLiteral("Hit %1 dispatch error (%2ms): %3").arg(hit->uriPath()).arg(elapsed).arg(error->toString()));
        if (error->domain == GAIURLConnection::ErrorDomain
            && (error->code == GAIURLConnection::NotConnectedToInternet || error->code == GAIURLConnection::CannotConnectToHost
                || error->code == GAIURLConnection::CannotFindHost)) {
            // If the network was just reported back, or a back-off has not yet been ended by a
            // success, the checker has nothing new to tell, so the wait is timed instead.
            if (m_justReestablished || m_backoffSeconds > 0)
                startBackoff(host);
            else
                connectivityLost(host);
            return;
        }
    } else {
        GAI_DEBUG(QStringLiteral("Hit %1 dispatched (%2ms): HTTP status %3").arg(hit->uriPath()).arg(elapsed).arg(status));
    }
    // Whatever answered, the host was there: the next connectivity failure is a new one.
    m_justReestablished = false;
    const bool success = !error && status >= 200 && status <= 299;
    // Only a 2xx answer restarts the back-off at its first step; another answer keeps the length
    // reached.
    if (success)
        m_backoffSeconds = 0;
    // The first send has retry number 0. Numbers 0 to 4 pass this test, so the send numbered 5 is
    // the last, six in all.
    if (!success && retryNumber <= 4 && shouldRetry(error, status)) {
        GAI_DEBUG(QStringLiteral("Will retry hit %1.").arg(hit->uriPath()));
        initiateDispatch(hit, retryNumber + 1);
        return;
    }
    // Delivered or given up, the hit leaves the queue, so one failing hit cannot block the rest.
    m_dataStore->deleteObject(hit);
    GAIError saveError;
    if (m_dataStore->hasChanges() && !m_dataStore->save(&saveError))
        GAI_ERROR(QStringLiteral("Unable to save after deleting hit: %1").arg(saveError.toString()));
    else
        GAI_DEBUG(QStringLiteral("%1 hit %2 (%3 retries).")
                      .arg(success ? QStringLiteral("Successfully dispatched") : QStringLiteral("Giving up on"), hit->uriPath())
                      .arg(retryNumber));
    // An empty queue needs no timer; the next stored hit creates one. Otherwise the next hit goes
    // out at once whatever the interval, so one timer tick can empty the whole queue.
    if (m_dataStore->hitCount(nullptr) <= 0) {
        GAI_DEBUG(QStringLiteral("Pending hit queue drained."));
        cancelTimer();
    } else {
        initiateDispatch(nullptr, 0);
    }
}

void GAIDispatcher::connectivityLost(const QString &host)
{
    GAI_DEBUG(QStringLiteral("Connectivity to %1 lost...").arg(host));
    std::lock_guard lock(m_mutex);
    // Sends are refused while the checker is set, so ticks would be wasted;
    // connectivityEstablished() creates the timer again.
    cancelTimer();
    m_reachability = GAIReachabilityChecker::create(this, host);
    if (!m_reachability || !m_reachability->start()) {
        // Nothing to wait on: fall back to timed retries rather than stopping for good.
        m_reachability.reset();
        startBackoff(host);
    }
}

void GAIDispatcher::startBackoff(const QString &host)
{
    // Successive failures wait 30, 60, 120, 240, 480, 960 and then 1800 seconds, where doubling
    // would give 1920. The length survives the timer firing, which is what lets the next failure
    // double it.
    m_backoffSeconds = m_backoffSeconds > 0 ? std::min(m_backoffSeconds * 2, LastBackoffSeconds) : FirstBackoffSeconds;
    m_justReestablished = false;
    cancelTimer();
    qCDebug(lcAnalyticsTrace) << "collect host" << host << "does not answer; next attempt in" << m_backoffSeconds << "s";
    m_backoffTimer = GAIEnvironment::current().startTimer(m_backoffSeconds, false, [this] { backoffFired(); });
    // Keep watching the network: a "not reachable" report ends the back-off.
    if (!m_reachability) {
        m_reachability = GAIReachabilityChecker::create(this, host);
        if (m_reachability && !m_reachability->start())
            m_reachability.reset();
    }
}

// Both waits are cleared first, or initiateDispatch() would return at once. Setting
// m_justReestablished sends another connectivity failure back to startBackoff() rather than to the
// checker.
void GAIDispatcher::backoffFired()
{
    std::lock_guard lock(m_mutex);
    m_backoffTimer.reset();
    m_reachability.reset();
    m_justReestablished = true;
    initiateDispatch(nullptr, 0);
    if (m_dispatchInterval > 0)
        createTimer();
}

void GAIDispatcher::reachabilityStatusChanged(GAIReachabilityChecker *, int status)
{
    std::lock_guard lock(m_mutex);
    if (m_backoffTimer) {
        // While backing off, "reachable" is what we already know; only "not reachable" is news.
        if (status == GAIReachabilityChecker::NotReachable) {
            // Only the timer ends; the checker stays set, so sends remain held back until a later
            // "reachable" report gets past this block. With the length at 0, a new back-off starts
            // from 30 seconds.
            m_backoffTimer.reset();
            m_backoffSeconds = 0;
        }
        return;
    }
    if (status == GAIReachabilityChecker::Reachable || status == GAIReachabilityChecker::ReachableViaCellular)
        connectivityEstablished();
}

void GAIDispatcher::connectivityEstablished()
{
    std::lock_guard lock(m_mutex);
    GAI_DEBUG(QStringLiteral("Connectivity to %1 reestablished...").arg(m_reachability ? m_reachability->host() : QString()));
    m_reachability.reset(); // called from the checker's report, which touches nothing after it
    m_justReestablished = true;
    // Posted rather than called directly, so the send starts after the checker's report has
    // returned.
    dispatch();
    if (m_dispatchInterval > 0)
        createTimer();
}

// Does nothing if a timer exists or the interval is not positive, so callers need not check first.
// The timer itself is made on the main thread, whose event loop fires it.
void GAIDispatcher::createTimer()
{
    std::lock_guard lock(m_mutex);
    if (m_dispatchTimer || !(m_dispatchInterval > 0))
        return;
    if (onMainThread())
        internalCreateTimer();
    else
        QMetaObject::invokeMethod(this, [this] { internalCreateTimer(); }, Qt::QueuedConnection);
}

void GAIDispatcher::internalCreateTimer()
{
    std::lock_guard lock(m_mutex);
    // Tested again because the interval may have changed, or another timer been made, while this
    // call was queued.
    if (m_dispatchTimer || !(m_dispatchInterval > 0))
        return;
    m_dispatchTimer = GAIEnvironment::current().startTimer(m_dispatchInterval, true, [this] { timerFired(); });
    GAI_DEBUG(QStringLiteral("Created timer to fire every %1s").arg(formatSeconds(m_dispatchInterval)));
}

void GAIDispatcher::timerFired()
{
    std::lock_guard lock(m_mutex);
    // A tick during a send or a wait is harmless: initiateDispatch() returns early.
    dispatch();
}

void GAIDispatcher::cancelTimer()
{
    std::lock_guard lock(m_mutex);
    if (!m_dispatchTimer)
        return;
    const double interval = m_dispatchTimer->interval();
    if (onMainThread()) {
        m_dispatchTimer.reset();
        GAI_DEBUG(QStringLiteral("Canceled timer with interval %1s").arg(formatSeconds(interval)));
    } else {
        GAI_DEBUG(QStringLiteral("Indirectly canceling timer with interval %1s.").arg(formatSeconds(interval)));
        // A Qt timer must be stopped in its own thread, so ownership moves into a call queued
        // there. m_dispatchTimer is null right away and a new timer can follow. The call is posted
        // to the application object, so it still runs if this dispatcher is gone by then.
        std::shared_ptr<GAITimer> timer(m_dispatchTimer.release());
        QMetaObject::invokeMethod(QCoreApplication::instance(), [timer]() mutable { timer.reset(); }, Qt::QueuedConnection);
    }
}

// Leaves the hit in the store, so it is the oldest again at a later send.
void GAIDispatcher::cancelDispatch()
{
    std::lock_guard lock(m_mutex);
    if (!m_pendingDispatch)
        return;
    m_pendingDispatch->cancel();
    m_pendingDispatch->deleteLater();
    m_pendingDispatch = nullptr;
    GAI_DEBUG(QStringLiteral("Pending dispatch canceled."));
}

// Writes the flag as it stands when this runs, so after two quick changes both queued calls store
// the latest value.
void GAIDispatcher::saveUpdatedOptOut()
{
    std::lock_guard lock(m_mutex);
    if (!m_dataStore) {
        if (m_optOut && !m_storePath.isEmpty())
            GAIDataStore::removeStoreFiles(m_storePath);
        return;
    }
    GAIError error;
    // Not created if missing: the row was made when the store was opened.
    if (std::shared_ptr<GAIProperty> row = m_dataStore->propertyForName(QStringLiteral("OptOut"), false, &error))
        row->setNumber(m_optOut ? 1 : 0);
    else
        GAI_ERROR(QStringLiteral("Failed to fetch opt-out property: %1").arg(error.toString()));
    // The flag and the deletion of the hits reach the file in the one save below.
    if (m_optOut && !m_dataStore->deleteAllHits(&error))
        GAI_ERROR(QStringLiteral("Failed to delete all hits for opt-out: %1").arg(error.toString()));
    if (m_dataStore->hasChanges() && !m_dataStore->save(&error))
        GAI_ERROR(QStringLiteral("Failed to save after updating opt-out property%1: %2")
                      .arg(m_optOut ? QStringLiteral("and deleting pending hits") : QString(), error.toString()));
}
