/*
 * Watches the application's native X11 events for a WM_DELETE_WINDOW message to one window and,
 * while a modal window is up, queues the given callback and keeps the event from Qt. The
 * constructor resolves two atoms and installs the filter; nativeEventFilter compares events with
 * them and leaves the decision to windowSystemClose. Without XCB support the filter is never
 * installed.
 */
#include "WindowCloseWatch.h"

#include "Logging.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

#if defined(ZOVA_HAVE_XCB) && QT_CONFIG(xcb)
#define ZOVA_WATCH_X11 1
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#endif

namespace {
#ifdef ZOVA_WATCH_X11
xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    // The reply is allocated by xcb with malloc, hence std::free; a null reply yields
    // XCB_ATOM_NONE, which makes the constructor give up.
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}
#endif
} // namespace

WindowCloseWatch::WindowCloseWatch(QWidget *window, std::function<void()> close)
    : m_window(window), m_close(std::move(close))
{
#ifdef ZOVA_WATCH_X11
    auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    m_protocols = internAtom(connection, "WM_PROTOCOLS");
    m_deleteWindow = internAtom(connection, "WM_DELETE_WINDOW");
    if (m_protocols == XCB_ATOM_NONE || m_deleteWindow == XCB_ATOM_NONE)
        return;
    QCoreApplication::instance()->installNativeEventFilter(this);
    m_installed = true;
#endif
}

WindowCloseWatch::~WindowCloseWatch()
{
    if (m_installed && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool WindowCloseWatch::windowHeld()
{
    return QGuiApplication::modalWindow() != nullptr;
}

bool WindowCloseWatch::windowSystemClose()
{
    if (!m_window || !windowHeld())
        return false;
    // Held by a dialog, Qt would drop it: the close goes to the app once this event is done.
    qCInfo(lcApp) << "the window was closed while a dialog was open over it; the dialog goes with it";
    // The callback is copied and the application is the context, so the queued call still runs if
    // this object is destroyed first.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [close = m_close] { close(); }, Qt::QueuedConnection);
    return true;
}

bool WindowCloseWatch::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
#ifdef ZOVA_WATCH_X11
    if (!m_window || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit marks events sent by another client, as a window manager's close message is, so
    // it is masked off before comparing.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto *client = static_cast<const xcb_client_message_event_t *>(message);
    if (client->format != 32 || client->type != m_protocols || client->data.data32[0] != m_deleteWindow)
        return false;
    // A dialog's own close message looks the same except for its window id, so it must pass
    // through here.
    const QWindow *target = m_window->windowHandle();
    if (!target || client->window != xcb_window_t(target->winId()))
        return false;
    return windowSystemClose();
#else
    Q_UNUSED(eventType)
    Q_UNUSED(message)
    return false;
#endif
}
