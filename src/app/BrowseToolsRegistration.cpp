/*
 * Gives ScreenFactories two functions that build the Tools tab's root and the settings screen,
 * passing on the tall flag; no screen is created here.
 */
#include "BrowseToolsRegistration.h"

#include "ScreenFactories.h"
#include "ZOVASettingController.h"
#include "ZOVAToolController.h"

void registerToolsAndSettingsScreens()
{
    ScreenFactories::setTabRoot(ScreenFactories::ToolsTab, [](bool tall) -> HostedScreen * {
        return new ZOVAToolController(tall);
    });
    ScreenFactories::setSettingsScreen([](bool tall) -> HostedScreen * { return new ZOVASettingController(tall); });
}
