#include "MoreRegistration.h"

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
}

void showStandaloneAlarmEditor(ScreenHost *host)
{
    if (host)
        host->presentScreen(new ZOVAAlarmController, true);
}

void showIntroVideo(ScreenHost *host)
{
    if (host)
        host->presentScreen(new ZOVAVideoShowControllerViewController, true);
}
