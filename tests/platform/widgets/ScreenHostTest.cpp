/*
 * Checks the order of the hooks that ScreenHost runs as screens are presented, pushed, popped and
 * dismissed, and the touch and state rules of ImageButton. Each Probe appends its name and the
 * hook to one shared list. A test that looks at a later step empties the list just before it and
 * then compares the whole list, so an extra, missing or reordered hook fails. The ImageButton
 * tests need no host: they drive a button directly and read its state or count its signals.
 */
#include "HostedScreen.h"
#include "ImageButton.h"
#include "ScreenHost.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// Shared by all probes and outliving them, so the hooks of a deleted screen can still be read.
QStringList g_events;

class Probe : public HostedScreen
{
public:
    explicit Probe(QString name) : m_name(std::move(name)) {}
    void viewDidLoad() override { g_events << m_name + ":load"; }
    void viewWillAppear(bool a) override { HostedScreen::viewWillAppear(a); g_events << m_name + ":willAppear"; }
    void viewDidAppear(bool a) override { HostedScreen::viewDidAppear(a); g_events << m_name + ":didAppear"; }
    void viewWillDisappear(bool a) override { HostedScreen::viewWillDisappear(a); g_events << m_name + ":willDisappear"; }
    void viewDidDisappear(bool a) override { HostedScreen::viewDidDisappear(a); g_events << m_name + ":didDisappear"; }

private:
    QString m_name;
};

struct HostFixture : ::testing::Test
{
    void SetUp() override
    {
        // Must come before setRootScreen(), which already runs the root's first hooks;
        // RootLoadsThenAppears reads exactly those.
        g_events.clear();
        host.resize(320, 568);
        root = new Probe("root");
        host.setRootScreen(root);
    }
    ScreenHost host;
    Probe *root = nullptr;
};
} // namespace

TEST_F(HostFixture, RootLoadsThenAppears)
{
    EXPECT_EQ(g_events, QStringList({"root:load", "root:willAppear", "root:didAppear"}));
    EXPECT_EQ(host.topScreen(), root);
    EXPECT_TRUE(root->isAppearing());
    EXPECT_EQ(root->host(), &host);
}

TEST_F(HostFixture, PresentAndDismissRunHooksInPlatformOrderAndFreeThePresentedScreens)
{
    g_events.clear();
    auto *modal = new Probe("modal");
    host.presentScreen(modal);
    // The new screen loads before the old one is told anything, and both "will" hooks run before
    // either "did" hook.
    EXPECT_EQ(g_events, QStringList({"modal:load", "root:willDisappear", "modal:willAppear", "root:didDisappear",
                                     "modal:didAppear"}));
    EXPECT_EQ(host.topScreen(), modal);
    EXPECT_EQ(host.presentedCount(), 1);

    auto *pushed = new Probe("pushed");
    host.pushScreen(pushed);
    // QPointer turns null when its object is destroyed, so the deletion can be checked without
    // touching a dangling pointer.
    QPointer<Probe> watchModal(modal), watchPushed(pushed);
    g_events.clear();
    pushed->dismissScreen(); // from a pushed screen: the whole presented layer goes
    // The modal logs nothing here, although it goes too: the pushed screen already covered it, so
    // only the top screen and the uncovered root change.
    EXPECT_EQ(g_events, QStringList({"pushed:willDisappear", "root:willAppear", "pushed:didDisappear",
                                     "root:didAppear"}));
    EXPECT_EQ(host.topScreen(), root);
    EXPECT_EQ(host.presentedCount(), 0);
    // Deferred deletions wait for an event loop, which this test does not run, so they are
    // delivered by hand before the pointers are checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watchModal.isNull());
    EXPECT_TRUE(watchPushed.isNull());
}

TEST_F(HostFixture, PushPopKeepTheLayerRootAndIgnoreExtraCalls)
{
    auto *a = new Probe("a");
    host.pushScreen(a);
    g_events.clear();
    host.popScreen();
    EXPECT_EQ(g_events, QStringList({"a:willDisappear", "root:willAppear", "a:didDisappear", "root:didAppear"}));
    g_events.clear();
    host.popScreen();     // the root stays
    host.dismissScreen(); // nothing presented
    EXPECT_TRUE(g_events.isEmpty());
    EXPECT_EQ(host.topScreen(), root);
}

TEST_F(HostFixture, ScreenInsideAnotherScreenReachesTheHost)
{
    auto *container = new Probe("container");
    host.presentScreen(container);
    auto *inner = new Probe("inner");
    // The inner screen is never handed to the host; its parent is its only link, and dismissing
    // from it takes the container away.
    inner->setParent(container);
    EXPECT_EQ(inner->host(), &host);
    inner->dismissScreen();
    EXPECT_EQ(host.topScreen(), root);
}

TEST(ImageButtonTest, ReleaseOutsideIsNotAClickButIsReported)
{
    ImageButton b;
    b.resize(74, 49);
    b.show();
    QSignalSpy clicked(&b, &QAbstractButton::clicked);
    QSignalSpy outside(&b, &ImageButton::touchUpOutside);
    QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(b.currentState(), ImageButton::Highlighted);
    // The release is sent to the button itself, but (200, 200) lies outside its 74 by 49 area.
    QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(200, 200));
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_EQ(outside.count(), 1);
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(outside.count(), 1);
}

TEST(ImageButtonTest, StatePicturesFallBackToNormal)
{
    ImageButton b;
    QPixmap normal(4, 4), selected(4, 4);
    normal.fill(Qt::red);
    selected.fill(Qt::blue);
    b.setBackgroundImage(normal);
    b.setBackgroundImage(selected, ImageButton::Selected);
    EXPECT_EQ(b.currentState(), ImageButton::Normal);
    b.setSelected(true);
    EXPECT_EQ(b.currentState(), ImageButton::Selected);
    b.setEnabled(false);
    // The button is still selected, so Disabled takes precedence over Selected.
    EXPECT_EQ(b.currentState(), ImageButton::Disabled);
    // No picture was set for Disabled, and the getter reports that as null instead of handing back
    // the normal one.
    EXPECT_TRUE(b.backgroundImage(ImageButton::Disabled).isNull());
}

TEST(ImageButtonTest, HidingOrDisablingAHeldButtonEndsTheTouch)
{
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way);
        QWidget window;
        window.resize(200, 200);
        auto *b = new ImageButton(&window);
        b->setGeometry(10, 10, 74, 49);
        window.show();
        QSignalSpy clicked(b, &QAbstractButton::clicked);
        QSignalSpy ended(b, &ImageButton::touchUpOutside);
        QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 5));
        if (way == 0)
            b->hide();
        else
            b->setEnabled(false);
        // The touch ends at the hide or disable itself, before the mouse is released; the later
        // release must add neither a click nor a second report.
        EXPECT_EQ(ended.count(), 1);
        QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(clicked.count(), 0);
        EXPECT_EQ(ended.count(), 1);
    }
}
