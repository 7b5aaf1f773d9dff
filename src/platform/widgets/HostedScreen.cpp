/*
 * Runs a screen's one-time content load, records whether it is appearing, and routes navigation
 * calls to whoever can carry them out. Pushes and pops climb the parent widgets and are offered to
 * each enclosing screen before the host gets them; presenting and dismissing go straight to the
 * host.
 */
#include "HostedScreen.h"

#include "ScreenHost.h"

HostedScreen::HostedScreen(QWidget *parent) : QWidget(parent) {}

HostedScreen::~HostedScreen() = default;

void HostedScreen::loadViewIfNeeded()
{
    if (m_loaded)
        return;
    // Set before the hook runs, so a viewDidLoad that reaches loadViewIfNeeded() again does not
    // build the contents twice.
    m_loaded = true;
    viewDidLoad();
}

// An override has to call this base version, or isAppearing() keeps its old value.
void HostedScreen::viewWillAppear(bool) { m_appearing = true; }
void HostedScreen::viewDidAppear(bool) {}
void HostedScreen::viewWillDisappear(bool) { m_appearing = false; }
void HostedScreen::viewDidDisappear(bool) {}

ScreenHost *HostedScreen::host() const
{
    if (m_host)
        return m_host;
    // A screen inside another screen (a tab inside a container) uses the outer one's host.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *screen = qobject_cast<HostedScreen *>(w))
            return screen->host();
        if (auto *h = qobject_cast<ScreenHost *>(w))
            return h;
    }
    return nullptr;
}

void HostedScreen::presentScreen(HostedScreen *screen, bool animated)
{
    if (ScreenHost *h = host())
        h->presentScreen(screen, animated);
}

void HostedScreen::dismissScreen(bool animated)
{
    if (ScreenHost *h = host())
        h->dismissScreen(animated);
}

bool HostedScreen::pushChildScreen(HostedScreen *, bool)
{
    return false;
}

bool HostedScreen::popChildScreen(bool)
{
    return false;
}

void HostedScreen::pushScreen(HostedScreen *screen, bool animated)
{
    // Starts at the parent, so a screen with a stack of its own is not asked about its own push;
    // the innermost taker wins.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *outer = qobject_cast<HostedScreen *>(w); outer && outer->pushChildScreen(screen, animated))
            return;
    }
    if (ScreenHost *h = host())
        h->pushScreen(screen, animated);
}

void HostedScreen::popScreen(bool animated)
{
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *outer = qobject_cast<HostedScreen *>(w); outer && outer->popChildScreen(animated))
            return;
    }
    if (ScreenHost *h = host())
        h->popScreen(animated);
}
