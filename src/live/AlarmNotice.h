#pragma once

#include "TimerService.h"

#include <functional>

// The alarm as seen rather than heard, shown whether or not a sound plays (a desktop has no
// vibration, and many have no sound device): while shown readings cross a limit the view
// flashes, and it asks for the window's attention once each time a crossing begins. A
// reading inside the limits ends it at once; readings that stop coming (link lost) end it
// after kHoldMs.
class AlarmNotice
{
public:
    static constexpr int kFlashMs = 400;
    static constexpr int kHoldMs = 3000;

    struct View
    {
        std::function<void(bool lit)> setLit;
        std::function<void()> askForAttention;
    };

    AlarmNotice(TimerService &timers, View view);
    ~AlarmNotice();
    AlarmNotice(const AlarmNotice &) = delete;
    AlarmNotice &operator=(const AlarmNotice &) = delete;

    // Each shown reading: whether it crossed a limit.
    void reading(bool crossed);
    void stop();

    bool isActive() const { return m_active; }
    bool isLit() const { return m_lit; }

private:
    void light(bool lit);

    TimerService &m_timers;
    View m_view;
    TimerService::Id m_flash = 0;
    TimerService::Id m_hold = 0;
    bool m_active = false;
    bool m_lit = false;
};
