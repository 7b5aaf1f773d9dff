/*
 * Keeps pending notifications in a list and a single-shot timer set for the earliest of them. Each
 * change to the list ends in rearm(), which sets the timer anew from what is left; its timeout
 * runs fireDue(), which hands over what is due and rearms.
 */
#include "LocalNotificationCenter.h"

#include "Logging.h"

#include <QTimer>

#include <algorithm>
#include <limits>

LocalNotificationCenter &LocalNotificationCenter::defaultCenter()
{
    static LocalNotificationCenter center;
    return center;
}

LocalNotificationCenter::LocalNotificationCenter(QObject *parent)
    : QObject(parent), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &LocalNotificationCenter::fireDue);
}

LocalNotificationCenter::~LocalNotificationCenter() = default;

QDateTime LocalNotificationCenter::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

void LocalNotificationCenter::setClock(Clock clock)
{
    m_clock = std::move(clock);
    rearm();
}

quint64 LocalNotificationCenter::scheduleLocalNotification(LocalNotification notification)
{
    notification.id = m_nextId++;
    // No valid date means now: it fires from the timer, not inside this call.
    if (!notification.fireDate.isValid())
        notification.fireDate = now();
    qCDebug(lcPlatform) << "local notification scheduled for" << notification.fireDate
                        << notification.userInfo;
    m_scheduled.append(notification);
    rearm();
    return notification.id;
}

void LocalNotificationCenter::cancelLocalNotification(quint64 id)
{
    auto it = std::find_if(m_scheduled.begin(), m_scheduled.end(),
                           [id](const LocalNotification &n) { return n.id == id; });
    if (it != m_scheduled.end()) {
        m_scheduled.erase(it);
        rearm();
    }
}

void LocalNotificationCenter::cancelAllLocalNotifications()
{
    m_scheduled.clear();
    rearm();
}

void LocalNotificationCenter::fireDue()
{
    // Read once, so what a receiver schedules for after t waits for a later round.
    const QDateTime t = now();
    for (;;) {
        auto due = m_scheduled.end();
        for (auto it = m_scheduled.begin(); it != m_scheduled.end(); ++it) {
            // Strictly earlier, so of two equal dates the one scheduled first fires first.
            if (it->fireDate <= t && (due == m_scheduled.end() || it->fireDate < due->fireDate))
                due = it;
        }
        if (due == m_scheduled.end())
            break;
        // Copied and erased before the hand-over, because the receiver may schedule or cancel and
        // so invalidate the iterator.
        const LocalNotification fired = *due;
        m_scheduled.erase(due);
        if (m_receiver)
            m_receiver(fired);
        emit notificationFired(fired);
    }
    rearm();
}

void LocalNotificationCenter::rearm()
{
    m_timer->stop();
    if (m_scheduled.isEmpty() || m_clock)
        return; // an injected clock means the caller drives fireDue()
    QDateTime next = m_scheduled.first().fireDate;
    for (const auto &n : m_scheduled)
        next = std::min(next, n.fireDate);
    // A past date gives 0. The timer takes an int, so a date more than 2147483647 ms (about 24.8
    // days) ahead wakes it early; fireDue() then finds nothing due and rearms for the rest.
    const qint64 ms = std::clamp<qint64>(now().msecsTo(next), 0, std::numeric_limits<int>::max());
    m_timer->start(int(ms));
}
