#pragma once

// Registers the Projects tab's root screen with ScreenFactories.
void registerProjectsScreens();
