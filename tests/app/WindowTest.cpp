// The phone-sized window, its rotation and its developer menu.
#include "AppFixture.h"

#include "HostedScreen.h"
#include "ScreenHost.h"
#include "TestPickerViewController.h"
#include "TestProtocolViewController.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace {

using WindowTest = AppFixture;

// Searches one level deep, the entries directly in each menu of the menu bar, and returns the
// first match or null. Callers assert on the result before they use it.
QAction *menuAction(QMainWindow *window, const QString &text)
{
    for (QAction *menu : window->menuBar()->actions()) {
        if (!menu->menu())
            continue;
        for (QAction *action : menu->menu()->actions()) {
            // text() returns a copy, so removing the mnemonic marks leaves the action's own label
            // alone; "&Rotate" is found as "Rotate".
            if (action->text().remove(QLatin1Char('&')) == text)
                return action;
        }
    }
    return nullptr;
}

TEST_F(WindowTest, TheScreenIsPhoneSized)
{
    // Only the height follows the option; the width stays 320 in both cases.
    for (const auto &[height, expected] : {std::pair{480, QSize(320, 480)}, std::pair{568, QSize(320, 568)}}) {
        AppDelegate::LaunchOptions options;
        options.screenHeight = height;
        launch(options);
        EXPECT_EQ(app->screenHost()->size(), expected) << height;
        // The app of this pass goes before the next launch with the other height.
        app.reset();
    }
}

TEST_F(WindowTest, RotateSwapsTheSidesAndBack)
{
    launch();
    QAction *rotate = menuAction(app->window(), QStringLiteral("Rotate"));
    ASSERT_NE(rotate, nullptr);
    // Triggering a disabled action does nothing, so the size checks below would fail instead of
    // skipping.
    if (!rotate->isEnabled())
        GTEST_SKIP() << "the root screen does not rotate in this build";
    rotate->trigger();
    EXPECT_EQ(app->screenHost()->size(), QSize(568, 320));
    rotate->trigger();
    EXPECT_EQ(app->screenHost()->size(), QSize(320, 568));
}

TEST_F(WindowTest, RotateLeavesTheScreensOverTheLiveScreenUpright)
{
    launch();
    QAction *rotate = menuAction(app->window(), QStringLiteral("Rotate"));
    ASSERT_NE(rotate, nullptr);
    if (!rotate->isEnabled())
        GTEST_SKIP() << "the root screen does not rotate in this build";
    // A tab container or the settings screen on top: nothing turns.
    app->screenHost()->presentScreen(new HostedScreen, false);
    rotate->trigger();
    EXPECT_EQ(app->screenHost()->size(), QSize(320, 568));
    // With the covering screen gone, the same action turns the window, which shows that the screen
    // on top was what held it upright.
    app->screenHost()->dismissScreen(false);
    rotate->trigger();
    EXPECT_EQ(app->screenHost()->size(), QSize(568, 320));
}

TEST_F(WindowTest, TheDeveloperMenuOpensEachTestScreenOnce)
{
    launch();
    QAction *linkTest = menuAction(app->window(), QStringLiteral("Link test"));
    QAction *pickerTest = menuAction(app->window(), QStringLiteral("Picker test"));
    ASSERT_NE(linkTest, nullptr);
    ASSERT_NE(pickerTest, nullptr);
    // Counted first, so the check at the end holds whatever the launch itself has presented.
    const int presentedBefore = app->screenHost()->presentedCount();
    linkTest->trigger();
    // The second trigger comes with the link test already open and must add nothing: link test and
    // picker test make two more, while a duplicate would make three.
    linkTest->trigger();
    EXPECT_NE(qobject_cast<TestProtocolViewController *>(app->screenHost()->topScreen()), nullptr);
    pickerTest->trigger();
    EXPECT_NE(qobject_cast<TestPickerViewController *>(app->screenHost()->topScreen()), nullptr);
    EXPECT_EQ(app->screenHost()->presentedCount(), presentedBefore + 2);
}

} // namespace
