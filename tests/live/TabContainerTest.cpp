/*
 * Drives the live screen and its tab container through a ScreenHost and checks opening, choosing,
 * pushing and closing. HostedLive puts the screen in a host; jumpToTabBarControllerWithIndex then
 * presents a container whose four roots come from ScreenFactories, where a test can register its
 * own. Roots that write their appearance hooks to a shared list show the order in which screens
 * load, appear and leave. Deferred deletes are flushed by hand, because no event loop is running
 * to do it.
 */
#include "LiveTestSupport.h"

#include "GAI.h"
#include "UnthrottledViews.h"
#include "ImageButton.h"
#include "ImageView.h"
#include "LiveSupport.h"
#include "NavigationStack.h"
#include "PlaceholderScreen.h"
#include "ScreenFactories.h"
#include "ScreenHost.h"
#include "ZOVACustomTabBar.h"
#include "ZOVANavigationBar.h"
#include "ZOVATabBarController.h"

#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A screen that writes its appearance hooks into a shared log.
class LoggingScreen : public ZOVARootController
{
public:
    LoggingScreen(QString name, QStringList *log) : m_name(std::move(name)), m_log(log) {}
    void viewDidLoad() override { m_log->append(m_name + ".load"); }
    void viewWillAppear(bool a) override { ZOVARootController::viewWillAppear(a); m_log->append(m_name + ".willAppear"); }
    void viewDidAppear(bool a) override { ZOVARootController::viewDidAppear(a); m_log->append(m_name + ".didAppear"); }
    void viewWillDisappear(bool a) override { ZOVARootController::viewWillDisappear(a); m_log->append(m_name + ".willDisappear"); }
    void viewDidDisappear(bool a) override { ZOVARootController::viewDidDisappear(a); m_log->append(m_name + ".didDisappear"); }

private:
    QString m_name;
    QStringList *m_log;
};

// The live screen as the root of a host, on virtual time.
struct HostedLive
{
    explicit HostedLive(int height)
    {
        // Height and the animation switch are static, so they are set before the live screen is
        // built and hosted. They stay in force after this object is gone, until something sets
        // them again.
        MainScreen::setHeight(height);
        MainViewController::setAnimationsEnabled(false);
        live = new MainViewController(timers);
        host.setRootScreen(live);
    }
    // Registered factories capture locals of the test by reference, and the registry outlives the
    // test. Clearing it here also gives each HostedLive made in a loop the default screens again.
    ~HostedLive() { ScreenFactories::reset(); }
    // Null when something other than a tab container is on top, for example after a dismissal.
    ZOVATabBarController *container() const { return qobject_cast<ZOVATabBarController *>(host.topScreen()); }

    // Declared before host and so destroyed after it; the live screen was given this service.
    ManualTimerService timers;
    ScreenHost host;
    MainViewController *live;
};

const char *const kTitles[] = {"History_Title", "Project_Title", "Tool_Title", "More_Title"};

void finishHighlight(ZOVACustomTabBar *bar)
{
    // Setting the time to the full duration applies the end values at once, without waiting. With
    // no animation there is nothing to do.
    if (QPropertyAnimation *a = bar->highlightAnimation())
        a->setCurrentTime(a->duration());
}

} // namespace

TEST(TabContainerTest, EachTabOpensItsRootWithItsButtonDisabledAndTheHighlightOnIt)
{
    for (int height : {480, 568}) {
        for (int tab = 0; tab < 4; ++tab) {
            SCOPED_TRACE(QStringLiteral("height %1 tab %2").arg(height).arg(tab).toStdString());
            HostedLive f(height);
            // An optional tells a factory that was never called from one that was called with
            // false.
            std::optional<bool> flags[4];
            for (int t = 0; t < 4; ++t) {
                ScreenFactories::setTabRoot(t, [&flags, t](bool tall) -> HostedScreen * {
                    flags[t] = tall;
                    return new PlaceholderScreen(QStringLiteral("x"), QStringLiteral("Meter_Title"), tall);
                });
            }
            f.live->jumpToTabBarControllerWithIndex(tab);
            ZOVATabBarController *c = f.container();
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(f.host.presentedCount(), 1);
            EXPECT_EQ(c->selectedIndex(), tab);
            ASSERT_EQ(c->viewControllers().size(), 4);
            // Every tab gets a new root; only Tools and More ask for the taller layout.
            for (int t = 0; t < 4; ++t) {
                ASSERT_TRUE(flags[t].has_value());
                // True only for tabs 2 and 3 at height 568; at 480 every tab gets false.
                EXPECT_EQ(*flags[t], height == 568 && t >= 2) << t;
                auto *root = qobject_cast<ZOVARootController *>(c->viewControllers()[t]->rootViewController());
                ASSERT_NE(root, nullptr);
                // The factory was not given this text, so the title has to come from the code that
                // opens the container.
                EXPECT_EQ(root->title(), LiveSupport::text(kTitles[t]));
            }
            HostedScreen *shown = c->selectedViewController()->topViewController();
            // isVisibleTo is asked because isVisible would be false while the host window itself
            // is not shown.
            EXPECT_TRUE(shown->isVisibleTo(c));
            EXPECT_TRUE(shown->isAppearing());
            ZOVACustomTabBar *bar = c->customTabBar();
            // The bar fills the bottom 50 pixels, so y is 430 at height 480 and 518 at 568. Four
            // buttons of 80 fill its width of 320.
            EXPECT_EQ(bar->geometry(), QRect(0, height - 50, 320, 50));
            for (int t = 0; t < 4; ++t) {
                EXPECT_EQ(bar->button(t)->geometry(), QRect(80 * t, 0, 80, 50));
                EXPECT_EQ(bar->button(t)->isEnabled(), t != tab) << t;
            }
            EXPECT_FALSE(bar->button(tab)->image(ImageButton::Disabled).isNull());
            ASSERT_NE(bar->highlightAnimation(), nullptr);
            EXPECT_EQ(bar->highlightAnimation()->duration(), 300);
            finishHighlight(bar);
            // QRect::center rounds down for even sizes: a rectangle from 0 with width 80 gives 39.
            // Adding 1 gives the true middle, so tab 2 expects 40 + 160 = 200.
            EXPECT_EQ(bar->highlight()->geometry().center() + QPoint(1, 1), QPoint(40 + 80 * tab, 25));
            EXPECT_FALSE(bar->highlight()->image().isNull());
        }
    }
}

TEST(TabContainerTest, PlaceholdersCloseTheContainerAndTheLiveScreenComesBack)
{
    QCoreApplication::setApplicationName("ZOVA Meter");
    const UnthrottledViews unthrottled;
    ASSERT_NE(GAI::sharedInstance().trackerWithTrackingId("UA-TEST-1"), nullptr);
    HostedLive f(568);
    for (int tab = 0; tab < 4; ++tab) {
        SCOPED_TRACE(tab);
        // Baseline for this round, since views from earlier tabs stay in the list. The difference
        // below must be 1: coming back counts once and opening the container adds none.
        const qsizetype views = unthrottled.sentSince().count("MainController");
        f.live->jumpToTabBarControllerWithIndex(tab);
        ZOVATabBarController *c = f.container();
        ASSERT_NE(c, nullptr);
        EXPECT_FALSE(f.live->clockRunning());
        auto *root = qobject_cast<PlaceholderScreen *>(c->selectedViewController()->rootViewController());
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->isTall(), tab >= 2);
        ASSERT_TRUE(root->hasNavigationBar());
        EXPECT_EQ(root->navigationBar()->title(), LiveSupport::text(kTitles[tab]));
        auto *back = qobject_cast<ImageButton *>(root->navigationBar()->leftItem());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->title(), LiveSupport::text("Meter_Title"));
        QPointer<ZOVATabBarController> gone(c);
        QTest::mouseClick(back, Qt::LeftButton);
        EXPECT_EQ(f.host.topScreen(), f.live);
        EXPECT_TRUE(f.live->clockRunning());
        EXPECT_EQ(unthrottled.sentSince().count("MainController") - views, 1);
        // A deferred delete takes effect only when its event is delivered. The QPointer turns null
        // at that moment, which proves that the closed container is not kept.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(gone.isNull());
    }
}

TEST(TabContainerTest, SelectionHappensOnPressAndEachOpeningIsNew)
{
    HostedLive f(480);
    QStringList log;
    int made = 0;
    for (int t = 0; t < 4; ++t) {
        ScreenFactories::setTabRoot(t, [&log, &made, t](bool) -> HostedScreen * {
            ++made;
            return new LoggingScreen(QStringLiteral("tab%1").arg(t), &log);
        });
    }
    f.live->jumpToTabBarControllerWithIndex(0);
    ZOVATabBarController *c = f.container();
    ASSERT_NE(c, nullptr);
    // The root of a tab that is not chosen in this container, tracked to show that closing frees
    // it as well.
    QPointer<HostedScreen> firstRoot = c->viewControllers()[1]->rootViewController();
    log.clear();

    ImageButton *tools = c->customTabBar()->button(2);
    QTest::mousePress(tools, Qt::LeftButton);
    // Chosen on touch-down, before the finger lifts; the roots swap their appearance.
    EXPECT_EQ(c->selectedIndex(), 2);
    EXPECT_FALSE(tools->isEnabled());
    // tab2.load appears only now, so a root is loaded when its tab is first chosen. The old root's
    // willDisappear comes before the new one's willAppear, and the did hooks follow in the same
    // order.
    EXPECT_EQ(log, QStringList({"tab0.willDisappear", "tab2.load", "tab2.willAppear", "tab0.didDisappear",
                                "tab2.didAppear"}));
    QTest::mouseRelease(tools, Qt::LeftButton);
    // The chosen button is disabled: touching it again changes nothing.
    log.clear();
    QTest::mousePress(tools, Qt::LeftButton);
    EXPECT_EQ(c->selectedIndex(), 2);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_TRUE(c->customTabBar()->button(0)->isEnabled());

    // Closed and opened again: four new roots, the old ones gone.
    f.host.dismissScreen(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(firstRoot.isNull());
    f.live->jumpToTabBarControllerWithIndex(1);
    EXPECT_EQ(made, 8);
    EXPECT_EQ(f.container()->selectedIndex(), 1);
}

TEST(TabContainerTest, PushAndPopInsideATabKeepTheBarAndRunTheHooksInOrder)
{
    HostedLive f(568);
    QStringList log;
    ScreenFactories::setTabRoot(ScreenFactories::ProjectsTab,
                                [&log](bool) -> HostedScreen * { return new LoggingScreen("root", &log); });
    f.live->jumpToTabBarControllerWithIndex(1);
    ZOVATabBarController *c = f.container();
    ASSERT_NE(c, nullptr);
    NavigationStack *stack = c->selectedViewController();
    HostedScreen *root = stack->rootViewController();
    EXPECT_EQ(log, QStringList({"root.load", "root.willAppear", "root.didAppear"}));

    log.clear();
    auto *detail = new LoggingScreen("detail", &log);
    root->pushScreen(detail);
    EXPECT_EQ(log, QStringList({"detail.load", "root.willDisappear", "detail.willAppear", "root.didDisappear",
                                "detail.didAppear"}));
    // Still inside the container, above its bar's row.
    EXPECT_EQ(f.host.topScreen(), c);
    EXPECT_EQ(stack->count(), 2);
    EXPECT_EQ(stack->topViewController(), detail);
    EXPECT_TRUE(c->customTabBar()->isVisibleTo(c));

    log.clear();
    QPointer<HostedScreen> popped(detail);
    detail->popScreen();
    // No load this time, because the root was loaded when it first appeared and is only uncovered.
    EXPECT_EQ(log, QStringList({"detail.willDisappear", "root.willAppear", "detail.didDisappear", "root.didAppear"}));
    EXPECT_EQ(stack->count(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(popped.isNull());

    // Popping the root does nothing, inside or outside the tab.
    log.clear();
    root->popScreen();
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(f.host.topScreen(), c);

    // Dismissing the container takes the tab's top screen away with it.
    f.host.dismissScreen(false);
    EXPECT_EQ(log, QStringList({"root.willDisappear", "root.didDisappear"}));
}

TEST(TabContainerTest, SettingsOpenOverTheLiveScreenAndCloseAgain)
{
    for (int height : {480, 568}) {
        SCOPED_TRACE(height);
        // Built inside the loop, so its destructor drops the settings factory registered below and
        // the next height starts with the placeholder again.
        HostedLive f(height);
        // Without a registered screen, a placeholder titled for settings.
        f.live->settingBtnAction();
        auto *placeholder = qobject_cast<PlaceholderScreen *>(f.host.topScreen());
        ASSERT_NE(placeholder, nullptr);
        EXPECT_EQ(placeholder->navigationBar()->title(), LiveSupport::text("Setting_title"));
        auto *cancel = qobject_cast<ImageButton *>(placeholder->navigationBar()->leftItem());
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(cancel->title(), LiveSupport::text("Cancel_Title"));
        QTest::mouseClick(cancel, Qt::LeftButton);
        EXPECT_EQ(f.host.topScreen(), f.live);

        std::optional<bool> tall;
        ScreenFactories::setSettingsScreen([&tall](bool t) -> HostedScreen * {
            tall = t;
            return new ZOVARootController;
        });
        f.live->settingBtnAction();
        // An empty optional equals neither true nor false, so this also fails if the factory was
        // not called.
        EXPECT_EQ(tall, height == 568);
        EXPECT_EQ(f.host.presentedCount(), 1);
    }
}

TEST(TabContainerTest, ContainerStaysUpright)
{
    const struct { int orientation; bool accepted; } cases[] = {{0, false}, {1, true}, {2, false},
                                                                 {3, false}, {4, false}, {5, false}};
    for (const auto &c : cases)
        EXPECT_EQ(ZOVATabBarController::shouldAutorotateToInterfaceOrientation(c.orientation), c.accepted)
            << c.orientation;
    // shouldAutorotate answers the other way round for 1 and 2, so the two checks cannot stand in
    // for each other.
    EXPECT_TRUE(ZOVATabBarController::shouldAutorotate(2));
    EXPECT_FALSE(ZOVATabBarController::shouldAutorotate(1));
}

TEST(TabContainerTest, ScreenshotsOfEachTab)
{
    for (int height : {480, 568}) {
        HostedLive f(height);
        // The window takes the same height that MainScreen was given, so the picture matches the
        // layout.
        f.host.resize(320, height);
        f.host.show();
        for (int tab = 0; tab < 4; ++tab) {
            f.live->jumpToTabBarControllerWithIndex(tab);
            // Brought to its end so that the picture shows the highlight at rest on the tab. The
            // test checks only that the image could be saved, for example as tabs-568-2.png, and
            // compares no pixels.
            finishHighlight(f.container()->customTabBar());
            EXPECT_TRUE(f.host.grab().save(screenshotPath(QStringLiteral("tabs-%1-%2.png").arg(height).arg(tab))));
            // Closes the container so that the next round opens a new one over the live screen.
            f.host.dismissScreen(false);
        }
    }
}
