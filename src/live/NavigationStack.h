#pragma once

#include "HostedScreen.h"

#include <QList>
#include <QPointer>

#include <functional>

class QStackedLayout;

// One tab's navigation controller: a root screen and the screens pushed over it. Only the
// top screen shows; pushes and pops made by the screens inside (HostedScreen::pushScreen,
// popScreen) stay in this stack, so the tab bar stays below them. While the stack itself is
// on screen, a push or pop runs the appearance hooks in the platform's order:
//   leaving->viewWillDisappear, arriving->viewWillAppear, (switch),
//   leaving->viewDidDisappear, arriving->viewDidAppear.
// The stack owns its screens; a popped screen is deleted later.
class NavigationStack : public HostedScreen
{
    Q_OBJECT
public:
    explicit NavigationStack(HostedScreen *root, QWidget *parent = nullptr);
    ~NavigationStack() override;

    void pushViewController(HostedScreen *screen, bool animated = true);
    // Pops the top screen; the root stays.
    void popViewController(bool animated = true);

    HostedScreen *rootViewController() const;
    HostedScreen *topViewController() const;
    int count() const { return int(m_screens.size()); }

    // One screen replaces another in the platform's hook order; the hooks run only while
    // `shown` (the holder is on screen). `swap` makes the arriving screen the visible one.
    static void switchScreens(HostedScreen *leaving, HostedScreen *arriving, bool shown, bool animated,
                              const std::function<void()> &swap);

    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

protected:
    bool pushChildScreen(HostedScreen *screen, bool animated) override;
    bool popChildScreen(bool animated) override;

private:
    QStackedLayout *m_stack;
    QList<QPointer<HostedScreen>> m_screens;
};
