/*
 * Turns the touches on one key into short or long press requests, using a timer id and two flags
 * that each release resets.
 */
#include "KeyPressMachine.h"

KeyPressMachine::KeyPressMachine(int code, TimerService &timers, QObject *parent)
    : QObject(parent), m_code(code), m_timers(timers)
{
}

KeyPressMachine::~KeyPressMachine()
{
    // The timer's callback captures this object, so it must not fire after destruction.
    cancelPending();
}

void KeyPressMachine::cancelPending()
{
    if (m_pending) {
        m_timers.cancel(m_pending);
        m_pending = 0;
    }
}

void KeyPressMachine::touchDown()
{
    if (m_touching)
        return;
    m_touching = true;
    cancelPending();
    m_longPress = false;
    m_pending = m_timers.singleShot(LongPressMsec, [this] { longPressFired(); });
}

void KeyPressMachine::longPressFired()
{
    m_pending = 0;
    m_longPress = true;
    emit request(m_code, true);
}

void KeyPressMachine::touchUpInside()
{
    // Both are read before cancelPending clears the id; a release without a touch-down finds
    // neither set and requests nothing.
    const bool wasLong = m_longPress;
    const bool wasDown = m_pending != 0;
    cancelPending();
    m_longPress = false;
    m_touching = false;
    if (!wasLong && wasDown)
        emit request(m_code, false);
}

void KeyPressMachine::touchUpOutside()
{
    cancelPending();
    m_longPress = false;
    m_touching = false;
}
