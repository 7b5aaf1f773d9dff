#pragma once

#include "WidgetTestSupport.h"

#include "Alert.h"
#include "HostedScreen.h"
#include "ScreenHost.h"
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

// A click where the person would make it: through the window, to whatever widget is shown
// at `at` (window coordinates), with every event filter on the way.
inline void clickInWindow(QWidget *window, const QPoint &at)
{
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
}

// `screen` presented over a phone-sized window (320 x 568) and laid out.
template <class Screen>
Screen *presentOver(ScreenHost &host, Screen *screen)
{
    host.resize(320, 568);
    host.setRootScreen(new HostedScreen);
    host.presentScreen(screen, false);
    host.show();
    QCoreApplication::processEvents();
    return screen;
}

inline QString screenshotPath(const QString &name)
{
    QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots"));
    dir.mkpath(QStringLiteral("."));
    return dir.absoluteFilePath(name);
}

