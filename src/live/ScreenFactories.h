#pragma once

#include <functional>

class HostedScreen;

// Screens that the live screen and its tab container open but whose code lives in
// libraries above src/live (browse, settings, share). The app registers a factory for each
// at start-up; an unregistered screen is simply not opened (tests of src/live run so).
class ScreenFactories
{
public:
    // Tab indexes of the tab container.
    enum Tab { HistoryTab = 0, ProjectsTab = 1, ToolsTab = 2, MoreTab = 3, TabCount = 4 };
    // `tall` asks for the 568-point layout rather than the 480-point one.
    using Factory = std::function<HostedScreen *(bool tall)>;

    static void setTabRoot(int tab, Factory factory);
    // nullptr when no factory is registered for the tab.
    static HostedScreen *makeTabRoot(int tab, bool tall);

    static void setSettingsScreen(Factory factory);
    static HostedScreen *makeSettingsScreen(bool tall);

    // Drops every registration (tests).
    static void reset();
};
