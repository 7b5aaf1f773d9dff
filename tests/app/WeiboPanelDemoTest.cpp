// Developer → Weibo panel: the compose panel over a picture of the window, and its alert.
#include "AppFixture.h"

#include "I18NDriver.h"

#include "MemorySecretBackend.h"
#include "SFHFKeychainUtils.h"
#include "WBLogInAlertView.h"
#include "WBSendView.h"

#include <QAction>
#include <QMainWindow>
#include <QMenuBar>

#include <gtest/gtest.h>

// Opens the panel through its menu entry in the launched app, checks that panel and alert are both
// up, then dismisses the alert before closing the panel.
TEST_F(AppFixture, DeveloperWeiboPanelShowsThePanelAndItsAlert)
{
    // Set before launch() so that the app already starts with this backend.
    SFHFKeychainUtils::setBackend(std::make_shared<MemorySecretBackend>());
    launch();
    QMainWindow *window = app->window();
    QAction *entry = nullptr;
    // Matched by the translated text, so the lookup holds in whichever language is current.
    for (QAction *action : window->menuBar()->findChildren<QAction *>())
        if (action->text() == I18NDriver::defaultDriver().getString(QStringLiteral("Menu_Weibo_Panel")))
            entry = action;
    ASSERT_TRUE(entry);
    const QSize windowSize = window->size();
    entry->trigger();
    auto *panel = window->findChild<WBSendView *>();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    // It covers the screens, below the menu bar.
    EXPECT_EQ(panel->parentWidget(), window->centralWidget());
    EXPECT_EQ(panel->geometry(), window->centralWidget()->rect());
    // Widget sizes are in logical pixels and the picture in device pixels: at a ratio of 2, a
    // 320x600 window needs a 640x1200 picture.
    EXPECT_EQ(panel->contentImage().size(), windowSize * window->devicePixelRatio());
    auto *alert = window->findChild<WBLogInAlertView *>();
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->isVisible());
    alert->dismissWithClickedButtonIndex(0, false);
    panel->onCloseButtonTouched();
    EXPECT_FALSE(panel->isVisible());
    SFHFKeychainUtils::setBackend(nullptr);
}
