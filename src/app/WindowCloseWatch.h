#pragma once

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWidget>

#include <functional>

// Every close of the window is obeyed. Qt drops a close the window system sends while a
// dialog holds the window (an alert, a question, a composer): that close is caught here
// before Qt sees it and handed to `close`, on the event loop. A close that no dialog holds
// back reaches the window as usual. Today X11's close message; elsewhere nothing is caught.
class WindowCloseWatch : public QAbstractNativeEventFilter
{
public:
    WindowCloseWatch(QWidget *window, std::function<void()> close);
    ~WindowCloseWatch() override;
    WindowCloseWatch(const WindowCloseWatch &) = delete;
    WindowCloseWatch &operator=(const WindowCloseWatch &) = delete;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

    // Whether a dialog holds the window now, so that Qt would drop a close sent to it.
    static bool windowHeld();
    // A close the window system sent to the window: answers true when it is taken here (a
    // dialog holds the window; `close` runs on the event loop), false when Qt is to have it.
    bool windowSystemClose();

private:
    QPointer<QWidget> m_window;
    std::function<void()> m_close;
    quint32 m_protocols = 0;
    quint32 m_deleteWindow = 0;
    bool m_installed = false;
};
