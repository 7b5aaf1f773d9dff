/*
 * Shows one navigation stack at a time above a fixed tab bar. A tap reaches
 * selectedTabBarButtonAtIndex() through the bar's delegate call and goes on to setSelectedIndex(),
 * which lets NavigationStack::switchScreens run the change. The container's own appearance events
 * are passed on to the selected stack alone, so hidden tabs do not see them.
 */
#include "ZOVATabBarController.h"

#include "MainScreen.h"
#include "NavigationStack.h"
#include "ZOVACustomTabBar.h"

ZOVATabBarController::ZOVATabBarController(QWidget *parent) : HostedScreen(parent), m_content(new QWidget(this))
{
    resize(MainScreen::portraitSize());
    const QRect barFrame(0, height() - TabBarHeight, 320, TabBarHeight);
    m_customTabBar = new ZOVACustomTabBar(barFrame, this, this);
    m_customTabBar->tabIndex = tabIndex;
    // Qt holds back resize events while a widget is hidden, so the first layout is done by hand.
    // It must follow the creation of the bar, which place() uses.
    place();
}

ZOVATabBarController::~ZOVATabBarController() = default;

void ZOVATabBarController::viewDidLoad()
{
    // A QWidget subclass paints a style sheet background only with this attribute set. The class
    // selector keeps the rule from reaching the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("ZOVATabBarController { background: transparent; }"));
}

void ZOVATabBarController::place()
{
    m_content->setGeometry(0, 0, width(), height() - TabBarHeight);
    m_customTabBar->setGeometry(0, height() - TabBarHeight, 320, TabBarHeight);
    for (NavigationStack *stack : std::as_const(m_stacks))
        stack->setGeometry(m_content->rect());
    m_customTabBar->raise();
}

void ZOVATabBarController::resizeEvent(QResizeEvent *)
{
    place();
}

// Stacks held before are scheduled for deletion, so the new list must not contain one of them.
void ZOVATabBarController::setViewControllers(const QList<NavigationStack *> &stacks)
{
    for (NavigationStack *old : std::as_const(m_stacks))
        old->deleteLater();
    m_stacks = stacks;
    for (NavigationStack *stack : std::as_const(m_stacks)) {
        stack->setParent(m_content);
        stack->setGeometry(m_content->rect());
        stack->hide();
    }
    // Without this reset, index 0 could equal the old selection and be ignored, leaving the new
    // stacks hidden. An empty list stays at -1, with no selected stack.
    m_selected = -1;
    setSelectedIndex(0);
}

NavigationStack *ZOVATabBarController::selectedViewController() const
{
    return m_selected >= 0 && m_selected < m_stacks.size() ? m_stacks.at(m_selected) : nullptr;
}

void ZOVATabBarController::setSelectedIndex(int index)
{
    if (index < 0 || index >= m_stacks.size() || index == m_selected)
        return;
    NavigationStack *leaving = selectedViewController();
    NavigationStack *arriving = m_stacks.at(index);
    // m_selected changes inside the callback, so until it runs selectedViewController() still
    // answers the stack being left.
    NavigationStack::switchScreens(leaving, arriving, isAppearing(), false, [this, index, leaving, arriving] {
        m_selected = index;
        if (leaving)
            leaving->hide();
        arriving->show();
    });
}

void ZOVATabBarController::setselectedBarIndex(int index)
{
    m_customTabBar->tabBarSelected(index);
}

void ZOVATabBarController::selectedTabBarButtonAtIndex(int index)
{
    setSelectedIndex(index);
}

void ZOVATabBarController::viewWillAppear(bool animated)
{
    HostedScreen::viewWillAppear(animated);
    if (NavigationStack *stack = selectedViewController())
        stack->viewWillAppear(animated);
}

void ZOVATabBarController::viewDidAppear(bool animated)
{
    HostedScreen::viewDidAppear(animated);
    if (NavigationStack *stack = selectedViewController())
        stack->viewDidAppear(animated);
}

void ZOVATabBarController::viewWillDisappear(bool animated)
{
    HostedScreen::viewWillDisappear(animated);
    if (NavigationStack *stack = selectedViewController())
        stack->viewWillDisappear(animated);
}

void ZOVATabBarController::viewDidDisappear(bool animated)
{
    HostedScreen::viewDidDisappear(animated);
    if (NavigationStack *stack = selectedViewController())
        stack->viewDidDisappear(animated);
}
