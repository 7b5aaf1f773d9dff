#pragma once

#include "WidgetTestSupport.h"

#include "Alert.h"
#include "I18NDriver.h"
#include "UserDefaults.h"
#include "WheelPicker.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>

#include <optional>

inline std::optional<QString> setting(const QString &key)
{
    return UserDefaults::standardUserDefaults().string(key);
}

inline void setSetting(const QString &key, const QString &value)
{
    UserDefaults::standardUserDefaults().setString(key, value);
}

inline QString L(const char *key)
{
    return I18NDriver::defaultDriver().getString(QString::fromLatin1(key));
}

inline QString screenshotPath(const QString &name)
{
    QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots"));
    dir.mkpath(QStringLiteral("."));
    return dir.absoluteFilePath(name);
}

