#include "QtTimerService.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

TimerService &TimerService::qtTimers()
{
    // Owned by the application so that its timers stop before the event loop goes away.
    static QtTimerService *service = new QtTimerService(QCoreApplication::instance());
    return *service;
}

QtTimerService::QtTimerService(QObject *parent) : QObject(parent) {}

QtTimerService::~QtTimerService()
{
    qDeleteAll(m_timers);
}

TimerService::Id QtTimerService::start(int msec, bool single, Callback callback)
{
    const Id id = m_next++;
    auto *timer = new QTimer(this);
    timer->setSingleShot(single);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [this, id, single, cb = std::move(callback)] {
        if (single)
            cancel(id); // finished before the call, so the callback may start a new one
        if (cb)
            cb();
    });
    m_timers.insert(id, timer);
    timer->start(std::max(0, msec));
    return id;
}

TimerService::Id QtTimerService::singleShot(int msec, Callback callback)
{
    return start(msec, true, std::move(callback));
}

TimerService::Id QtTimerService::repeating(int msec, Callback callback)
{
    return start(msec, false, std::move(callback));
}

void QtTimerService::cancel(Id id)
{
    if (QTimer *t = m_timers.take(id)) {
        t->stop();
        t->deleteLater();
    }
}

bool QtTimerService::isActive(Id id) const
{
    return m_timers.contains(id);
}
