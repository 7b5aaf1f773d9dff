#pragma once

#include "StoreTestAccess.h"
#include "EventWait.h"
#include "StoreService.h"
#include "WidgetTestSupport.h"

#include "Alert.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "TaskRunner.h"
#include "UserDefaults.h"
#include "ZOVADBManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

inline std::optional<QString> setting(const QString &key)
{
    return UserDefaults::standardUserDefaults().string(key);
}

inline int32_t addPreset(const QString &name, const QString &type, int min, int max)
{
    ZOVAToolModel tool;
    tool.alarmName = name;
    tool.alarmType = type;
    tool.alarmMin = min;
    tool.alarmMax = max;
    return StoreTestAccess::writer().addToolByToolModel(tool);
}

// Screens ask the store on its worker: waits (running the event loop) until `answered`.
inline bool storeAnswers(const std::function<bool()> &answered)
{
    return QTest::qWaitFor(answered, kEventWaitMs);
}

// Lets the store worker finish what was asked of it, then delivers its answers.
inline void storeAnswered()
{
    StoreService::instance().waitForPendingWork();
    QCoreApplication::processEvents();
}

// Store work that waits until the test lets it run: flush() runs what was asked so far,
// each answer straight after its work.
struct HeldRunner : TaskRunner
{
    std::vector<std::pair<Work, std::function<void()>>> queue;
    void run(Work work, QObject *, std::function<void()> done) override
    {
        queue.emplace_back(std::move(work), std::move(done));
    }
    void flush()
    {
        auto now = std::exchange(queue, {});
        for (auto &[work, done] : now) {
            work(StoreTestAccess::writer());
            done();
        }
    }
};

// Counts "UPDATE_ALARMS" posts while it lives.
struct UpdateAlarmsSpy
{
    UpdateAlarmsSpy()
    {
        token = NotificationCenter::defaultCenter().addObserver(Notifications::UpdateAlarms, [this](const std::any &) {
            ++count;
            arrayAtPost << setting("ALARM_ARRAY").value_or("<absent>");
        });
    }
    ~UpdateAlarmsSpy() { NotificationCenter::defaultCenter().removeObserver(token); }
    NotificationCenter::Token token;
    int count = 0;
    QStringList arrayAtPost;
};

inline QString screenshotPath(const QString &name)
{
    QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots"));
    dir.mkpath(QStringLiteral("."));
    return dir.absoluteFilePath(name);
}
