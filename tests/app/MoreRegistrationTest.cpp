// The More tab's root and the Developer menu's two screens are reachable from the app.
#include "AppFixture.h"

#include "MainViewController.h"
#include "ScreenFactories.h"
#include "ScreenHost.h"
#include "ZOVAAlarmController.h"
#include "ZOVAMoreController.h"
#include "ZOVAVideoShowControllerViewController.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <memory>

namespace {

using MoreRegistrationTest = AppFixture;

// Launches the real app and walks from its menu bar to its screens. The helper finds a Developer
// action by its menu text, and the test triggers it and looks at which screen ends up on top of
// the screen host. Each screen has to be gone before the next is opened, because the live screen
// noted midway is compared and reused later.
QAction *developerAction(QMainWindow *window, const QString &text)
{
    for (QAction *menu : window->menuBar()->actions()) {
        if (!menu->menu() || menu->text() != QStringLiteral("&Developer"))
            continue;
        for (QAction *action : menu->menu()->actions()) {
            // The text must match in full, mnemonic included, so "&Intro video" is found and
            // "Intro video" is not.
            if (action->text() == text)
                return action;
        }
    }
    return nullptr;
}

TEST_F(MoreRegistrationTest, LaunchRegistersTheMoreTabAndTheDeveloperScreens)
{
    // Reset comes before the launch, so the tab root made below has to come from what the launch
    // registers.
    ScreenFactories::reset();
    AppDelegate &delegate = launch();
    std::unique_ptr<HostedScreen> root(ScreenFactories::makeTabRoot(ScreenFactories::MoreTab, true));
    EXPECT_TRUE(qobject_cast<ZOVAMoreController *>(root.get()));

    QAction *editor = developerAction(delegate.window(), QStringLiteral("&Stand-alone alarm editor"));
    ASSERT_TRUE(editor);
    editor->trigger();
    EXPECT_TRUE(qobject_cast<ZOVAAlarmController *>(delegate.screenHost()->topScreen()));
    delegate.screenHost()->dismissScreen(false);

    // With no file at this path the video screen is expected to leave by itself within the 100 ms
    // wait below.
    ZOVAVideoShowControllerViewController::setVideoPathForTesting(QStringLiteral("/nonexistent.mp4"));
    QAction *video = developerAction(delegate.window(), QStringLiteral("&Intro video"));
    ASSERT_TRUE(video);
    // Taken after the editor is dismissed and before the video opens, so it is the screen to come
    // back to.
    HostedScreen *live = delegate.screenHost()->topScreen();
    video->trigger();
    EXPECT_TRUE(qobject_cast<ZOVAVideoShowControllerViewController *>(delegate.screenHost()->topScreen()));
    QTest::qWait(100);
    EXPECT_EQ(delegate.screenHost()->topScreen(), live); // back on the one live screen
    ZOVAVideoShowControllerViewController::setVideoPathForTesting(QString());

    // The live screen's More button opens the tab container on it.
    auto *main = qobject_cast<MainViewController *>(live);
    ASSERT_TRUE(main);
    main->moreButtonAction();
    QCoreApplication::processEvents();
    auto *more = delegate.screenHost()->findChild<ZOVAMoreController *>();
    ASSERT_TRUE(more);
    EXPECT_TRUE(more->isVisible());
    QDir shots(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots"));
    shots.mkpath(QStringLiteral("."));
    delegate.window()->grab().save(shots.filePath(QStringLiteral("app-more-tab.png")));
}

} // namespace
