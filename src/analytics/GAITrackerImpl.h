/*
 * Declares a tracker that pairs its own field state with a dispatcher and can only be created
 * through its factory function. Sending methods reach the private helpers for closing, throttling
 * and queuing, while plain settings go through withState straight to the state. A null dispatcher
 * is the mark of a closed tracker; the state outlives closing. Two counters tell calls to send
 * apart from hits actually queued.
 */
#pragma once

#include "GAITracker.h"
#include "GAITrackerState.h"

#include <QMetaObject>

#include <functional>
#include <memory>
#include <mutex>

class GAIDispatcher;

// The tracker: sessions, a burst allowance of 60 hits refilled at one every 2 s, sampling,
// and every hit kind, handed to the dispatcher. One recursive lock guards it all.
class GAITrackerImpl : public GAITracker
{
public:
    // At one credit every 2 s, an empty balance is full again after 120 s.
    static constexpr double MaxCredits = 60.0;

    // None (and an ERROR line) without a dispatcher or with incomplete names.
    static std::shared_ptr<GAITrackerImpl> trackerWithDispatcher(std::shared_ptr<GAIDispatcher> dispatcher, const QString &trackingId,
                                                                 const QString &appName, const QString &appVersion);
    ~GAITrackerImpl() override;

    QString trackingId() const override;
    bool sendView() override;
    bool sendView(const QString &screen) override;
    bool sendEvent(const QString &category, const QString &action, const QString &label, const QVariant &value) override;
    bool sendTransaction(const GAITransaction &transaction) override;
    bool sendException(bool fatal, const QString &description) override;
    bool sendException(bool fatal, const GAIExceptionInfo &exception) override;
    bool sendException(bool fatal, const GAIError &error) override;
    bool sendTiming(const QString &category, double seconds, const QString &name, const QString &label) override;
    bool sendSocial(const QString &network, const QString &action, const QString &target) override;
    bool set(const QString &key, const QVariant &value) override;
    std::optional<QString> get(const QString &key) override;
    bool send(const QString &hitType, const QList<QPair<QString, QVariant>> &params) override;
    bool setCustomDimension(qint32 index, const QVariant &value) override;
    bool setCustomMetric(qint32 index, const QVariant &value) override;
    void close() override;

    QString appName() override;
    void setAppName(const QString &name) override;
    QString appId() override;
    void setAppId(const QString &id) override;
    QString appVersion() override;
    void setAppVersion(const QString &version) override;
    bool anonymize() override;
    void setAnonymize(bool anonymize) override;
    bool useHttps() override;
    void setUseHttps(bool useHttps) override;
    double sampleRate() override;
    void setSampleRate(double rate) override;
    // No lock: the copy is written only in the constructor.
    QString clientId() const override { return m_clientId; }
    QString appScreen() override;
    void setAppScreen(const QString &screen) override;
    QString referrerUrl() override;
    void setReferrerUrl(const QString &url) override;
    QString campaignUrl() override;
    void setCampaignUrl(const QString &url) override;
    bool sessionStart() override;
    void setSessionStart(bool start) override;
    double sessionTimeout() override;
    void setSessionTimeout(double seconds) override;

    QString httpDispatchUrl();
    void setHttpDispatchUrl(const QString &url);
    QString httpsDispatchUrl();
    void setHttpsDispatchUrl(const QString &url);

    // The application became active / will resign being active.
    void appDidBecomeActive();
    void appWillResignActive();

    bool isClosed();
    // Counts closed and throttled calls too, but not those refused for bad arguments before they
    // reach the counter.
    quint64 trackCount();
    quint64 hitCount();
    double trackingCredits();

private:
    GAITrackerImpl(std::shared_ptr<GAIDispatcher> dispatcher, std::unique_ptr<GAITrackerState> state);
    // Not a mere question: a false answer has already spent a credit.
    bool shouldThrottle();
    // The caller holds the lock and has checked that the dispatcher is there.
    void queueDispatch(const GAIParameters &hit);
    // The common road of the simple hit kinds: count, closed and throttle checks, values, build, queue.
    bool sendHit(const QString &hitType, const std::function<void(GAITrackerState &)> &setValues, bool adUpdate);
    bool closedCheck();
    // Runs f on the state under the tracker's lock.
    template<typename F>
    auto withState(F f)
    {
        // Does not ask whether the tracker is closed, which is why m_state must not be reset on
        // closing.
        std::lock_guard lock(m_mutex);
        return f(*m_state);
    }

    // Recursive because sendView(screen) calls setAppScreen(), sendView() and through it
    // sendHit(), each of which locks again.
    mutable std::recursive_mutex m_mutex;
    std::shared_ptr<GAIDispatcher> m_dispatcher;
    std::unique_ptr<GAITrackerState> m_state;
    QString m_clientId;
    QString m_trackingId;
    quint64 m_trackCount = 0;
    quint64 m_hitCount = 0;
    // In seconds. Zero starts a session at every activation, a negative value at none.
    double m_sessionTimeout = 30.0;
    // Time of the last activation or resignation; the absence is measured from it.
    double m_lastActiveTime = 0;
    double m_trackingCredits = MaxCredits;
    // 0 until the first call that reaches the throttle, when there is no interval to refill from.
    double m_lastTrackTime = 0;
    QMetaObject::Connection m_stateConnection;
};
