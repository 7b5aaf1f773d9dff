/*
 * Provides the clock, random numbers, ids and timers that the analytics code reaches through
 * GAIEnvironment::current(). That is the object given to setCurrent(), or a built-in one when none
 * is set.
 */
#include "GAIEnvironment.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QRandomGenerator>
#include <QTimer>
#include <QUuid>

#include <atomic>
#include <cmath>

namespace {

class QtTimer : public GAITimer
{
public:
    QtTimer(double seconds, bool repeating, std::function<void()> fired) : m_interval(seconds)
    {
        m_timer.setSingleShot(!repeating);
        m_timer.setTimerType(Qt::CoarseTimer);
        // Rounded to whole milliseconds: 0.0125 s becomes 13 ms. interval() still returns the
        // seconds as given.
        m_timer.setInterval(std::chrono::milliseconds(qint64(std::llround(seconds * 1000))));
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, std::move(fired));
        m_timer.start();
    }
    double interval() const override { return m_interval; }

private:
    QTimer m_timer;
    double m_interval;
};

// Not owned: an installed environment must outlive its use. Setting null brings back the built-in
// one.
std::atomic<GAIEnvironment *> installed{nullptr};

} // namespace

double GAIEnvironment::now() const
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

quint32 GAIEnvironment::random32()
{
    return QRandomGenerator::global()->generate();
}

QString GAIEnvironment::uuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

std::unique_ptr<GAITimer> GAIEnvironment::startTimer(double seconds, bool repeating, std::function<void()> fired)
{
    return std::make_unique<QtTimer>(seconds, repeating, std::move(fired));
}

GAIEnvironment &GAIEnvironment::current()
{
    static GAIEnvironment system;
    GAIEnvironment *e = installed.load();
    return e ? *e : system;
}

void GAIEnvironment::setCurrent(GAIEnvironment *environment)
{
    installed.store(environment);
}
