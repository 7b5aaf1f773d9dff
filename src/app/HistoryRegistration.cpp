/*
 * Registers a function that makes a new history screen, ignoring the flag.
 */
#include "HistoryRegistration.h"

#include "ScreenFactories.h"
#include "ZOVAHistoryController.h"

void registerHistoryScreens()
{
    ScreenFactories::setTabRoot(ScreenFactories::HistoryTab, [](bool) { return new ZOVAHistoryController; });
}
