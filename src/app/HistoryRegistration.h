#pragma once

// Registers the History tab's root screen with ScreenFactories.
void registerHistoryScreens();
