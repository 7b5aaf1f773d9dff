/*
 * Ties concrete screens to the app: the tab root is made through a factory lambda, while the two
 * show functions build theirs on the spot.
 */
#include "MoreRegistration.h"

#include "CloudRestoreNotice.h"
#include "ScreenFactories.h"
#include "ScreenHost.h"
#include "ZOVAAlarmController.h"
#include "ZOVAMoreController.h"
#include "ZOVAVideoShowControllerViewController.h"

void registerMoreScreens()
{
    ScreenFactories::setTabRoot(ScreenFactories::MoreTab, [](bool tall) -> HostedScreen * {
        return new ZOVAMoreController(tall);
    });
    // A restore may follow any screen's backup, not only the More tab's switch.
    CloudRestoreNotice::install();
}

void showStandaloneAlarmEditor(ScreenHost *host)
{
    // The controller is allocated only when there is a host to present it; a null host does
    // nothing.
    if (host)
        host->presentScreen(new ZOVAAlarmController, true);
}

void showIntroVideo(ScreenHost *host)
{
    if (host)
        host->presentScreen(new ZOVAVideoShowControllerViewController, true);
}
