#pragma once

#include <QString>

#include <functional>
#include <memory>

// A running timer; stopping is destroying it.
class GAITimer
{
public:
    virtual ~GAITimer() = default;
    virtual double interval() const = 0;
};

// Time, timers and chance as the library sees them. The process uses the system's; tests
// install a virtual one (setCurrent) to drive intervals, sessions, staleness and back-off.
// Timers fire on the main thread.
class GAIEnvironment
{
public:
    virtual ~GAIEnvironment() = default;
    virtual double now() const;  // seconds since 1970-01-01 UTC
    virtual quint32 random32();
    virtual QString uuid();      // lower-case, 36 characters
    virtual std::unique_ptr<GAITimer> startTimer(double seconds, bool repeating, std::function<void()> fired);

    static GAIEnvironment &current();
    static void setCurrent(GAIEnvironment *environment); // nullptr: the system's
};
