/*
 * Keeps screens as a list of layers, the root layer first, each a list with its top screen last.
 * Pushing extends the last layer and presenting starts a new one; both adopt the screen, then
 * switch to it. Popping and dismissing shorten the lists first, switch to what is then on top, and
 * discard last.
 */
#include "ScreenHost.h"

#include "HostedScreen.h"
#include "Logging.h"

#include <QStackedLayout>

ScreenHost::ScreenHost(QWidget *parent) : QWidget(parent), m_stack(new QStackedLayout(this))
{
    m_stack->setContentsMargins(0, 0, 0, 0);
}

ScreenHost::~ScreenHost() = default;

void ScreenHost::adopt(HostedScreen *screen)
{
    // Set before the view loads, so the host is already known during loading.
    screen->m_host = this;
    m_stack->addWidget(screen);
    screen->loadViewIfNeeded();
}

void ScreenHost::setRootScreen(HostedScreen *screen)
{
    if (!screen || !m_layers.isEmpty()) {
        qCWarning(lcPlatform) << "ScreenHost: root screen already set or missing";
        return;
    }
    adopt(screen);
    m_layers.append(Layer{screen});
    switchTo(nullptr, screen, false);
}

HostedScreen *ScreenHost::rootScreen() const
{
    return m_layers.isEmpty() ? nullptr : m_layers.first().first().data();
}

HostedScreen *ScreenHost::topScreen() const
{
    return m_layers.isEmpty() ? nullptr : m_layers.last().last().data();
}

HostedScreen *ScreenHost::presentedScreen() const
{
    // The first screen of the topmost layer, even when others were pushed onto it.
    return m_layers.size() > 1 ? m_layers.last().first().data() : nullptr;
}

void ScreenHost::switchTo(HostedScreen *leaving, HostedScreen *arriving, bool animated)
{
    if (leaving)
        leaving->viewWillDisappear(animated);
    if (arriving)
        arriving->viewWillAppear(animated);
    if (arriving)
        m_stack->setCurrentWidget(arriving);
    if (leaving)
        leaving->viewDidDisappear(animated);
    if (arriving)
        arriving->viewDidAppear(animated);
    emit topScreenChanged(arriving);
}

void ScreenHost::discard(HostedScreen *screen)
{
    if (!screen)
        return;
    m_stack->removeWidget(screen);
    screen->hide();
    screen->m_host = nullptr;
    // Deletion waits for the event loop, so a screen may pop itself from its own handler.
    screen->deleteLater();
}

void ScreenHost::pushScreen(HostedScreen *screen, bool animated)
{
    if (!screen || m_layers.isEmpty())
        return;
    HostedScreen *leaving = topScreen();
    adopt(screen);
    m_layers.last().append(screen);
    switchTo(leaving, screen, animated);
}

void ScreenHost::popScreen(bool animated)
{
    if (m_layers.isEmpty() || m_layers.last().size() < 2)
        return;
    // Taken off first, so topScreen() below already names the screen underneath.
    HostedScreen *leaving = m_layers.last().takeLast();
    switchTo(leaving, topScreen(), animated);
    discard(leaving);
}

void ScreenHost::presentScreen(HostedScreen *screen, bool animated)
{
    if (!screen || m_layers.isEmpty())
        return;
    HostedScreen *leaving = topScreen();
    adopt(screen);
    m_layers.append(Layer{screen});
    switchTo(leaving, screen, animated);
}

void ScreenHost::dismissScreen(bool animated)
{
    if (m_layers.size() < 2)
        return;
    Layer gone = m_layers.takeLast();
    // Just the layer's top screen gets the disappearance hooks: dismissing a layer of A and B over
    // root R runs them for B, shows R, then discards both.
    switchTo(gone.last(), topScreen(), animated);
    for (const auto &s : gone)
        discard(s);
}
