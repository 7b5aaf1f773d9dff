/*
 * Remembers the latest idle-timer wish in one shared object and passes each call on to the
 * backend, if one is set.
 */
#include "IdleTimer.h"

#include "Logging.h"

IdleTimer &IdleTimer::shared()
{
    static IdleTimer timer;
    return timer;
}

void IdleTimer::setIdleTimerDisabled(bool disabled)
{
    m_disabled = disabled;
    qCDebug(lcApp) << "idle timer" << (disabled ? "disabled" : "enabled");
    if (m_backend)
        m_backend(disabled);
}
