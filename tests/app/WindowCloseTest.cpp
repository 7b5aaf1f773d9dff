// The zova program in a real X server: a close the window manager sends (WM_DELETE_WINDOW)
// ends the run whenever it comes, an alert or a question open over the window included.
#include "AppFixture.h"
#include "EventWait.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#ifdef ZOVA_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr int Timeout = kEventWaitMs;

// A private X server for one case, on a display it picks itself.
class XServer
{
public:
    XServer()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (program.isEmpty())
            return;
        m_process.start(program, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                  QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                  QStringLiteral("800x1000x24")});
        if (!m_process.waitForStarted(Timeout))
            return;
        QByteArray out;
        QDeadlineTimer deadline(Timeout);
        while (!out.contains('\n') && !deadline.hasExpired() && m_process.state() == QProcess::Running) {
            m_process.waitForReadyRead(200);
            out += m_process.readAllStandardOutput();
        }
        bool ok = false;
        const int number = out.trimmed().toInt(&ok);
        if (ok)
            m_display = QStringLiteral(":%1").arg(number);
    }
    ~XServer()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(Timeout))
            m_process.kill();
        m_process.waitForFinished(Timeout);
    }
    QString display() const { return m_display; }

private:
    QProcess m_process;
    QString m_display;
};

// What a window manager does to the windows on a display.
class WindowManager
{
public:
    explicit WindowManager(const QString &display)
    {
        m_connection = xcb_connect(display.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_protocols = atom("WM_PROTOCOLS");
        m_delete = atom("WM_DELETE_WINDOW");
    }
    ~WindowManager() { xcb_disconnect(m_connection); }
    bool ok() const { return !xcb_connection_has_error(m_connection) && m_delete != XCB_ATOM_NONE; }

    // The shown top-level window of this title, or 0.
    xcb_window_t shown(const QString &title)
    {
        xcb_window_t found = 0;
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr);
        if (!tree)
            return 0;
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
            xcb_get_window_attributes_reply_t *attributes =
                xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, children[i]), nullptr);
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            xcb_get_geometry_reply_t *geometry =
                xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, children[i]), nullptr);
            const bool sized = geometry && geometry->width > 1; // not a helper window of the toolkit
            std::free(geometry);
            if (!viewable || !sized)
                continue;
            xcb_get_property_reply_t *name = xcb_get_property_reply(
                m_connection, xcb_get_property(m_connection, 0, children[i], XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 1024),
                nullptr);
            if (name
                && QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(name)),
                                     xcb_get_property_value_length(name))
                       == title)
                found = children[i];
            std::free(name);
        }
        std::free(tree);
        return found;
    }

    // The close a window manager sends when the user closes the window.
    void close(xcb_window_t window)
    {
        xcb_client_message_event_t event;
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = m_protocols;
        event.data.data32[0] = m_delete;
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
        xcb_flush(m_connection);
    }

    // A key pressed and let go in `window`, given the focus first (X's key codes; 36 is
    // Return on the server's default map).
    void press(xcb_window_t window, xcb_keycode_t key)
    {
        // Typing goes to the window with the focus, which a window manager would give it.
        xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        for (const uint8_t type : {uint8_t(XCB_KEY_PRESS), uint8_t(XCB_KEY_RELEASE)}) {
            xcb_key_press_event_t event;
            std::memset(&event, 0, sizeof event);
            event.response_type = type;
            event.detail = key;
            event.root = m_root;
            event.event = window;
            event.child = XCB_NONE;
            event.same_screen = 1;
            event.time = XCB_CURRENT_TIME;
            xcb_send_event(m_connection, 0, window,
                           type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                           reinterpret_cast<const char *>(&event));
        }
        xcb_flush(m_connection);
    }

private:
    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return a;
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_protocols = XCB_ATOM_NONE;
    xcb_atom_t m_delete = XCB_ATOM_NONE;
};

bool waitFor(const std::function<bool()> &condition)
{
    QDeadlineTimer deadline(Timeout);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
    return true;
}

constexpr const char *MainTitle = "ZOVA Meter";
constexpr const char *AlertTitle = "Warning";
constexpr xcb_keycode_t Return = 36;

// Without a meter the start tells so in an alert over the window: the close comes while it is
// up, or after its OK.
TEST(WindowCloseTest, ACloseIsObeyedWhileAnAlertHoldsTheWindowAndAfterItsOk)
{
    const struct
    {
        const char *name;
        bool okFirst;
    } cases[] = {{"alert open", false}, {"after its OK", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        XServer x;
        if (x.display().isEmpty())
            GTEST_SKIP() << "no X server (Xvfb) to show the window in";
        WindowManager wm(x.display());
        ASSERT_TRUE(wm.ok());
        QTemporaryDir home;
        QProcess zova;
        QProcessEnvironment env = appEnvironment(home.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), x.display());
        env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
        zova.setProcessEnvironment(env);
        zova.start(QStringLiteral(ZOVA_APP_BINARY), {});
        ASSERT_TRUE(zova.waitForStarted(Timeout));
        xcb_window_t window = 0, alert = 0;
        ASSERT_TRUE(waitFor([&] { return (window = wm.shown(QString::fromLatin1(MainTitle))) != 0; }));
        // The mains notice is read first (Return acknowledges it); the alerts wait for it.
        ASSERT_TRUE(waitFor([&] {
            wm.press(window, Return);
            return (alert = wm.shown(QString::fromLatin1(AlertTitle))) != 0;
        }));
        if (c.okFirst) {
            wm.press(alert, Return);
            ASSERT_TRUE(waitFor([&] { return wm.shown(QString::fromLatin1(AlertTitle)) == 0; }));
        }
        wm.close(window);
        const bool ended = zova.waitForFinished(Timeout);
        if (!ended) {
            zova.kill();
            zova.waitForFinished(Timeout);
        }
        EXPECT_TRUE(ended) << zova.readAllStandardError().toStdString();
        EXPECT_EQ(zova.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(zova.exitCode(), 0);
    }
}

} // namespace
#endif
