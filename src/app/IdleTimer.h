#pragma once

#include <functional>

// The screen's idle timer (the screen dims and locks while nobody touches it). While the
// app is active it keeps the screen lit. A desktop has no portable switch for this, so by
// default the wish is only remembered; a backend (e.g. a screen-saver inhibitor) can be set.
class IdleTimer
{
public:
    using Backend = std::function<void(bool disabled)>;

    static IdleTimer &shared();

    bool isIdleTimerDisabled() const { return m_disabled; }
    void setIdleTimerDisabled(bool disabled);
    void setBackend(Backend backend) { m_backend = std::move(backend); }

private:
    bool m_disabled = false;
    Backend m_backend;
};
