#pragma once

#include "Alert.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "UserDefaults.h"
#include "ZOVADBManager.h"

#include <QCoreApplication>
#include <QDir>

#include <optional>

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
    return ZOVADBManager::defaultManager().addToolByToolModel(tool);
}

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

// Records every alert and answers it with its first button.
struct AlertRecorder
{
    AlertRecorder()
    {
        Alert::setAnswerer([this](const Alert::Request &r) -> std::optional<int> {
            requests << r;
            return 0;
        });
    }
    ~AlertRecorder() { Alert::setAnswerer({}); }
    QStringList messages() const
    {
        QStringList m;
        for (const auto &r : requests)
            m << r.message;
        return m;
    }
    QList<Alert::Request> requests;
};

inline QString screenshotPath(const QString &name)
{
    QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots"));
    dir.mkpath(QStringLiteral("."));
    return dir.absoluteFilePath(name);
}
