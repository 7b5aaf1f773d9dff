#pragma once

class ScreenHost;

// Registers the More tab's root screen with ScreenFactories and installs the notice that
// tells a finished cloud restore.
void registerMoreScreens();

// The Developer menu's two screens that nothing else opens, presented over the live screen.
void showStandaloneAlarmEditor(ScreenHost *host);
void showIntroVideo(ScreenHost *host);
