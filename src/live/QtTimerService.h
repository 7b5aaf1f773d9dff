/*
 * Runs each callback from its own QTimer, found by id until cancelled or, for single shots, fired.
 */
#pragma once

#include "TimerService.h"

#include <QHash>
#include <QObject>

class QTimer;

// TimerService over QTimer on the thread that owns the service.
class QtTimerService : public QObject, public TimerService
{
    Q_OBJECT
public:
    explicit QtTimerService(QObject *parent = nullptr);
    ~QtTimerService() override;

    Id singleShot(int msec, Callback callback) override;
    Id repeating(int msec, Callback callback) override;
    void cancel(Id id) override;
    bool isActive(Id id) const override;

private:
    Id start(int msec, bool single, Callback callback);
    // A single shot's entry goes before its callback runs, so isActive is already false there.
    QHash<Id, QTimer *> m_timers;
    Id m_next = 1;
};
