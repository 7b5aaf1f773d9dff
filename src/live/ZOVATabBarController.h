#pragma once

#include "HostedScreen.h"
#include "ZOVACustomTabBarDelegate.h"

#include <QList>

class NavigationStack;
class ZOVACustomTabBar;

// The modal tab container of the History, Projects, Tools and More screens: one navigation
// stack per tab above the custom tab bar. The live screen builds a new one for every
// request; a tab root's "Meter_Title" button dismisses it, and nothing of it survives that.
// It stays upright: it supports portrait only.
class ZOVATabBarController : public HostedScreen, public ZOVACustomTabBarDelegate
{
    Q_OBJECT
public:
    static constexpr int TabBarHeight = 50;

    explicit ZOVATabBarController(QWidget *parent = nullptr);
    ~ZOVATabBarController() override;

    // The bar is built with the container, so a selection can be applied at once.
    ZOVACustomTabBar *customTabBar() const { return m_customTabBar; }
    int tabIndex = 0;

    // Takes ownership of the stacks, in tab order.
    void setViewControllers(const QList<NavigationStack *> &stacks);
    QList<NavigationStack *> viewControllers() const { return m_stacks; }
    NavigationStack *selectedViewController() const;
    int selectedIndex() const { return m_selected; }
    // Shows a tab without touching the bar (the platform's selected index).
    void setSelectedIndex(int index);

    // Passes the index to the bar, which selects it and reports back.
    void setselectedBarIndex(int index);
    void selectedTabBarButtonAtIndex(int index) override;

    // Only upright portrait; rotating by itself only while the device is upside down.
    static bool shouldAutorotateToInterfaceOrientation(int orientation) { return orientation == 1; }
    static bool shouldAutorotate(int deviceOrientation) { return deviceOrientation == 2; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    QWidget *m_content;
    ZOVACustomTabBar *m_customTabBar;
    QList<NavigationStack *> m_stacks;
    int m_selected = -1;
};
