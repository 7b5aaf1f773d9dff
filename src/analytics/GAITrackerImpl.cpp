/*
 * Turns calls such as a screen view, an event or a purchase into analytics hits and hands them to
 * a dispatcher. Apart from transactions, which yield several hits, each kind goes through sendHit:
 * it counts the call, checks that the tracker is open, spends a credit, writes the kind's values
 * into the state and builds the hit from the whole model. A hit outside the sample is built but
 * not queued. Changes of the application's state decide when a new session is marked. One
 * recursive mutex guards the state, the counters and the credits.
 */
#include "GAITrackerImpl.h"

#include "GAI.h"
#include "GAIConstants.h"
#include "GAIDispatcher.h"
#include "GAIEnvironment.h"
#include "GAIExceptionParser.h"
#include "GAIHitBuilder.h"
#include "GAILog.h"
#include "GAIStringUtil.h"
#include "Logging.h"

#include <QGuiApplication>

// The client id comes from the dispatcher, so it is read before the pointer is moved into the
// tracker. State creation logs its own reason, so a missing name leaves two error lines.
std::shared_ptr<GAITrackerImpl> GAITrackerImpl::trackerWithDispatcher(std::shared_ptr<GAIDispatcher> dispatcher, const QString &trackingId,
                                                                       const QString &appName, const QString &appVersion)
{
    if (!dispatcher) {
        GAI_ERROR(QStringLiteral("initialization failed: dispatcher is required."));
        return nullptr;
    }
    std::unique_ptr<GAITrackerState> state = GAITrackerState::create(trackingId, dispatcher->clientId(), appName, appVersion);
    if (!state) {
        GAI_ERROR(QStringLiteral("initialization failed: tracker state not initialized."));
        return nullptr;
    }
    return std::shared_ptr<GAITrackerImpl>(new GAITrackerImpl(std::move(dispatcher), std::move(state)));
}

GAITrackerImpl::GAITrackerImpl(std::shared_ptr<GAIDispatcher> dispatcher, std::unique_ptr<GAITrackerState> state)
    : m_dispatcher(std::move(dispatcher)), m_state(std::move(state))
{
    m_clientId = m_state->text(kGAIHitFormatClientId);
    m_trackingId = m_state->text(kGAIHitFormatTrackingId);
    // Value first, key second: this marks the session-control field as a start, the mark
    // sessionStart() looks for.
    m_state->model().setValue(kGAIHitFormatSessionStart, kGAIHitFormatSessionControl);
    // The session starts here: the window's first activation (after the first screen's hit
    // went out) is part of it, not the start of another.
    m_lastActiveTime = GAIEnvironment::current().now();
    // A plain QCoreApplication (tools, tests) has no application states: qGuiApp would be a bad cast.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // The context object is the application, not the tracker, so Qt does not end this
        // connection when the tracker dies. The handle is kept for the destructor and close(),
        // since the lambda holds a bare this. Every state other than active counts as resigning.
        m_stateConnection = QObject::connect(app, &QGuiApplication::applicationStateChanged, app,
                                             [this](Qt::ApplicationState state) {
                                                 if (state == Qt::ApplicationActive)
                                                     appDidBecomeActive();
                                                 else
                                                     appWillResignActive();
                                             });
    }
}

GAITrackerImpl::~GAITrackerImpl()
{
    // Without it the application could call the lambda on a destroyed tracker. Disconnecting an
    // empty or already ended connection just returns false, so this also holds after close() or
    // without a QGuiApplication.
    QObject::disconnect(m_stateConnection);
}

QString GAITrackerImpl::trackingId() const
{
    return m_trackingId;
}

bool GAITrackerImpl::isClosed()
{
    std::lock_guard lock(m_mutex);
    return !m_dispatcher;
}

quint64 GAITrackerImpl::trackCount()
{
    std::lock_guard lock(m_mutex);
    return m_trackCount;
}

quint64 GAITrackerImpl::hitCount()
{
    std::lock_guard lock(m_mutex);
    return m_hitCount;
}

double GAITrackerImpl::trackingCredits()
{
    std::lock_guard lock(m_mutex);
    return m_trackingCredits;
}

// Must run under the lock; true means the caller has to stop, because m_dispatcher is null.
bool GAITrackerImpl::closedCheck()
{
    if (m_dispatcher)
        return false;
    GAI_ERROR(QStringLiteral("tracker is closed."));
    return true;
}

// A token bucket that also spends: a false result has already taken one credit, so it is asked
// once per send and under the lock. With 0.4 credits left and 1 s since the last call, the balance
// becomes 0.9 and the call is throttled; 1 s later it is 1.4, the call passes and 0.4 remains.
bool GAITrackerImpl::shouldThrottle()
{
    const double now = GAIEnvironment::current().now();
    if (m_lastTrackTime != 0 && m_trackingCredits < MaxCredits) {
        const double elapsed = now - m_lastTrackTime;
        if (elapsed > 0)
            m_trackingCredits = std::min(MaxCredits, m_trackingCredits + elapsed * 0.5);
    }
    // Moved on for refused calls too, because their elapsed time has already been credited;
    // keeping the old time would count it twice.
    m_lastTrackTime = now;
    if (m_trackingCredits < 1)
        return true;
    m_trackingCredits -= 1;
    return false;
}

void GAITrackerImpl::queueDispatch(const GAIParameters &hit)
{
    m_dispatcher->queueDispatch(hit, m_state->dispatchUrl());
    ++m_hitCount;
}

// A false result means closed, throttled or not buildable; true means only that the hit was built,
// since one outside the sample is dropped without a word. The credit is spent before building, so
// a failed build still costs one.
bool GAITrackerImpl::sendHit(const QString &hitType, const std::function<void(GAITrackerState &)> &setValues, bool)
{
    std::lock_guard lock(m_mutex);
    ++m_trackCount;
    if (closedCheck())
        return false;
    if (shouldThrottle()) {
        GAI_DEBUG(QStringLiteral("Excessive tracking detected and throttled."));
        return false;
    }
    if (setValues)
        setValues(*m_state);
    const std::optional<GAIParameters> hit = GAIHitBuilder::hitWithType(hitType, m_state->model());
    if (!hit)
        return false;
    // No ad library is part of this app, so there are no ad parameters to refresh.
    if (m_state->sampled())
        queueDispatch(*hit);
    return true;
}

bool GAITrackerImpl::sendView()
{
    std::lock_guard lock(m_mutex);
    ++m_trackCount;
    if (closedCheck())
        return false;
    if (m_state->text(kGAIHitFormatScreen).isEmpty()) {
        GAI_ERROR(QStringLiteral("appScreen must not be nil."));
        return false;
    }
    --m_trackCount; // counted once, by the common road
    return sendHit(kGAIHitFormatViewHitType, nullptr, true);
}

// Null and empty differ here: null is refused at once, while an empty name is stored and then
// refused by sendView(). The screen is stored even when the view is not sent because the tracker
// is closed or throttled.
bool GAITrackerImpl::sendView(const QString &screen)
{
    if (screen.isNull()) {
        GAI_ERROR(QStringLiteral("screen parameter must not be nil."));
        return false;
    }
    // Held across both calls so that no other thread can change the screen between setting it and
    // building the view.
    std::lock_guard lock(m_mutex);
    setAppScreen(screen);
    qCDebug(lcAnalyticsTrace).noquote() << "screen view" << screen;
    const bool sent = sendView();
    // A view outside the sample is recorded too, as sendHit reports true for it.
    if (sent)
        GAI::sharedInstance().recordView(screen);
    return sent;
}

bool GAITrackerImpl::sendEvent(const QString &category, const QString &action, const QString &label, const QVariant &value)
{
    return sendHit(kGAIHitFormatEventHitType,
                   [&](GAITrackerState &s) { s.setEventParameters(category, action, label, value); }, true);
}

// All or nothing: the hits are built first and queued only if each one was built, so a bad item
// leaves no partial purchase in the queue. The whole purchase costs one credit and one track
// count, however many items it has; with 3 items it adds 4 to the hit count if sampled.
bool GAITrackerImpl::sendTransaction(const GAITransaction &transaction)
{
    std::lock_guard lock(m_mutex);
    ++m_trackCount;
    if (closedCheck())
        return false;
    if (shouldThrottle()) {
        GAI_DEBUG(QStringLiteral("Excessive tracking detected and throttled."));
        return false;
    }
    QList<GAIParameters> items;
    for (const GAITransactionItem &item : transaction.items) {
        // Each item overwrites the same model fields, so its hit has to be built before the next
        // item is written.
        m_state->setItemParameters(item, transaction);
        const std::optional<GAIParameters> hit = GAIHitBuilder::hitWithType(kGAIHitFormatItemHitType, m_state->model());
        if (!hit)
            return false;
        items << *hit;
    }
    m_state->setTransactionParameters(transaction);
    const std::optional<GAIParameters> tran = GAIHitBuilder::hitWithType(kGAIHitFormatTransactionHitType, m_state->model());
    if (!tran)
        return false;
    if (m_state->sampled()) {
        for (const GAIParameters &item : std::as_const(items))
            queueDispatch(item);
        queueDispatch(*tran);
    }
    return true;
}

bool GAITrackerImpl::sendException(bool fatal, const QString &description)
{
    return sendHit(kGAIHitFormatExceptionHitType, [&](GAITrackerState &s) { s.setExceptionParameters(description, fatal); }, false);
}

bool GAITrackerImpl::sendException(bool fatal, const GAIExceptionInfo &exception)
{
    return sendException(fatal, GAIExceptionParser::exceptionDescription(exception, 150));
}

bool GAITrackerImpl::sendException(bool fatal, const GAIError &error)
{
    return sendException(fatal, QStringLiteral("%1 %2: %3").arg(error.domain).arg(error.code).arg(error.description));
}

bool GAITrackerImpl::sendTiming(const QString &category, double seconds, const QString &name, const QString &label)
{
    return sendHit(kGAIHitFormatTimingHitType,
                   [&](GAITrackerState &s) { s.setTimingParameters(name, seconds, category, label); }, false);
}

// The checks run before sendHit, so a refused call changes neither the track count nor the
// credits. isEmpty() also holds for null strings; the target may be null.
bool GAITrackerImpl::sendSocial(const QString &network, const QString &action, const QString &target)
{
    if (network.isEmpty() && action.isEmpty()) {
        GAI_ERROR(QStringLiteral("Social network and action are both required."));
        return false;
    }
    if (network.isEmpty()) {
        GAI_ERROR(QStringLiteral("Social network is required."));
        return false;
    }
    if (action.isEmpty()) {
        GAI_ERROR(QStringLiteral("Social action is required."));
        return false;
    }
    return sendHit(kGAIHitFormatSocialHitType, [&](GAITrackerState &s) { s.setSocialParameters(network, action, target); }, false);
}

bool GAITrackerImpl::set(const QString &key, const QVariant &value)
{
    std::lock_guard lock(m_mutex);
    if (closedCheck())
        return false;
    return m_state->model().setValue(value, key);
}

std::optional<QString> GAITrackerImpl::get(const QString &key)
{
    std::lock_guard lock(m_mutex);
    if (closedCheck())
        return std::nullopt;
    return m_state->model().get(key);
}

bool GAITrackerImpl::send(const QString &hitType, const QList<QPair<QString, QVariant>> &params)
{
    if (hitType.isEmpty()) {
        GAI_ERROR(QStringLiteral("Bad or missing track type."));
        return false;
    }
    return sendHit(hitType, [&](GAITrackerState &s) { s.model().setFromDictionary(params, true); }, false);
}

// An invalid QVariant skips the type check and is passed on to the model as the absence of a
// value. Index 3 writes the field "&cd3".
bool GAITrackerImpl::setCustomDimension(qint32 index, const QVariant &value)
{
    if (index < 1) {
        GAI_ERROR(QStringLiteral("bad dimension index given: %1. Index must be positive.").arg(index));
        return false;
    }
    if (value.isValid() && value.typeId() != QMetaType::QString) {
        GAI_ERROR(QStringLiteral("bad dimension value given (must be NSString)."));
        return false;
    }
    std::lock_guard lock(m_mutex);
    if (closedCheck())
        return false;
    return m_state->model().setValue(value, QStringLiteral("&cd%1").arg(index), true);
}

bool GAITrackerImpl::setCustomMetric(qint32 index, const QVariant &value)
{
    if (index < 1) {
        GAI_ERROR(QStringLiteral("bad metric index given: %1. Index must be positive.").arg(index));
        return false;
    }
    // toLongLong() also converts text such as "12", so the type is checked as well to keep strings
    // out. The number is stored as whole-number text: 5 at index 2 puts "5" into "&cm2", and an
    // invalid QVariant is passed on as one.
    bool number = false;
    if (value.isValid()) {
        value.toLongLong(&number);
        if (!number || value.typeId() == QMetaType::QString) {
            GAI_ERROR(QStringLiteral("bad metric value given (must be NSNumber)."));
            return false;
        }
    }
    std::lock_guard lock(m_mutex);
    if (closedCheck())
        return false;
    const QVariant text = value.isValid() ? QVariant(QString::number(value.toLongLong())) : QVariant();
    return m_state->model().setValue(text, QStringLiteral("&cm%1").arg(index), true);
}

// Only the dispatcher goes; the state stays, so getters and setters built on withState still work,
// while the send methods, set() and get() see a closed tracker. A second call does nothing but
// log.
void GAITrackerImpl::close()
{
    std::lock_guard lock(m_mutex);
    if (!m_dispatcher) {
        GAI_DEBUG(QStringLiteral("tracker is already closed."));
        return;
    }
    m_dispatcher.reset();
    GAI::sharedInstance().removeTracker(this);
    QObject::disconnect(m_stateConnection);
}

QString GAITrackerImpl::appName()
{
    return withState([&](GAITrackerState &s) { return s.text(kGAIHitFormatAppName); });
}

// Refused from the first queued hit on. Calls that were throttled or fell outside the sample do
// not raise m_hitCount, so they leave the name changeable.
void GAITrackerImpl::setAppName(const QString &name)
{
    std::lock_guard lock(m_mutex);
    if (name.isEmpty()) {
        GAI_ERROR(QStringLiteral("Invalid application name supplied."));
        return;
    }
    if (m_hitCount > 0) {
        GAI_ERROR(QStringLiteral("Cannot set application name after tracking calls."));
        return;
    }
    m_state->setText(kGAIHitFormatAppName, name);
}

QString GAITrackerImpl::appId()
{
    return withState([&](GAITrackerState &s) { return s.text(kGAIHitFormatAppId); });
}

void GAITrackerImpl::setAppId(const QString &id)
{
    withState([&](GAITrackerState &s) { s.setText(kGAIHitFormatAppId, id.isNull() ? QVariant() : QVariant(id)); });
}

QString GAITrackerImpl::appVersion()
{
    return withState([&](GAITrackerState &s) { return s.text(kGAIHitFormatAppVersion); });
}

void GAITrackerImpl::setAppVersion(const QString &version)
{
    std::lock_guard lock(m_mutex);
    if (m_hitCount > 0) {
        GAI_ERROR(QStringLiteral("Cannot set application version after tracking calls."));
        return;
    }
    m_state->setText(kGAIHitFormatAppVersion, version.isNull() ? QVariant() : QVariant(version));
}

bool GAITrackerImpl::anonymize()
{
    return withState([&](GAITrackerState &s) { return s.anonymize(); });
}

void GAITrackerImpl::setAnonymize(bool anonymize)
{
    withState([&](GAITrackerState &s) { s.setAnonymize(anonymize); });
}

bool GAITrackerImpl::useHttps()
{
    return withState([&](GAITrackerState &s) { return s.useHttps(); });
}

void GAITrackerImpl::setUseHttps(bool useHttps)
{
    withState([&](GAITrackerState &s) { s.setUseHttps(useHttps); });
}

double GAITrackerImpl::sampleRate()
{
    return withState([&](GAITrackerState &s) { return s.sampleRate(); });
}

void GAITrackerImpl::setSampleRate(double rate)
{
    withState([&](GAITrackerState &s) { s.setSampleRate(rate); });
}

QString GAITrackerImpl::appScreen()
{
    return withState([&](GAITrackerState &s) { return s.text(kGAIHitFormatScreen); });
}

void GAITrackerImpl::setAppScreen(const QString &screen)
{
    if (screen.isNull()) {
        GAI_ERROR(QStringLiteral("cannot set appScreen to nil."));
        return;
    }
    std::lock_guard lock(m_mutex);
    m_state->setText(kGAIHitFormatScreen, screen);
}

QString GAITrackerImpl::referrerUrl()
{
    return withState([&](GAITrackerState &s) { return s.referrerUrl(); });
}

void GAITrackerImpl::setReferrerUrl(const QString &url)
{
    withState([&](GAITrackerState &s) { s.setReferrerUrl(url); });
}

QString GAITrackerImpl::campaignUrl()
{
    return withState([&](GAITrackerState &s) { return s.campaignUrl(); });
}

void GAITrackerImpl::setCampaignUrl(const QString &url)
{
    withState([&](GAITrackerState &s) { s.setCampaignUrl(url); });
}

bool GAITrackerImpl::sessionStart()
{
    return withState([](GAITrackerState &s) { return s.text(kGAIHitFormatSessionControl) == kGAIHitFormatSessionStart; });
}

void GAITrackerImpl::setSessionStart(bool start)
{
    const QVariant value = start ? QVariant(kGAIHitFormatSessionStart) : QVariant();
    withState([&](GAITrackerState &s) { s.setText(kGAIHitFormatSessionControl, value); });
}

double GAITrackerImpl::sessionTimeout()
{
    std::lock_guard lock(m_mutex);
    return m_sessionTimeout;
}

void GAITrackerImpl::setSessionTimeout(double seconds)
{
    std::lock_guard lock(m_mutex);
    m_sessionTimeout = seconds;
}

QString GAITrackerImpl::httpDispatchUrl()
{
    return withState([&](GAITrackerState &s) { return s.httpDispatchUrl(); });
}

void GAITrackerImpl::setHttpDispatchUrl(const QString &url)
{
    withState([&](GAITrackerState &s) { s.setHttpDispatchUrl(url); });
}

QString GAITrackerImpl::httpsDispatchUrl()
{
    return withState([&](GAITrackerState &s) { return s.httpsDispatchUrl(); });
}

void GAITrackerImpl::setHttpsDispatchUrl(const QString &url)
{
    withState([&](GAITrackerState &s) { s.setHttpsDispatchUrl(url); });
}

// With the timeout of 30, leaving at 100 s and returning at 129 s continues the session, while
// returning at 130 s starts a new one. The start is only marked in the state here; no hit is sent.
void GAITrackerImpl::appDidBecomeActive()
{
    std::lock_guard lock(m_mutex);
    const double now = GAIEnvironment::current().now();
    if (m_sessionTimeout == 0 || (m_sessionTimeout > 0 && now - m_lastActiveTime >= m_sessionTimeout))
        setSessionStart(true);
    m_lastActiveTime = now;
}

// Runs for each change to a state other than active, so going from inactive to hidden restarts the
// measured absence.
void GAITrackerImpl::appWillResignActive()
{
    std::lock_guard lock(m_mutex);
    m_lastActiveTime = GAIEnvironment::current().now();
}
