#pragma once

#include "AccessoryManager.h"
#include "Accessory.h"
#include "Alert.h"
#include "AppDelegate.h"
#include "DeviceType.h"
#include "FitLabel.h"
#include "MainViewController.h"
#include "ZOVAMainGraphView.h"
#include "ZOVAMainView.h"
#include "ZPRMobileManager.h"
#include "ZovaResources.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>

#include <memory>
#include <optional>

// The app as `zova` starts it, with one meter configured at `devicePath`; alerts are answered
// with their cancel button, as nobody is there to read them.
class LiveApp
{
public:
    LiveApp(const QString &devicePath, const QString &name)
    {
        zovaInitResources();
        Alert::setAnswerer([](const Alert::Request &r) -> std::optional<int> { return r.cancelButtonIndex; });
        devicetype = deviceTypeForAccessoryName(name);
        AccessoryManager::sharedAccessoryManager().addConfiguredMeter(MeterConfig{devicePath, name, {}});
        m_delegate = std::make_unique<AppDelegate>();
        m_delegate->didFinishLaunchingWithOptions();
        QCoreApplication::processEvents();
    }

    // Leaves the link as a fresh process has it, so the next run links once at its start as
    // the app does (not also from this run's accessory delegate).
    ~LiveApp()
    {
        m_delegate.reset();
        ZPRMobileManager &manager = ZPRMobileManager::defaultManager();
        manager.dismissCommunication();
        manager.setAccessoryDelegate(nullptr);
        manager.setDataDelegate(nullptr);
        manager.setSessionDelegate(nullptr);
        AccessoryManager &accessories = AccessoryManager::sharedAccessoryManager();
        accessories.clearConfiguredMeters();
        for (Accessory *accessory : accessories.connectedAccessories())
            accessories.accessoryLost(accessory);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Alert::setAnswerer({});
        devicetype = 0;
    }

    AppDelegate &delegate() const { return *m_delegate; }
    // The live screen; null when it is not the root.
    MainViewController *screen() const { return qobject_cast<MainViewController *>(m_delegate->viewController()); }
    // The live panel's digits; null when the live screen is not the root.
    QLabel *digits() const
    {
        MainViewController *live = screen();
        return live ? live->mainView->mainGraphicView->digitsLabel : nullptr;
    }

private:
    std::unique_ptr<AppDelegate> m_delegate;
};
