/*
 * Grabs the given window as a picture, shows a compose panel over that window, then opens a
 * password alert whose login is forwarded to the panel's engine.
 */
#include "WeiboPanelDemo.h"

#include "Logging.h"
#include "WBLogInAlertView.h"
#include "WBSendView.h"
#include "WeiboApp.h"

#include <QPointer>
#include <QWidget>

namespace {

// The alert's login goes to the panel's own engine (the password grant).
class DemoLogIn : public QObject, public WBLogInAlertViewDelegate
{
public:
    // The panel is the QObject parent, so it deletes this object along with itself.
    DemoLogIn(WBSendView *panel) : QObject(panel), m_panel(panel) {}
    void logInAlertViewLogInWithUserID(WBLogInAlertView *, const QString &userID, const QString &password) override
    {
        if (m_panel)
            m_panel->engine()->logInUsingUserID(userID, password);
    }

private:
    QPointer<WBSendView> m_panel;
};

} // namespace

void showWeiboPanelDemo(QWidget *window)
{
    if (!window)
        return;
    // Taken before the panel and the alert exist, so neither appears in the picture.
    const QImage grab = window->grab().toImage();
    auto *panel = new WBSendView(QString::fromLatin1(WeiboApp::kAppKey), QString::fromLatin1(WeiboApp::kAppSecret),
                                 QString(), grab, window);
    panel->show(true);
    auto *alert = new WBLogInAlertView(window);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setDelegate(new DemoLogIn(panel));
    alert->open();
}
