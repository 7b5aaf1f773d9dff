#pragma once

#include "GAIEnvironment.h"
#include "EventWait.h"
#include "GAIReachabilityApi.h"
#include "LoopbackHttpServer.h"
#include "LoopbackOnlyNetworkAccessManager.h"

#include <QList>
#include <QPair>
#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

// Runs events until the condition holds; false after ms milliseconds.
bool waitUntil(const std::function<bool()> &condition, int ms = kEventWaitMs);

// Virtual time: now() moves only with advance(), which fires due timers in order.
class FakeEnvironment : public GAIEnvironment
{
public:
    double now() const override { return m_now; }
    quint32 random32() override { return m_random++; }
    QString uuid() override;
    std::unique_ptr<GAITimer> startTimer(double seconds, bool repeating, std::function<void()> fired) override;
    void advance(double seconds);
    int activeTimers() const;
    void setRandom(quint32 next) { m_random = next; }

    struct Entry {
        double due;
        double interval;
        bool repeating;
        std::function<void()> fired;
        bool alive = true;
    };

private:
    double m_now = 1700000000.0;
    quint32 m_random = 7;
    int m_uuids = 0;
    std::vector<std::shared_ptr<Entry>> m_timers;
};

// A reachability source the test drives: report() reaches every scheduled watcher.
namespace FakeReachability {
const GAIReachabilityApi &api();
void report(quint32 flags);
int scheduled();
QStringList hosts();
} // namespace FakeReachability

// Virtual time, fake reachability, and a loopback collector at ZOVA_ANALYTICS_URL.
class AnalyticsFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs events for a short while (bounded), for queued hops to finish.
    static void settle(int ms = 50);
    QString collectUrl() const { return collector.url(QStringLiteral("/collect")).toString(); }

    static QList<QPair<QString, QString>> bodyPairs(const QByteArray &body);
    static QString valueOf(const QList<QPair<QString, QString>> &pairs, const QString &name);

    FakeEnvironment env;
    LoopbackHttpServer collector;
    LoopbackOnlyNetworkAccessManager network;
    int refusedOnPurpose = 0; // requests a test expects the guard to refuse
};
