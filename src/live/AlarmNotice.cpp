/*
 * Turns a stream of crossed or not crossed readings into a flashing view, using a repeating timer
 * for the flash and a single shot for the end.
 */
#include "AlarmNotice.h"

AlarmNotice::AlarmNotice(TimerService &timers, View view)
    : m_timers(timers)
    , m_view(std::move(view))
{
}

AlarmNotice::~AlarmNotice()
{
    // Both callbacks capture this, so neither may outlive the object.
    m_timers.cancel(m_flash);
    m_timers.cancel(m_hold);
}

void AlarmNotice::reading(bool crossed)
{
    if (!crossed) {
        stop();
        return;
    }
    if (!m_active) {
        m_active = true;
        light(true);
        if (m_view.askForAttention)
            m_view.askForAttention();
        m_flash = m_timers.repeating(kFlashMs, [this] { light(!m_lit); });
    }
    // Each crossing restarts the hold time, while the flash keeps its rhythm.
    m_timers.cancel(m_hold);
    m_hold = m_timers.singleShot(kHoldMs, [this] { stop(); });
}

void AlarmNotice::stop()
{
    m_timers.cancel(m_flash);
    m_timers.cancel(m_hold);
    m_flash = m_hold = 0;
    m_active = false;
    light(false);
}

void AlarmNotice::light(bool lit)
{
    if (lit == m_lit)
        return;
    m_lit = lit;
    if (m_view.setLit)
        m_view.setLit(lit);
}
