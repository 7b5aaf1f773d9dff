#pragma once

#include "AppDelegate.h"
#include "EventWait.h"
#include "MeterSimProcess.h"
#include "NotificationCenter.h"

#include "Alert.h"

#include <QHash>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Records the notifications the app posts for the screens, in order.
class PostedNotes
{
public:
    PostedNotes();
    int count(QLatin1StringView name) const { return m_counts.value(QString(name)); }
    // The posts of just these names, in order.
    QStringList sequence(const QStringList &names) const;
    QList<ReadingRecord> readings;

private:
    std::vector<ObserverToken> m_tokens;
    QStringList m_order;
    QHash<QString, int> m_counts;
};

// The environment the zova binary runs in under test: its own home, off screen, and no
// meter handed down from the environment of the test.
QProcessEnvironment appEnvironment(const QString &home);

// A fresh process's app: no meters, no alerts shown (their requests are kept), and the
// application delegate made on demand.
class AppFixture : public ::testing::Test
{
protected:
    static constexpr int Timeout = kEventWaitMs;

    void SetUp() override;
    void TearDown() override;

    // Starts a simulator (`rate` frames a second) and configures it as a meter of that
    // name (model code set as the live screen sets it from the name).
    bool plugMeter(MeterSimProcess &meter, int model, const QString &name, int rate = 20);
    AppDelegate &launch(AppDelegate::LaunchOptions options = AppDelegate::LaunchOptions());
    static void flushDeferredDeletes();

    std::unique_ptr<AppDelegate> app;
    QList<Alert::Request> alerts;
};
