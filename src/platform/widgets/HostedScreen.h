#pragma once

#include <QPointer>
#include <QWidget>

class ScreenHost;

// A full-window screen shown by a ScreenHost. The host calls the four appearance hooks in
// the platform's order; screens build their contents once in viewDidLoad, which the host
// runs before the first appearance (or loadViewIfNeeded() runs it earlier).
class HostedScreen : public QWidget
{
    Q_OBJECT
public:
    explicit HostedScreen(QWidget *parent = nullptr);
    ~HostedScreen() override;

    void loadViewIfNeeded();
    bool isViewLoaded() const { return m_loaded; }

    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated);
    virtual void viewDidAppear(bool animated);
    virtual void viewWillDisappear(bool animated);
    virtual void viewDidDisappear(bool animated);

    // The host that shows this screen (directly or through an enclosing screen), if any.
    ScreenHost *host() const;
    // True between viewWillAppear and viewWillDisappear.
    bool isAppearing() const { return m_appearing; }

    // Convenience forwards to the host; they do nothing when the screen is not hosted.
    void presentScreen(HostedScreen *screen, bool animated = true);
    void dismissScreen(bool animated = true);
    void pushScreen(HostedScreen *screen, bool animated = true);
    void popScreen(bool animated = true);

protected:
    // A screen that keeps a navigation stack of its own (a tab) takes the pushes and pops of
    // the screens inside it: answer true when handled. Others go to the host.
    virtual bool pushChildScreen(HostedScreen *screen, bool animated);
    virtual bool popChildScreen(bool animated);

private:
    friend class ScreenHost;
    QPointer<ScreenHost> m_host;
    bool m_loaded = false;
    bool m_appearing = false;
};
