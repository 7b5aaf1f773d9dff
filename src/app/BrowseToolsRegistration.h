#pragma once

// Registers the Tools tab root and the settings screen with the live screen's factories.
void registerToolsAndSettingsScreens();
