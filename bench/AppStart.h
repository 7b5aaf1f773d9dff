#pragma once

#include "Alert.h"
#include "AppDelegate.h"
#include "ZovaResources.h"

#include <optional>

// A child process's start of the app as main() makes it: the checks before the window, then the
// launch with their problems (alerts answered with their cancel button, as nobody is there).
inline void launchAsMain(AppDelegate &delegate)
{
    zovaInitResources();
    Alert::setAnswerer([](const Alert::Request &r) -> std::optional<int> { return r.cancelButtonIndex; });
    AppDelegate::LaunchOptions launch;
    launch.problems = AppDelegate::checkBeforeLaunch(&launch.checkStoreContents);
    delegate.didFinishLaunchingWithOptions(launch);
}
