#pragma once

#include "CountingAlarmOutput.h"
#include "MainScreen.h"
#include "MainViewController.h"
#include "ManualTimerService.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "ReadingTestSupport.h"
#include "UserDefaults.h"
#include "ZOVAMainGraphView.h"
#include "ZOVAMainView.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QWidget>

#include <any>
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

inline void post(const QString &name, std::any object = {})
{
    NotificationCenter::defaultCenter().post(name, std::move(object));
}

// The live screen with its rules wired in, shown (viewWillAppear) and fed through the
// notification centre as the application delegate feeds it, on virtual time.
struct WiredScreen : LiveScreenFixture
{
    explicit WiredScreen(QStringList names = {"VK-7370"}, int height = 568)
        : LiveScreenFixture(height)
    {
        screen->setAccessoryNamesSource([names] { return names; });
        screen->setAlarmOutput(&alarm);
        screen->setClock([this] { return now; });
        screen->viewWillAppear(false);
    }
    void reading(const ReadingRecord &r, int afterMs = 500)
    {
        now = now.addMSecs(afterMs);
        timers.advance(afterMs);
        post(Notifications::MainReceiveName, r);
    }
    MainViewController &s() { return *screen; }
    ZOVAMainGraphView &panel() { return *screen->mainView->mainGraphicView; }
    CountingAlarmOutput alarm;
    QDateTime now{QDate(2026, 7, 8), QTime(14, 0, 0)};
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
