/*
 * Checks the lookups behind the tips and the app links as plain calls, then works the More screen
 * in a hosted window through mouse clicks and direct action calls. Most screen tests go through
 * the fixture's host and screen; those that need their own window size, settings or view order
 * build a local one. Language, user defaults, environment variables and the backup handler are
 * shared by the whole process, so tests that change them put them back at the end. Presenting,
 * pushing and closing screens is followed by a run of the event loop, and pool work is waited for
 * before its result is read.
 */
#include "StoreTestAccess.h"
#include "StoreService.h"
#include "ZOVADBManager.h"
#include "AlertText.h"
#include "AppPaths.h"
#include "BulkExportTestSupport.h"
#include "CopyAndStatementViewController.h"
#include "HostedScreen.h"
#include "I18NController.h"
#include "ImageView.h"
#include "MailComposer.h"
#include "MoreTabModel.h"
#include "ScreenHost.h"
#include "SettingManager.h"
#include "SettingsTestSupport.h"
#include "TipsModel.h"
#include "UISwitch.h"
#include "ZOVAMoreController.h"
#include "ZOVANavigationBar.h"
#include "ZOVATipContentController.h"
#include "ZOVATipsContrller.h"
#include "WidgetTestSupport.h"

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBrowser>
#include <QThreadPool>
#include <QApplication>

#include <atomic>

#include <QScrollBar>
#include <gtest/gtest.h>

namespace {

TEST(TipsModel, LanguageAndIndexPickTheLines)
{
    // Passed in place of the bundled resource, so the expected lines do not depend on the shipped
    // texts. The second table leaves out Current and Resistance on purpose: index 1 in zh-Hans
    // must then give no lines rather than borrow those of the other table.
    const QVariantMap plist{
        {QStringLiteral("Tip"),
         QVariantMap{{QStringLiteral("Voltage"), QStringList{QStringLiteral("v")}},
                     {QStringLiteral("Current"), QStringList{QStringLiteral("c")}},
                     {QStringLiteral("Resistance"), QStringList{QStringLiteral("r1"), QStringLiteral("r2")}},
                     {QStringLiteral("Attention"), QStringList{QStringLiteral("a")}}}},
        {QStringLiteral("Tip-Hanz"), QVariantMap{{QStringLiteral("Voltage"), QStringList{QStringLiteral("电压")}},
                                                 {QStringLiteral("Attention"), QStringList{QStringLiteral("注意")}}}},
    };
    struct Case
    {
        int index;
        const char *language;
        QStringList lines;
    };
    // Indexes 0 to 3 pick Voltage, Current, Resistance and Attention, and an index outside that
    // range (4, -1, 9) falls back to Attention. The language has to match zh-Hans exactly to reach
    // Tip-Hanz: zh-Hans-CN and zh both read the Tip table.
    const Case cases[] = {
        {0, "en", {QStringLiteral("v")}},
        {1, "en", {QStringLiteral("c")}},
        {2, "en", {QStringLiteral("r1"), QStringLiteral("r2")}},
        {3, "en", {QStringLiteral("a")}},
        {4, "en", {QStringLiteral("a")}},
        {-1, "en", {QStringLiteral("a")}},
        {0, "zh-Hans", {QStringLiteral("电压")}},
        {9, "zh-Hans", {QStringLiteral("注意")}},
        {1, "zh-Hans", {}}, // the topic is missing from that table
        {0, "zh-Hans-CN", {QStringLiteral("v")}},
        {0, "zh", {QStringLiteral("v")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TipsModel::lines(c.index, QString::fromLatin1(c.language), plist), c.lines) << c.index << c.language;
    // An explicitly empty map is a table without topics and gives no lines. The calls below leave
    // the argument out instead, and that is what makes them read the bundled resource.
    EXPECT_TRUE(TipsModel::lines(0, QStringLiteral("en"), QVariantMap{}).isEmpty());
    // The bundled resource holds every topic in both tables.
    for (int i = 0; i < TipsModel::RowCount; ++i)
        for (const char *language : {"en", "zh-Hans"})
            EXPECT_FALSE(TipsModel::lines(i, QString::fromLatin1(language)).isEmpty()) << i << language;
}

TEST(MoreTabModel, OnlyWebAddressesOpen)
{
    const struct
    {
        const char *link;
        bool opens;
    } cases[] = {
        {"https://apps.ranvik.example/sebra", true}, {"http://example.org/x", true}, {"HTTPS://EXAMPLE.ORG", true},
        {"Quillo", false}, {"", false}, {"https://", false}, {"ftp://example.org/f", false},
        {"file:///etc/passwd", false}, {"javascript:alert(1)", false}, {"mailto:a@b.c", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MoreTabModel::isOpenableLink(QString::fromLatin1(c.link)), c.opens) << c.link;

    // The bundled list has three apps, so rows 0 to 2 exist. Row 3 is the first past the end and
    // -1 lies before the start; both must give an empty link instead of reading outside the list.
    const MoreTabModel m = MoreTabModel::fromBundle();
    ASSERT_EQ(m.appsArray,
              (QStringList{QStringLiteral("Ranvik Sebra"), QStringLiteral("Ranvik Quillo"), QStringLiteral("Ranvik Fenno")}));
    EXPECT_FALSE(m.downloadLinkForRow(0).isEmpty());
    EXPECT_TRUE(m.downloadLinkForRow(1).isEmpty()); // a word in the link slot
    EXPECT_TRUE(m.downloadLinkForRow(3).isEmpty());
    EXPECT_TRUE(m.downloadLinkForRow(-1).isEmpty());
    EXPECT_TRUE(MoreTabModel::fromSettingPlist({}).appsArray.isEmpty());
}

// Gives each test an English, table-ready process and a counter in place of the cloud backup. The
// screen itself is not opened here, because several tests build their own host.
struct MoreScreenFixture : ::testing::Test
{
    void SetUp() override
    {
        I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
        ASSERT_TRUE(StoreTestAccess::writer().createAllTableNeeded());
        // The handler captures this fixture, so it must not stay installed after the test:
        // TearDown replaces it with an empty one.
        ZOVARootController::setCloudBackupHandler([this] { ++backups; });
    }
    void TearDown() override
    {
        // Waiting comes before the handler is cleared and the fixture goes away, since work still
        // in the pool could otherwise reach a counter that no longer exists.
        QThreadPool::globalInstance()->waitForDone();
        ZOVARootController::setCloudBackupHandler({});
    }
    // The constructor flag goes with the window height: true for 568, false for 480. The events
    // are run at the end so that layout and anything queued by presenting is done before a test
    // measures or clicks.
    void open(int height = 568)
    {
        host.resize(320, height);
        host.setRootScreen(new HostedScreen);
        screen = new ZOVAMoreController(height == 568);
        host.presentScreen(screen);
        host.show();
        QCoreApplication::processEvents();
    }
    ScreenHost host;
    ZOVAMoreController *screen = nullptr;
    // Atomic, so that a backup counted on a pool thread and the reads on the test thread do not
    // race.
    std::atomic<int> backups{0};
};

TEST_F(MoreScreenFixture, LayoutPerHeightWithTheAppTableHidden)
{
    for (int height : {568, 480}) {
        ScreenHost local;
        local.resize(320, height);
        local.setRootScreen(new HostedScreen);
        auto *more = new ZOVAMoreController(height == 568);
        local.presentScreen(more);
        local.show();
        QCoreApplication::processEvents();
        // The row area ends at 408 in the tall window and at 358 in the short one. Its content is
        // 300 high in both, so it fits in 315 but is 35 taller than 265: the short window is the
        // one that has to scroll.
        EXPECT_EQ(more->topScrollView()->geometry(), QRect(0, 93, 320, height == 568 ? 315 : 265));
        EXPECT_EQ(more->topScrollView()->widget()->size(), QSize(320, 300));
        // A widget counts as invisible while its window is hidden, so these two checks mean
        // something only because the host was shown first.
        EXPECT_FALSE(more->moreTableView()->isVisible());
        EXPECT_FALSE(more->specialHonoredImageView()->isVisible());
        EXPECT_EQ(more->moreTableView()->count(), 3); // the hidden table keeps its rows
        EXPECT_FALSE(more->shouldAutorotateToInterfaceOrientation(3));
        local.grab().save(screenshotPath(QStringLiteral("more-%1.png").arg(height)));
    }
}

TEST_F(MoreScreenFixture, CloudSwitchStoresAndStartsOneBackupWhenOn)
{
    open();
    // The first click is expected to turn the switch on, so the stored setting must be off when
    // the screen opens. The last round shows that a second turn on starts a backup again.
    for (bool on : {true, false, true}) {
        // The counter runs on through the rounds, so each one compares with its own start: over
        // on, off, on it goes 1, 1, 2, which gives differences of 1, 0 and 1.
        const int before = backups;
        QTest::mouseClick(screen->icloudSwitch(), Qt::LeftButton);
        QThreadPool::globalInstance()->waitForDone();
        EXPECT_EQ(SettingManager::iCloudTurnOn(), on);
        EXPECT_EQ(screen->icloudSwitch()->isOn(), on);
        EXPECT_EQ(backups - before, on ? 1 : 0) << on;
    }
}

TEST_F(MoreScreenFixture, MeterTitleClosesTheContainerAndPagesPush)
{
    open();
    screen->tipsBtnAction();
    QCoreApplication::processEvents();
    auto *tips = qobject_cast<ZOVATipsContrller *>(host.topScreen());
    ASSERT_TRUE(tips);
    EXPECT_EQ(tips->title(), L("Tips_Title"));
    ASSERT_EQ(tips->tipsTableView()->count(), 4);
    EXPECT_EQ(tips->titleArray().value(3), L("More_Msg_No4"));
    host.grab().save(screenshotPath(QStringLiteral("more-tips.png")));
    // The row number is handed on as the topic index, so the page must show the same lines as the
    // model gives for index 2.
    tips->didSelectRow(2);
    QCoreApplication::processEvents();
    auto *content = qobject_cast<ZOVATipContentController *>(host.topScreen());
    ASSERT_TRUE(content);
    EXPECT_EQ(content->cellIndex(), 2);
    EXPECT_EQ(content->tableSourceArray(), TipsModel::lines(2, QStringLiteral("en")));
    host.grab().save(screenshotPath(QStringLiteral("more-tip-content.png")));
    // Popped from the top down, so that More is the top screen again before the statement page is
    // opened from it.
    content->popViewController();
    tips->popViewController();
    QCoreApplication::processEvents();
    screen->copyRightBtnAction();
    QCoreApplication::processEvents();
    auto *statement = qobject_cast<CopyAndStatementViewController *>(host.topScreen());
    ASSERT_TRUE(statement);
    EXPECT_EQ(statement->contentTextView()->geometry(), QRect(20, 44, 280, 440));
    EXPECT_EQ(statement->contentTextView()->toPlainText(), L("Copy_Right_Content"));
    // What leaves the device is said as it is: the analytics address sends when it is set.
    for (const char *language : {"en", "zh-Hans"}) {
        // Each language's table is read directly, so the Chinese text is checked too although the
        // screen is showing English.
        const QString text = I18NController::shareController().table(QString::fromLatin1(language)).value(QStringLiteral("Copy_Right_Content"));
        EXPECT_TRUE(text.contains(QStringLiteral("analytics_url"))) << language;
        EXPECT_TRUE(text.contains(QStringLiteral("analytics_opt_out=true"))) << language;
    }
    EXPECT_TRUE(statement->contentTextView()->isReadOnly());
    host.grab().save(screenshotPath(QStringLiteral("more-statement.png")));
    statement->popViewController();
    QCoreApplication::processEvents();
    ASSERT_EQ(host.topScreen(), screen);
    // This takes the first button found in the bar, so the test relies on that one being the
    // button that closes the container. Nothing may be left presented after the click.
    screen->navigationBar()->findChild<QAbstractButton *>()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(host.presentedCount(), 0);
}

// Every line of every tip shows whole, in both languages: its row grows to fit its text.
TEST_F(MoreScreenFixture, EveryTipLineShowsWhole)
{
    for (const char *language : {"en", "zh-Hans"}) {
        // The language comes in through the stored preference and a new setup here, not through
        // changeLanguage, so the key has to be removed and the setup run again at the end.
        UserDefaults::standardUserDefaults().setStringList(QStringLiteral("AppleLanguages"), {QString::fromLatin1(language)});
        I18NDriver::defaultDriver().setupInternationEnvironment();
        for (int topic = 0; topic < TipsModel::RowCount; ++topic) {
            SCOPED_TRACE(std::string(language) + " topic " + std::to_string(topic));
            ZOVATipContentController content;
            // Topic and width are set before the views are made, so the rows are built for the
            // right text and wrapped at the width they are shown in.
            content.setCellIndex(topic);
            content.resize(320, 568);
            content.loadViewIfNeeded();
            content.show();
            QListWidget *list = content.contentTableView();
            ASSERT_EQ(list->count(), TipsModel::lines(topic, QString::fromLatin1(language)).size());
            ASSERT_GT(list->count(), 0);
            for (int row = 0; row < list->count(); ++row) {
                const auto *label = qobject_cast<QLabel *>(list->itemWidget(list->item(row)));
                ASSERT_TRUE(label);
                // heightForWidth is the height the wrapped text needs at the label's present
                // width; a smaller label would cut off its last lines. The text is printed on
                // failure to tell which paragraph it was.
                EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
                EXPECT_EQ(label->height(), list->visualItemRect(list->item(row)).height());
                // As tall as its text and the one gap: a short paragraph is as far from the
                // next as a long one (no row padded to a fixed height).
                EXPECT_EQ(label->height(), label->heightForWidth(label->width()));
                EXPECT_EQ(label->contentsMargins().top() + label->contentsMargins().bottom(),
                          ZOVATipContentController::ParagraphGap);
                EXPECT_TRUE(label->alignment() & Qt::AlignTop);
                // The label has to span the whole viewport, otherwise the heights above would have
                // been worked out for a narrower wrap than the list offers.
                EXPECT_EQ(label->width(), list->viewport()->width());
            }
            // One picture per language is enough; the first two letters name it, giving tips-en
            // and tips-zh.
            if (topic == 0)
                keepShot(&content, QStringLiteral("tips-%1").arg(QString::fromLatin1(language).left(2)));
        }
    }
    UserDefaults::standardUserDefaults().remove(QStringLiteral("AppleLanguages"));
    I18NDriver::defaultDriver().setupInternationEnvironment();
    I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
}

TEST_F(MoreScreenFixture, ExportOverlayCoversTheWindowAndTheDateStyleFollowsTheTitle)
{
    open();
    std::vector<std::function<void()>> tasks;
    // Export tasks are stored instead of run, which holds the export at its start for as long as
    // the test needs. The overlay, the progress and the cancel can then be checked without
    // depending on timing.
    screen->exportFlow().setRunner([&](std::function<void(ZOVADBManager &)> task) {
        tasks.push_back([task] { task(StoreTestAccess::writer()); });
    });
    EXPECT_FALSE(screen->chineseDates());
    QTest::mouseClick(screen->exportToLocalBtn(), Qt::LeftButton);
    ASSERT_EQ(tasks.size(), 1u);
    ASSERT_TRUE(screen->exportingView()->isVisible());
    EXPECT_EQ(screen->exportingView()->geometry(), screen->window()->rect());
    // The bar counts in whole thousands: 1234567 becomes 1234, and multiplied back that is
    // 1234000, the remainder of 567 being dropped.
    screen->showProgress(1234567, 2000000);
    EXPECT_EQ(screen->exportProgress()->value() * 1000, 1234000);
    host.grab().save(screenshotPath(QStringLiteral("more-export-overlay.png")));
    QTest::mouseClick(screen->exportCancelBtn(), Qt::LeftButton);
    EXPECT_FALSE(screen->exportingView()->isVisible());
    // The task runs only now, after the cancel, as a slow export would. The recorder has to exist
    // before it starts, so that an alert from the cancelled export would be caught.
    AlertRecorder alerts;
    tasks.front()();
    QCoreApplication::processEvents();
    EXPECT_TRUE(alerts.requests.isEmpty());

    I18NDriver::defaultDriver().changeLanguage(QStringLiteral("zh-Hans"));
    // The language is changed before this screen is made, and the date style is read from the new
    // screen, not from the English one still below it.
    auto *chinese = new ZOVAMoreController(true);
    host.pushScreen(chinese);
    QCoreApplication::processEvents();
    EXPECT_TRUE(chinese->chineseDates());
    host.grab().save(screenshotPath(QStringLiteral("more-zh.png")));
    I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
}

// The bulk mail composer opens over the app window like every other modal, not
// detached in the middle of the screen.
TEST_F(MoreScreenFixture, BulkMailComposerOpensOverTheAppWindow)
{
    open();
    std::vector<std::function<void()>> tasks;
    screen->exportFlow().setRunner([&](std::function<void(ZOVADBManager &)> task) {
        tasks.push_back([task] { task(StoreTestAccess::writer()); });
    });
    screen->cvsBtnAction();
    ASSERT_EQ(tasks.size(), 1u);
    // Running the stored task here stands for the background part of the export; the composer is
    // looked for after the event loop has had its turn.
    tasks.front()();
    QCoreApplication::processEvents();
    MailComposer *composer = nullptr;
    // A dialog with a parent is still a window of its own, so it is found among the top-level
    // widgets and not as a child of the screen. The parent checked below is what ties it to the
    // app window.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *c = qobject_cast<MailComposer *>(top); c && c->isVisible())
            composer = c;
    ASSERT_NE(composer, nullptr);
    EXPECT_EQ(composer->parentWidget(), screen->window());
    EXPECT_TRUE(composer->isModal());
    // Closed here so that no modal window outlives the test and blocks input to the screens of the
    // next one.
    composer->reject();
    QCoreApplication::processEvents();
}

} // namespace

// Turning the cloud switch on says once where the copy goes, naming the folder the
// settings choose ($ZOVA_CLOUD_DIR, then cloud_folder, then $ZOVA_HOME/Cloud), in both
// languages; "told" is kept in the settings file, so later turns say nothing.
TEST_F(MoreScreenFixture, TheCloudSwitchSaysOnceWhereTheCopyGoes)
{
    struct Case
    {
        const char *env, *setting;   // empty: not set
        QString folder;
    };
    const QString home = QDir::cleanPath(AppPaths::home() + QStringLiteral("/Cloud"));
    // The three rows climb the order of precedence: neither set gives the home folder, the setting
    // replaces that, and in the last row both are set and the environment variable wins.
    const Case cases[] = {
        {"", "", home},
        {"", "/srv/sync/zova", QStringLiteral("/srv/sync/zova")},
        {"/mnt/share/meter", "/srv/sync/zova", QStringLiteral("/mnt/share/meter")},
    };
    for (const char *language : {"en", "zh-Hans"}) {
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(language));
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(language) + " env=" + c.env + " setting=" + c.setting);
            UserDefaults &defaults = UserDefaults::standardUserDefaults();
            // Without forgetting that it was told, every case after the first would raise no
            // alert. The folder setting is cleared too, so that a case does not inherit it from
            // the one before.
            defaults.remove(QStringLiteral("cloud_folder_told"));
            defaults.remove(QStringLiteral("cloud_folder"));
            SettingManager::setiCloud(false);
            if (*c.setting)
                defaults.setString(QStringLiteral("cloud_folder"), QString::fromLatin1(c.setting));
            // The variable outlives a case: the last English one leaves /mnt/share/meter set, and
            // the first Chinese one expects the home folder, so it must be unset and not merely
            // left alone.
            if (*c.env)
                qputenv("ZOVA_CLOUD_DIR", c.env);
            else
                qunsetenv("ZOVA_CLOUD_DIR");
            ScreenHost local;
            auto *more = presentOver(local, new ZOVAMoreController(true));
            AlertRecorder alerts;
            // Two of the three clicks turn the switch on, yet a single alert is expected in total;
            // that is what proves the second turn on stays silent.
            for (bool on : {true, false, true}) {
                QTest::mouseClick(more->icloudSwitch(), Qt::LeftButton);
                ASSERT_EQ(SettingManager::iCloudTurnOn(), on);
            }
            QThreadPool::globalInstance()->waitForDone();
            ASSERT_EQ(alerts.requests.size(), 1);
            const QString message = AlertText::plain(alerts.requests[0].message);
            EXPECT_EQ(message, L("Cloud_Backup_Folder_Notice").arg(QDir::toNativeSeparators(c.folder)));
            // Both names must appear whichever of them chose the folder, since the notice also
            // tells how to change it.
            for (const char *name : {"cloud_folder", "ZOVA_CLOUD_DIR"})
                EXPECT_TRUE(message.contains(QLatin1String(name))) << name;
            EXPECT_TRUE(UserDefaults::boolValueOfText(defaults.string(QStringLiteral("cloud_folder_told")).value_or(QString())));
        }
    }
    qunsetenv("ZOVA_CLOUD_DIR");
    UserDefaults::standardUserDefaults().remove(QStringLiteral("cloud_folder"));
    I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
}

// The tab opens with its rows below the navigation bar and at their top, the cloud switch in
// sight: also when the tab container sized the tab before it made its views (after Projects, a
// record's viewer and its share sheet, then History and Tools), and however focus had scrolled
// the rows (Tab to the last one scrolls them). In both languages.
TEST_F(MoreScreenFixture, TheTabOpensAtItsTopWithTheCloudSwitchInSight)
{
    for (const char *language : {"en", "zh-Hans"}) {
        SCOPED_TRACE(language);
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(language));
        for (int height : {568, 480}) {
            SCOPED_TRACE(height);
            // Shown at its size first, its views made after: no resize follows.
            QWidget local;
            local.resize(320, height);
            auto *more = new ZOVAMoreController(height == 568);
            more->setParent(&local);
            // The final size is set before loadViewIfNeeded makes the views, so no later resize
            // event can correct the layout: the geometry has to be right from the start. The local
            // window is the parent and deletes the screen at the end of each pass.
            more->setGeometry(0, 0, 320, height);
            local.show();
            QCoreApplication::processEvents();
            more->loadViewIfNeeded();
            more->viewWillAppear(false);
            QCoreApplication::processEvents();
            QScrollArea *area = more->topScrollView();
            EXPECT_EQ(area->geometry(), QRect(0, 93, 320, height == 568 ? 315 : 265));
            EXPECT_GE(area->y(), more->navigationBar()->geometry().bottom());
            // Only the short window can scroll, its content being 300 high in an area of 265. The
            // scroll position is first proved to be above 0, so that finding 0 after the second
            // viewWillAppear shows a real return to the top.
            if (height == 480) {
                more->copyRightButton()->setFocus(Qt::TabFocusReason);
                area->ensureWidgetVisible(more->copyRightButton());
                ASSERT_GT(area->verticalScrollBar()->value(), 0);
                more->viewWillAppear(false);
                EXPECT_EQ(area->verticalScrollBar()->value(), 0);
            }
            // The switch's rectangle is moved into the viewport's coordinates, where scrolling is
            // already taken into account; containing it means the whole switch is in sight, not
            // just a part.
            const QRect sw(more->icloudSwitch()->mapTo(area->viewport(), QPoint(0, 0)), more->icloudSwitch()->size());
            EXPECT_TRUE(area->viewport()->rect().contains(sw));
        }
        // As the app shows it.
        ScreenHost host;
        host.resize(320, 568);
        host.setRootScreen(new HostedScreen);
        host.presentScreen(new ZOVAMoreController(true));
        host.show();
        QCoreApplication::processEvents();
        keepShot(&host, QStringLiteral("more-top-%1").arg(QString::fromLatin1(language).left(2)));
    }
    I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
}
