#pragma once

#include "MainScreen.h"
#include "MainViewController.h"
#include "ManualTimerService.h"
#include "UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QWidget>

#include <memory>

// A live screen on virtual time, loaded (viewDidLoad) for a 480- or 568-point screen.
struct LiveScreenFixture
{
    explicit LiveScreenFixture(int height = 568)
    {
        MainScreen::setHeight(height);
        MainViewController::setAnimationsEnabled(false);
        screen = std::make_unique<MainViewController>(timers);
        screen->loadViewIfNeeded();
    }
    ManualTimerService timers;
    std::unique_ptr<MainViewController> screen;
};

inline std::optional<QString> setting(const QString &key)
{
    return UserDefaults::standardUserDefaults().string(key);
}

// Where screenshots go: <build>/screenshots (the test binaries live in <build>/tests).
inline QString screenshotPath(const QString &name)
{
    QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots"));
    dir.mkpath(QStringLiteral("."));
    return dir.absoluteFilePath(name);
}
