/*
 * Checks the behaviour that screens take from ZOVARootController, from the extremes of a reading
 * list and CSV export to notifications, backup, navigation and alerts. The tests use bare
 * controllers, and those about navigation and tracking put them in a ScreenHost. Several go
 * through process-wide objects such as the notification center, the alert answerer and the backup
 * handler, so what is set there stays until something resets it. The file tests work below the
 * folder named by ZOVA_HOME.
 */
#include "GAI.h"
#include "UnthrottledViews.h"
#include "ImageButton.h"
#include "LocalNotificationCenter.h"
#include "ScreenHost.h"
#include "TestHome.h"
#include "ZOVANavigationBar.h"
#include "ZOVARootController.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QThreadPool>

#include <atomic>

#include <gtest/gtest.h>

namespace {
constexpr float OL = 100000.0f;

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

TEST(RootControllerTest, MinimumAndMaximumSkipOnlyTheirOwnOverRange)
{
    // The maximum passes over OL and the minimum passes over -OL; each treats the other sign as an
    // ordinary value. So {-OL, OL} gives a maximum of -OL and a minimum of OL. If everything is
    // passed over, the marker itself comes back, and an empty list gives 0.
    struct Case { QList<float> values; float max, min; };
    const Case cases[] = {
        {{1.5f, 3.0f, OL, OL}, 3.0f, 1.5f},
        {{}, 0.0f, 0.0f},
        {{OL}, OL, OL},
        {{-OL, 2.0f}, 2.0f, 2.0f},
        {{-OL, -2.0f, 7.0f}, 7.0f, -2.0f},
        {{-OL}, -OL, -OL},
        {{-OL, OL}, -OL, OL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.values.size());
        EXPECT_EQ(ZOVARootController::findMaxIgnoreOL(c.values), c.max);
        EXPECT_EQ(ZOVARootController::findMinIgnoreOL(c.values), c.min);
    }
}

TEST(RootControllerTest, WriteFileReplacesAtomicallyAndKeepsNamesInsideDocuments)
{
    ZOVARootController screen;
    const QString docs = QDir(qEnvironmentVariable("ZOVA_HOME")).filePath("Documents");
    ASSERT_TRUE(screen.writeFile(QString::fromUtf8("a,b\n\u03A9,1\n"), "abc"));
    EXPECT_EQ(readAll(docs + "/abc.csv"), QString::fromUtf8("a,b\n\u03A9,1\n").toUtf8());
    ASSERT_TRUE(screen.writeFile("second", "abc"));
    EXPECT_EQ(readAll(docs + "/abc.csv"), "second");

    struct Case { QString name, file; };
    // Slashes and NUL become underscores, and so does a leading dot: ../../x turns into .._.._x
    // and then _._.._x. Dots further in stay, since without slashes they cannot lead out of the
    // folder.
    const Case cases[] = {{"../../x", "_._.._x.csv"}, {"a/b", "a_b.csv"}, {".hidden", "_hidden.csv"},
                          {QString("n") + QChar(0) + "ul", "n_ul.csv"}, {"", "(null).csv"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        EXPECT_EQ(ZOVARootController::csvFileNameFor(c.name), c.file);
        ASSERT_TRUE(screen.writeFile("x", c.name));
        EXPECT_TRUE(QFile::exists(docs + "/" + c.file));
    }
    EXPECT_FALSE(QFile::exists(QDir(docs).filePath("../../x.csv")));
}

TEST(RootControllerTest, WriteFileReportsAFailure)
{
    ZOVARootController screen;
    const QString docs = QDir(qEnvironmentVariable("ZOVA_HOME")).filePath("Documents");
    QDir().mkpath(docs + "/blocked.csv"); // a folder where the file should go
    EXPECT_FALSE(screen.writeFile("x", "blocked"));
}

TEST(RootControllerTest, CancellingAKeyCancelsOnlyTheFirstMatch)
{
    auto &center = LocalNotificationCenter::defaultCenter();
    center.cancelAllLocalNotifications();
    const QDateTime at = QDateTime::currentDateTime().addSecs(3600);
    // The clock is pinned one hour before the first fire date, so the notifications lie in the
    // future however slowly the test runs.
    center.setClock([at] { return at.addSecs(-3600); });
    ZOVARootController screen;
    LocalNotification plain;
    plain.fireDate = at;
    center.scheduleLocalNotification(plain); // no user info: passed over
    screen.creatNotification(at, "tolv", "tolv");
    screen.creatNotification(at.addSecs(1), "tolv", "tolv");
    screen.cancelNotificationWithKey("tolv");
    auto left = center.scheduledLocalNotifications();
    // The plain notification and the later tolv one remain: one cancel removes a single match,
    // here the one scheduled first.
    ASSERT_EQ(left.size(), 2);
    EXPECT_TRUE(left[0].userInfo.isEmpty());
    EXPECT_EQ(left[1].fireDate, at.addSecs(1));
    EXPECT_EQ(left[1].userInfo.value("key"), "tolv");
    EXPECT_EQ(left[1].applicationIconBadgeNumber, 0);
    screen.cancelNotificationWithKey("other");
    EXPECT_EQ(center.scheduledLocalNotifications().size(), 2);
}

TEST(RootControllerTest, AlertIndexOneStartsACloudSyncInTheBackground)
{
    std::atomic<int> syncs{0};
    ZOVARootController::setCloudBackupHandler([&] { ++syncs; });
    ZOVARootController screen;
    screen.alertView(0, 0);
    screen.alertView(0, 1);
    // Waits up to two seconds for the pool, so that an extra sync started by index 0 would be
    // counted too.
    QThreadPool::globalInstance()->waitForDone(2000);
    EXPECT_EQ(syncs.load(), 1);
    screen.icloudBackup();
    EXPECT_EQ(syncs.load(), 2);
    // The handler refers to the local counter and is kept beyond this screen, so it has to be
    // cleared before the test ends.
    ZOVARootController::setCloudBackupHandler({});
    screen.icloudBackup(); // nothing set: nothing happens
    EXPECT_EQ(syncs.load(), 2);
}

TEST(RootControllerTest, NavigationButtonsAndLeavingAScreen)
{
    ScreenHost host;
    auto *root = new ZOVARootController;
    host.setRootScreen(root);
    auto *modal = new ZOVARootController;
    host.presentScreen(modal);
    modal->setTitle("History");
    ImageButton *back = modal->initBackButtonItem("Meter");
    EXPECT_EQ(back->size(), QSize(59, 31));
    EXPECT_EQ(back->title(), "Meter");
    EXPECT_EQ(back->font().pixelSize(), 12);
    EXPECT_EQ(modal->navigationBar()->leftItem(), back);
    EXPECT_EQ(modal->navigationBar()->title(), "History");
    int rightTaps = 0;
    ImageButton *right = modal->initRightButtonItem("Edit", [&] { ++rightTaps; });
    QTest::mouseClick(right, Qt::LeftButton);
    EXPECT_EQ(rightTaps, 1);
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(host.topScreen(), root);
    EXPECT_TRUE(root->shouldAutorotateToInterfaceOrientation(2));
}

TEST(RootControllerTest, TrackedNameReachesAnalyticsOnlyWhenSet)
{
    QCoreApplication::setApplicationName("ZOVA Meter");
    const UnthrottledViews unthrottled;
    ASSERT_NE(GAI::sharedInstance().trackerWithTrackingId("UA-TEST-2"), nullptr);
    ScreenHost host;
    auto *root = new ZOVARootController;
    host.setRootScreen(root); // no name yet: nothing reported
    auto *named = new ZOVARootController;
    // Set before the screen is presented, as presenting it is what sends the view. The exact list
    // below also shows that the unnamed root sent nothing.
    named->setTrackedViewName("HistoryController");
    host.presentScreen(named);
    EXPECT_EQ(unthrottled.sentSince(), QStringList({"HistoryController"}));
}

TEST(RootControllerTest, AlertAnswersComeBackThroughTheScreen)
{
    struct Screen : ZOVARootController
    {
        void alertView(int tag, int index) override { answers.append({tag, index}); }
        QList<QPair<int, int>> answers;
    };
    // Answers with the last button: one button gives index 0, which alertView then receives along
    // with tag 3062.
    Alert::setAnswerer([](const Alert::Request &r) { return std::optional<int>(r.buttons.size() - 1); });
    Screen screen;
    Alert::Request r;
    r.tag = 3062;
    r.title = "Warning";
    r.buttons = QStringList({"OK"});
    screen.showAlert(r);
    // Lets pending events run, so an answer that is posted and not delivered directly still
    // arrives before the check.
    QTest::qWait(0);
    EXPECT_EQ(screen.answers, (QList<QPair<int, int>>{{3062, 0}}));
    Alert::setAnswerer({});
}

TEST(RootControllerTest, BackupWithTheCloudSwitchOffChangesNothing)
{
    ZOVARootController screen;
    screen.icloudBackup(); // "iCouldOn" absent: no manager, nothing happens
    const QString cloud = QDir(qEnvironmentVariable("ZOVA_HOME")).filePath("Cloud");
    // The folder may be absent or present but empty; what matters is that no backup was put into
    // it.
    EXPECT_TRUE(!QDir(cloud).exists() || QDir(cloud).isEmpty());
}
