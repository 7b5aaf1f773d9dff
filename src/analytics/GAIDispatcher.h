#pragma once

#include "GAIDataStore.h"
#include "GAIError.h"
#include "GAIParameters.h"
#include "GAIReachabilityChecker.h"
#include "GAIRequestBuilder.h"

#include <QObject>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

class GAITimer;
class GAIURLConnection;

// The persistent queue between trackers and the collect address. A hit is stamped with the
// cache buster "z" and stored; stored hits go out one at a time, oldest first: every
// `dispatchInterval` seconds (> 0), at once (0), or only on dispatch() (< 0). Retryable
// failures are resent at once (six sends at most), connectivity failures wait for the
// reachability checker, other failures and hits 30 days old are dropped. A connectivity
// failure right after the checker said "reachable" (a closed port on a reachable host)
// switches to timed retries, 30 s doubling up to 30 min, so it never loops. The store keeps
// at most MaxStoredHits hits, dropping the oldest. Made, and working, on the main thread.
class GAIDispatcher : public QObject, public GAIReachabilityDelegate
{
    Q_OBJECT
public:
    static constexpr int MaxStoredHits = 10000;
    static constexpr double StaleSeconds = 2592000.0; // 30 days
    static constexpr double FirstBackoffSeconds = 30.0;
    static constexpr double LastBackoffSeconds = 1800.0;
    static constexpr int MainThreadErrorCode = 1;

    // None off the main thread (error code 1) or when the store cannot be opened.
    static std::shared_ptr<GAIDispatcher> dispatcherWithDatastorePath(const QString &path, double dispatchInterval, GAIError *error);
    // For analytics that is off: nothing is opened now and every hit is dropped. Should hits
    // come to be kept (opted in again, an address set), the store at `path` is opened then;
    // an empty path never opens one. Opted out, a queue left at `path` is deleted.
    static std::shared_ptr<GAIDispatcher> dispatcherWithoutStore(const QString &path, bool optOut, double dispatchInterval);
    // The one line that says analytics runs without its queue, and why.
    static void tellNoQueue(const QString &path, const GAIError &error);
    GAIDispatcher(std::unique_ptr<GAIDataStore> store, const QString &clientId, bool optOut, int numHits, double dispatchInterval);
    ~GAIDispatcher() override;

    // Any thread; returns at once. Hits for an empty address are dropped.
    void queueDispatch(const GAIParameters &hit, const QString &url);
    // Asks for a send of the oldest stored hit on the main thread; returns at once.
    void dispatch();
    bool optOut() const;
    void setOptOut(bool optOut);
    double dispatchInterval() const;
    void setDispatchInterval(double seconds);
    QString clientId() const { return m_clientId; }
    // Stops the timer and the send in flight (the hit stays stored).
    void waitAndRelease();

    // None while no store is open.
    GAIDataStore *dataStore() { return m_dataStore.get(); }
    bool isSending() const { return m_pendingDispatch != nullptr; }
    bool isWaitingForConnectivity() const { return m_reachability != nullptr || m_backoffTimer != nullptr; }
    bool hasTimer() const { return m_dispatchTimer != nullptr; }
    double backoffSeconds() const { return m_backoffTimer ? m_backoffSeconds : 0.0; }
    quint64 cacheBuster() const { return m_cacheBuster; }

    void reachabilityStatusChanged(GAIReachabilityChecker *checker, int status) override;

private:
    struct Identity
    {
        QString clientId;
        bool optOut;
    };
    // The store's client id and opt-out rows, made when missing (a new client id is
    // `clientIdIfNone`, or a fresh one when that is empty). None on failure (in *error).
    static std::optional<Identity> identityIn(GAIDataStore &store, const QString &clientIdIfNone, GAIError *error);
    // The store a hit is kept in, opened now if analytics was off when this was made.
    GAIDataStore *storeForHit();
    void persistAndDispatch(GAIParameters hit, const QString &url, double timestamp);
    void makeRoomForHit();
    void initiateDispatch(std::shared_ptr<GAIHit> hit, int retryNumber);
    std::shared_ptr<GAIHit> nextPendingHit();
    void dispatchComplete(const std::shared_ptr<GAIHit> &hit, double startTime, int retryNumber, int status,
                          const std::optional<GAIError> &error);
    static bool shouldRetry(const std::optional<GAIError> &error, int status);
    void connectivityLost(const QString &host);
    void connectivityEstablished();
    void startBackoff(const QString &host);
    void backoffFired();
    void createTimer();
    void internalCreateTimer();
    void cancelTimer();
    void timerFired();
    void cancelDispatch();
    void saveUpdatedOptOut();
    void saveOrLog(const QString &message);

    mutable std::recursive_mutex m_mutex;
    QString m_clientId;
    bool m_optOut = false;
    double m_dispatchInterval = 0;
    std::unique_ptr<GAIDataStore> m_dataStore;
    QString m_storePath; // a store not opened yet
    GAIRequestBuilder m_requestBuilder;
    GAIURLConnection *m_pendingDispatch = nullptr;
    std::unique_ptr<GAIReachabilityChecker> m_reachability;
    quint64 m_cacheBuster = 0;
    std::unique_ptr<GAITimer> m_dispatchTimer;
    // Back-off against a host that resolves but does not answer.
    std::unique_ptr<GAITimer> m_backoffTimer;
    double m_backoffSeconds = 0;
    bool m_justReestablished = false;
    bool m_toldNoAddress = false;
};
