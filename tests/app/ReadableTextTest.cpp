// Every text on every screen of the app reads against what it is drawn on: the screens are
// walked as a person walks them, in both languages, with recordings and a project's records
// in the store, and each visible label, button, field and list row is checked.
#include "StoreService.h"
#include "AppFixture.h"
#include "../store/StoreTestSupport.h"

#include "BusyOverlay.h"
#include "I18NDriver.h"
#include "MainViewController.h"
#include "NavigationStack.h"
#include "ProjectRules.h"
#include "ScreenHost.h"
#include "SettingManager.h"
#include "UserDefaults.h"
#include "VisibleTexts.h"
#include "WidgetTestSupport.h"
#include "ZOVADBManager.h"
#include "ZOVAEngineerController.h"
#include "ZOVAEngineerDetailContoller.h"
#include "ZOVAHistoryCompareControllerViewController.h"
#include "ZOVAHistoryController.h"
#include "ZOVAMoreController.h"
#include "ZOVATabBarController.h"
#include "ZOVATipsContrller.h"

#include <QDir>
#include <QFrame>
#include <QMainWindow>
#include <QTest>

#include <functional>

namespace {

constexpr double kLeast = 4.5;
constexpr int kCompareHold = 5000; // the compare screen's own pause before its curves

class ReadableTextTest : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        ZOVAHistoryCompareControllerViewController::setHoldMilliseconds(0);
    }
    void TearDown() override
    {
        ZOVAHistoryCompareControllerViewController::setHoldMilliseconds(kCompareHold);
        AppFixture::TearDown();
        UserDefaults::standardUserDefaults().remove(QString(SettingKeys::AppleLanguages));
        I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
    }

    static void fillStore()
    {
        ZOVADBManager &store = StoreService::instance().writer();
        ASSERT_TRUE(store.createAllTableNeeded());
        for (const QString &name : {QStringLiteral("Pump A"), QStringLiteral("泵站二号")})
            ASSERT_GT(store.addHistoryWithDetails(StoreTest::header(name, QStringLiteral("V"), 3), StoreTest::readings(3, name)), 0);
        ZOVAToolModel preset;
        preset.alarmName = QStringLiteral("Mains");
        preset.alarmType = QStringLiteral("V");
        preset.alarmMin = 200;
        preset.alarmMax = 250;
        ASSERT_GT(store.addToolByToolModel(preset), 0);
        const int32_t project =
            store.addEngineerWithModel(ProjectRules::newProject(QStringLiteral("Boiler room"), QStringLiteral("North wing"),
                                                                QString(), QStringLiteral("2014-03-01 10:00:00")));
        for (const QString &name : {QStringLiteral("Inlet valve"), QStringLiteral("出水口")}) {
            ProjectRules::RecordInput in;
            in.engineerID = project;
            in.name = name;
            in.time = QStringLiteral("2014-03-05 14:07:09");
            ZOVAEngineerRecordModel r = ProjectRules::newRecord(in);
            r.engineerRecordCount = QStringLiteral("0");
            ASSERT_GT(store.addEngineerRecordWithModel(r), 0);
        }
    }

    QWidget *window() const { return app->window(); }

public:
    // Called for each text of each screen; `screen` names the screen and the language.
    using Visit = std::function<void(const QString &screen, const VisibleText &text)>;

protected:
    // Hands every visible text of the window to `visit` once the loading covers are down.
    void visitScreen(const QString &screen, const Visit &visit, QWidget *within = nullptr)
    {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const auto covers = window()->findChildren<BusyOverlay *>();
                return std::none_of(covers.begin(), covers.end(), [](const BusyOverlay *c) { return c->isVisible(); });
            },
            Timeout)) << screen.toStdString();
        QCoreApplication::processEvents();
        int texts = 0;
        const QString named = QStringLiteral("%1 [%2]").arg(screen, language);
        VisibleTexts::forEach(
            window(),
            [&](const VisibleText &t) {
                ++texts;
                visit(named, t);
            },
            within);
        EXPECT_GT(texts, 0) << named.toStdString() << " showed no text";
        keepShot(window(), QStringLiteral("walk/%1-%2").arg(screen, language.left(2)));
    }

    // Walks the app's screens as a person does, in English and Chinese, over a store with
    // recordings, a preset and a project with records (the app has one look, the dark one).
    void walk(const Visit &visit);

    ZOVATabBarController *tabs(MainViewController *live, int tab)
    {
        live->jumpToTabBarControllerWithIndex(tab);
        QCoreApplication::processEvents();
        return qobject_cast<ZOVATabBarController *>(app->screenHost()->presentedScreen());
    }

    QString language;
};

void ReadableTextTest::walk(const Visit &visit)
{
    fillStore();
    const auto checkScreen = [&](const QString &screen, QWidget *within = nullptr) { visitScreen(screen, visit, within); };
    for (const char *code : {"en", "zh-Hans"}) {
        language = QString::fromLatin1(code);
        SCOPED_TRACE(code);
        UserDefaults::standardUserDefaults().setStringList(QString(SettingKeys::AppleLanguages), {language});
        launch();
        auto *live = window()->findChild<MainViewController *>();
        ASSERT_TRUE(live);
        // The mains warning over the dimmed live screen, then the live screen once it is read.
        if (live->_warningView->isVisible()) {
            checkScreen(QStringLiteral("mains-warning"), live->_warningView);
            live->_220warningButtonAction();
        }
        checkScreen(QStringLiteral("live"));

        // The alarm banner over the live screen.
        auto *notice = live->findChild<QFrame *>(QStringLiteral("alarmNotice"));
        ASSERT_TRUE(notice);
        notice->show();
        notice->raise();
        checkScreen(QStringLiteral("alarm-banner"));
        notice->hide();

        // History: the list, a viewer, the list choosing for compare, the compare screen.
        ZOVATabBarController *bar = tabs(live, 0);
        ASSERT_TRUE(bar);
        auto *history = qobject_cast<ZOVAHistoryController *>(bar->viewControllers().at(0)->rootViewController());
        ASSERT_TRUE(history);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !history->isLoading(); }, Timeout));
        checkScreen(QStringLiteral("history"));
        history->tableViewDidSelectRow(0);
        QTest::qWait(300);
        checkScreen(QStringLiteral("viewer"));
        bar->viewControllers().at(0)->popViewController(false);
        history->filterButtonAction(HistoryListState::Volt);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !history->isLoading(); }, Timeout));
        history->compareButtonAction();
        history->tableViewDidSelectRow(0);
        history->tableViewDidSelectRow(1);
        checkScreen(QStringLiteral("history-compare"));
        history->doneButtonAction();
        QTest::qWait(300);
        checkScreen(QStringLiteral("compare"));
        bar->viewControllers().at(0)->popViewController(false);
        history->cancelButtonAction();

        // Projects: the list and a project's records.
        bar->setselectedBarIndex(1);
        auto *projects = qobject_cast<ZOVAEngineerController *>(bar->viewControllers().at(1)->rootViewController());
        ASSERT_TRUE(projects);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !projects->isLoading() && !projects->engineerArray().empty(); }, Timeout));
        checkScreen(QStringLiteral("projects"));
        projects->tableViewDidSelectRow(0);
        auto *detail = qobject_cast<ZOVAEngineerDetailContoller *>(bar->viewControllers().at(1)->topViewController());
        ASSERT_TRUE(detail);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !detail->isLoading(); }, Timeout));
        QCoreApplication::processEvents();
        checkScreen(QStringLiteral("project-records"));
        keepShot(window(), QStringLiteral("project-records-%1").arg(language.left(2)));
        bar->viewControllers().at(1)->popViewController(false);

        // Tools, More and the tips.
        bar->setselectedBarIndex(2);
        checkScreen(QStringLiteral("tools"));
        bar->setselectedBarIndex(3);
        auto *more = qobject_cast<ZOVAMoreController *>(bar->viewControllers().at(3)->rootViewController());
        ASSERT_TRUE(more);
        checkScreen(QStringLiteral("more"));
        more->tipsBtnAction();
        QTest::qWait(300);
        checkScreen(QStringLiteral("tips"));
        auto *tips = qobject_cast<ZOVATipsContrller *>(bar->viewControllers().at(3)->topViewController());
        ASSERT_TRUE(tips);
        tips->didSelectRow(0);
        QTest::qWait(300);
        checkScreen(QStringLiteral("tip"));
        app->screenHost()->dismissScreen(false);
        QCoreApplication::processEvents();

        // Settings over the live screen.
        live->settingBtnAction();
        QTest::qWait(300);
        checkScreen(QStringLiteral("settings"));
        app->screenHost()->dismissScreen(false);

        app.reset();
        flushDeferredDeletes();
    }
}

TEST_F(ReadableTextTest, EveryScreenInBothLanguagesReachesFourAndAHalfToOne)
{
    QStringList failures;
    walk([&](const QString &screen, const VisibleText &t) {
        // A text that changes no pixel is covered or faded out: nobody sees it.
        if (!VisibleTexts::glyphBounds(t).isValid())
            return;
        const double ratio = VisibleTexts::strongest(t);
        if (ratio < kLeast)
            failures << QStringLiteral("%1: %2 \"%3\" %4:1").arg(screen, t.where, t.text.left(40)).arg(ratio, 0, 'f', 2);
    });
    EXPECT_TRUE(failures.isEmpty()) << "texts under " << kLeast << ":1 against what they are drawn on:\n"
                                    << failures.join(u'\n').toStdString();
}

} // namespace
