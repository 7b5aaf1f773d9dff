/*
 * Supplies one tab's root through a factory that ignores its bool argument.
 */
#include "ProjectsRegistration.h"

#include "ScreenFactories.h"
#include "ZOVAEngineerController.h"

void registerProjectsScreens()
{
    ScreenFactories::setTabRoot(ScreenFactories::ProjectsTab, [](bool) { return new ZOVAEngineerController; });
}
