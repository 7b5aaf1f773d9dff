/*
 * Keeps a list of screens, root first, in step with a stacked layout that shows the last one.
 * Pushes and pops change the list first, then hand the leaving and arriving screens to
 * switchScreens(), which runs the hooks around the layout change. The stack's own appearance hooks
 * are passed on to the top screen, so a hidden stack can change silently and its top screen still
 * hears when it appears.
 */
#include "NavigationStack.h"

#include <QStackedLayout>

NavigationStack::NavigationStack(HostedScreen *root, QWidget *parent)
    : HostedScreen(parent), m_stack(new QStackedLayout(this))
{
    m_stack->setContentsMargins(0, 0, 0, 0);
    if (root) {
        m_stack->addWidget(root);
        m_screens.append(root);
    }
}

NavigationStack::~NavigationStack() = default;

HostedScreen *NavigationStack::rootViewController() const
{
    return m_screens.isEmpty() ? nullptr : m_screens.first().data();
}

HostedScreen *NavigationStack::topViewController() const
{
    return m_screens.isEmpty() ? nullptr : m_screens.last().data();
}

void NavigationStack::switchScreens(HostedScreen *leaving, HostedScreen *arriving, bool shown, bool animated,
                                    const std::function<void()> &swap)
{
    // Loaded even while the holder is hidden, and before any hook or the swap, so the arriving
    // screen has its view by then.
    if (arriving)
        arriving->loadViewIfNeeded();
    if (shown && leaving)
        leaving->viewWillDisappear(animated);
    if (shown && arriving)
        arriving->viewWillAppear(animated);
    swap();
    if (shown && leaving)
        leaving->viewDidDisappear(animated);
    if (shown && arriving)
        arriving->viewDidAppear(animated);
}

void NavigationStack::pushViewController(HostedScreen *screen, bool animated)
{
    // A screen already in the stack is refused: a second entry would leave the list and the layout
    // disagreeing.
    if (!screen || m_screens.contains(screen))
        return;
    // Read before the append, after which the top is the new screen.
    HostedScreen *leaving = topViewController();
    m_stack->addWidget(screen);
    m_screens.append(screen);
    switchScreens(leaving, screen, isAppearing(), animated, [this, screen] { m_stack->setCurrentWidget(screen); });
}

void NavigationStack::popViewController(bool animated)
{
    // With one screen left there is nothing to return to, so the root is never taken.
    if (m_screens.size() < 2)
        return;
    // Taken off first, so that topViewController() then names the screen underneath.
    HostedScreen *leaving = m_screens.takeLast();
    HostedScreen *arriving = topViewController();
    switchScreens(leaving, arriving, isAppearing(), animated, [this, arriving] { m_stack->setCurrentWidget(arriving); });
    if (leaving) {
        m_stack->removeWidget(leaving);
        leaving->hide();
        // Deleted from the event loop, since the pop may have been called from the leaving
        // screen's own code.
        leaving->deleteLater();
    }
}

bool NavigationStack::pushChildScreen(HostedScreen *screen, bool animated)
{
    pushViewController(screen, animated);
    return true;
}

bool NavigationStack::popChildScreen(bool animated)
{
    // At the root there is nothing to pop, and nothing outside this tab should be popped.
    popViewController(animated);
    // True even when the root stayed.
    return true;
}

void NavigationStack::viewWillAppear(bool animated)
{
    HostedScreen::viewWillAppear(animated);
    if (HostedScreen *top = topViewController()) {
        // The root is added without loading, so it may first load here.
        top->loadViewIfNeeded();
        top->viewWillAppear(animated);
    }
}

void NavigationStack::viewDidAppear(bool animated)
{
    HostedScreen::viewDidAppear(animated);
    if (HostedScreen *top = topViewController())
        top->viewDidAppear(animated);
}

void NavigationStack::viewWillDisappear(bool animated)
{
    HostedScreen::viewWillDisappear(animated);
    if (HostedScreen *top = topViewController())
        top->viewWillDisappear(animated);
}

void NavigationStack::viewDidDisappear(bool animated)
{
    HostedScreen::viewDidDisappear(animated);
    if (HostedScreen *top = topViewController())
        top->viewDidDisappear(animated);
}
