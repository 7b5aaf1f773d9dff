#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class HostedScreen;
class QStackedLayout;

// The window's screen stack: a root screen, screens pushed onto it, and screens presented
// modally over it (each presented screen may get pushed screens of its own). Only the top
// screen is visible and it fills the host. Appearance hooks run in the platform's order:
//   leaving->viewWillDisappear, arriving->viewWillAppear, (switch),
//   leaving->viewDidDisappear, arriving->viewDidAppear.
// Switches are immediate; `animated` is passed to the hooks as given. The host owns every
// screen given to it; popped and dismissed screens are deleted later.
class ScreenHost : public QWidget
{
    Q_OBJECT
public:
    explicit ScreenHost(QWidget *parent = nullptr);
    ~ScreenHost() override;

    // Makes `screen` the root (replacing nothing: call once). The root loads and appears.
    void setRootScreen(HostedScreen *screen);
    HostedScreen *rootScreen() const;

    void pushScreen(HostedScreen *screen, bool animated = true);
    // Pops the top screen of the topmost layer; the layer's first screen stays.
    void popScreen(bool animated = true);
    void presentScreen(HostedScreen *screen, bool animated = true);
    // Removes the topmost presented layer with its pushed screens; the root layer stays.
    void dismissScreen(bool animated = true);

    HostedScreen *topScreen() const;
    // The screen a presented layer sits on (nullptr when nothing is presented).
    HostedScreen *presentedScreen() const;
    int presentedCount() const { return int(m_layers.size()) - 1; }

signals:
    void topScreenChanged(HostedScreen *screen);

private:
    using Layer = QList<QPointer<HostedScreen>>;
    void adopt(HostedScreen *screen);
    void switchTo(HostedScreen *leaving, HostedScreen *arriving, bool animated);
    void discard(HostedScreen *screen);

    QStackedLayout *m_stack;
    QList<Layer> m_layers;
};
