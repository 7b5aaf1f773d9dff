#pragma once

#include "TimerService.h"

#include <QObject>

// One meter key's press rule. Touch-down schedules the long press 2.0 s later; when it
// fires the key is marked long-pressed and (code, true) is requested. A release inside the
// key before then cancels it and requests (code, false); a release after it requests
// nothing. A touch that ends outside the key or is cancelled requests nothing and drops
// the pending long press, so it cannot leak into the next touch. A touch-down during a
// touch (the finger sliding off the key and back on) belongs to that touch.
class KeyPressMachine : public QObject
{
    Q_OBJECT
public:
    static constexpr int LongPressMsec = 2000;

    KeyPressMachine(int code, TimerService &timers, QObject *parent = nullptr);
    ~KeyPressMachine() override;

    int code() const { return m_code; }
    bool isLongPress() const { return m_longPress; }
    bool isPending() const { return m_pending != 0; }

    void touchDown();
    void touchUpInside();
    void touchUpOutside();
    void touchCancel() { touchUpOutside(); }

signals:
    void request(int code, bool longPress);

private:
    void longPressFired();
    void cancelPending();

    int m_code;
    TimerService &m_timers;
    TimerService::Id m_pending = 0;
    bool m_longPress = false;
    bool m_touching = false;
};
