#include "ShareSheet.h"
#include "ZPRFacebook.h"

#include "Alert.h"
#include "AppStyle.h"
#include "I18NDriver.h"
#include "TestHome.h"
#include "WidgetTestSupport.h"

#include <QAbstractButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

struct RecordingHost : QObject, ShareSheetDelegate
{
    QList<QPair<int, QString>> reports;
    void societyLoginInWithType(int code, const QString &name) override { reports.append({code, name}); }
};

// A facade whose login the test finishes by hand.
struct FakeFacebook : ZPRFacebook
{
    // Way back into the sheet: tests call the login callbacks through this pointer, which stays
    // null until a delegate is handed over.
    ZPRFacebookDelegate *d = nullptr;
    QRect frame;
    int logins = 0;
    int inits = 0;
    QStringList posts;
    // Returns the fixture's own object, so nothing is created here and the caller gets no
    // ownership. The frame is kept because a test compares it with the expected panel position.
    ZPRFacebook *initWithDelegate(ZPRFacebookDelegate *delegate, const QRect &f) override
    {
        d = delegate;
        frame = f;
        ++inits;
        return this;
    }
    // Counts and returns without calling back, which leaves the login pending until the test
    // finishes it.
    void login() override { ++logins; }
    void publishStream(const QString &message) override { posts << message; }
    ZPRFacebookDelegate *delegate() const override { return d; }
    void setDelegate(ZPRFacebookDelegate *delegate) override { d = delegate; }
};

// Translates the mail title alone; other keys come back unchanged, so expected button titles in
// the tests are plain keys such as Twitter_Title. The result "Email" selects the layout with tag
// 2.
QString englishLookup(const QString &key)
{
    return key == QLatin1String("Mail_ActionSheet_Title") ? QStringLiteral("Email") : key;
}

class ShareSheetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ShareSheet::setLookup(englishLookup);
        // The flag is read when the sheet asks, not when the hook is installed, so a test can go
        // offline between two clicks.
        ShareSheet::setNetworkCheck([this] {
            ++networkChecks;
            return online;
        });
        // Records the alert and picks button 0 at once, so no test waits for a person to close it.
        Alert::setAnswerer([this](const Alert::Request &r) -> std::optional<int> {
            alerts.append(r);
            return 0;
        });
        ZPRFacebook::setSharedController(&facebook);
        // The current value of answer is returned at each show. Left empty, it gives no button
        // index at all.
        ActionSheet::setAnswerer([this](const ActionSheet::Request &r) -> std::optional<int> {
            shown.append(r);
            return answer;
        });
    }
    // The hooks capture this fixture and the shared controller pointer refers to one of its
    // members, so both must be cleared before the fixture is destroyed. The delegate goes too,
    // because the hosts are locals of the tests while the sheet object lives on.
    void TearDown() override
    {
        ActionSheet::setAnswerer({});
        Alert::setAnswerer({});
        ShareSheet::setNetworkCheck({});
        ZPRFacebook::setSharedController(nullptr);
        ShareSheet::setLookup({});
        ShareSheet::shareManger().setDelegate(nullptr);
    }
    TestHome home;
    FakeFacebook facebook;
    QList<ActionSheet::Request> shown;
    std::optional<int> answer;
    bool online = true;
    int networkChecks = 0;
    QList<Alert::Request> alerts;
};

// The mail title decides the layout by an exact, case-sensitive match: "Email" gives tag 2 with
// Facebook and Twitter, while "email" and "E-mail" give tag 4 with Weibo. The to-local target is
// appended last in either layout.
TEST_F(ShareSheetTest, LayoutsByTheTranslatedMailTitle)
{
    const struct
    {
        const char *mail;
        bool withLocal;
        int tag;
        QStringList buttons;
    } cases[] = {
        {"Email", false, 2, {"Email", "FaceBook_Title", "Twitter_Title"}},
        {"Email", true, 2, {"Email", "FaceBook_Title", "Twitter_Title", "To_Local_Title"}},
        {"email", false, 4, {"email", "Weibo_Title"}},
        {"E-mail", true, 4, {"E-mail", "Weibo_Title", "To_Local_Title"}},
        {"邮件", false, 4, {"邮件", "Weibo_Title"}},
    };
    for (const auto &c : cases) {
        const auto lookup = [&](const QString &key) {
            return key == QLatin1String("Mail_ActionSheet_Title") ? QString::fromUtf8(c.mail) : key;
        };
        const ActionSheet::Request r = ShareSheet::targetSheet(c.withLocal, lookup);
        EXPECT_EQ(r.tag, c.tag) << c.mail;
        EXPECT_EQ(r.otherButtonTitles, c.buttons) << c.mail;
        EXPECT_EQ(r.cancelButtonTitle, QStringLiteral("Cancel_Title"));
        // Cancel comes right after the other buttons, so its index moves with the layout: 2 for
        // two titles, 4 for four.
        EXPECT_EQ(r.cancelButtonIndex(), c.buttons.size());
    }
}

// The same position means different things per layout. Position 2 is Twitter in tag 2, Cancel in
// tag 4 without the to-local target and ToLocal (code 5) in tag 4 with it, so the handler needs
// both the tag and the button count.
TEST_F(ShareSheetTest, EveryPositionOfEveryLayoutReportsItsTargetAndCancelNothing)
{
    const struct
    {
        int tag;
        bool withLocal;
        int position;
        // Empty means nothing is reported straight after the click, which holds for Cancel and
        // also for Facebook, whose report waits for the login.
        std::optional<QPair<int, QString>> report;
        bool facebookLogin;
    } cases[] = {
        {2, false, 0, QPair<int, QString>{0, "Email"}, false},
        {2, false, 1, std::nullopt, true},
        {2, false, 2, QPair<int, QString>{2, "Twitter"}, false},
        {2, false, 3, std::nullopt, false}, // Cancel, not to-local
        {2, true, 3, QPair<int, QString>{5, "ToLocal"}, false},
        {2, true, 4, std::nullopt, false},
        {4, false, 0, QPair<int, QString>{0, "Email"}, false},
        {4, false, 1, QPair<int, QString>{3, "Weibo"}, false},
        {4, false, 2, std::nullopt, false}, // Cancel, not to-local
        {4, true, 2, QPair<int, QString>{5, "ToLocal"}, false},
        {4, true, 3, std::nullopt, false},
    };
    for (const auto &c : cases) {
        RecordingHost host;
        ShareSheet &sheet = ShareSheet::shareManger();
        sheet.setDelegate(&host);
        // The fake lives through the whole loop, so a case is judged by the increase and not by
        // the total.
        const int loginsBefore = facebook.logins;
        const auto lookup = [&](const QString &key) {
            return key == QLatin1String("Mail_ActionSheet_Title") ? QString(c.tag == 2 ? "Email" : "Mail") : key;
        };
        sheet.actionSheetClickedButtonAtIndex(ShareSheet::targetSheet(c.withLocal, lookup), c.position);
        const QString what = QStringLiteral("tag %1 local %2 position %3").arg(c.tag).arg(c.withLocal).arg(c.position);
        if (c.report) {
            ASSERT_EQ(host.reports.size(), 1) << what.toStdString();
            EXPECT_EQ(host.reports.first(), *c.report) << what.toStdString();
        } else {
            EXPECT_TRUE(host.reports.isEmpty()) << what.toStdString();
        }
        EXPECT_EQ(facebook.logins - loginsBefore, c.facebookLogin ? 1 : 0) << what.toStdString();
        // Reported codes go 0, 1, 2, 3, 5; the tag value 4 must not leak out as a target code.
        for (const auto &r : host.reports)
            EXPECT_NE(r.first, 4);
    }
}

TEST_F(ShareSheetTest, OnlyTheNetworkTargetsAskForTheNetwork)
{
    const struct
    {
        const char *mail; // picks the layout
        int position;     // in the sheet with the to-local target
        bool online;
        // Code the host should receive, or empty when the pick is blocked by the network or is
        // still waiting for Facebook.
        std::optional<int> reported;
        bool facebookLogin;
        bool networkAlert;
    } cases[] = {
        // Offline: e-mail (the Outbox stands in for a mail program) and saving locally still work.
        {"Email", 0, false, 0, false, false},
        {"Email", 3, false, 5, false, false},
        {"Mail", 0, false, 0, false, false},
        {"Mail", 2, false, 5, false, false},
        // The network targets give the alert instead, and Facebook does not even start its login.
        {"Email", 1, false, std::nullopt, false, true},
        {"Email", 2, false, std::nullopt, false, true},
        {"Mail", 1, false, std::nullopt, false, true},
        // Online every target goes through.
        {"Email", 0, true, 0, false, false},
        {"Email", 1, true, std::nullopt, true, false},
        {"Email", 2, true, 2, false, false},
        {"Email", 3, true, 5, false, false},
        {"Mail", 1, true, 3, false, false},
        {"Mail", 2, true, 5, false, false},
    };
    for (const auto &c : cases) {
        const QString what = QStringLiteral("%1 position %2 %3").arg(c.mail).arg(c.position).arg(c.online ? "online" : "offline");
        SCOPED_TRACE(what.toStdString());
        RecordingHost host;
        ShareSheet &sheet = ShareSheet::shareManger();
        sheet.setDelegate(&host);
        online = c.online;
        // Alerts pile up in the fixture, so they are emptied per case to let the size check mean
        // this click alone.
        alerts.clear();
        const int loginsBefore = facebook.logins;
        const auto lookup = [&](const QString &key) {
            return key == QLatin1String("Mail_ActionSheet_Title") ? QString::fromLatin1(c.mail) : key;
        };
        // Built with the to-local target throughout, so that target is position 3 in the Email
        // layout and 2 in the other.
        sheet.actionSheetClickedButtonAtIndex(ShareSheet::targetSheet(true, lookup), c.position);
        ASSERT_EQ(host.reports.size(), c.reported ? 1 : 0);
        if (c.reported) {
            EXPECT_EQ(host.reports.first().first, *c.reported);
        }
        EXPECT_EQ(facebook.logins - loginsBefore, c.facebookLogin ? 1 : 0);
        ASSERT_EQ(alerts.size(), c.networkAlert ? 1 : 0);
        if (c.networkAlert) {
            EXPECT_EQ(alerts[0].title, QStringLiteral("NETWORK_WARNING"));
            EXPECT_EQ(alerts[0].message, QString());
            EXPECT_EQ(alerts[0].buttons, QStringList{QStringLiteral("OK")});
        }
    }
    // Showing the sheet never asks: only a picked network target does.
    networkChecks = 0;
    // With no button picked, two shows must leave the count at zero. The table above has already
    // raised it, hence the reset.
    answer = std::nullopt;
    QWidget view;
    ShareSheet::shareManger().ShowShareSheetFromTabWithLocal(&view);
    ShareSheet::shareManger().ShowShareSheetInView(&view);
    EXPECT_EQ(networkChecks, 0);
}

// Follows one pick through both outcomes: a cancelled login reports nothing, and a second pick
// with a successful login reports code 1 exactly once.
TEST_F(ShareSheetTest, FacebookIsReportedOnlyAfterASuccessfulLogin)
{
    RecordingHost host;
    ShareSheet &sheet = ShareSheet::shareManger();
    sheet.setDelegate(&host);
    answer = 1;
    QWidget view;
    sheet.ShowShareSheetInView(&view);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(facebook.logins, 1);
    EXPECT_EQ(facebook.frame, QRect(0, 50, 320, 400));
    EXPECT_TRUE(host.reports.isEmpty());
    facebook.d->ZPRFaceBookDidNotLogin(&facebook, true); // cancelled panel
    EXPECT_TRUE(host.reports.isEmpty());
    // A cancelled attempt must not block a new one, so the same target is picked again before the
    // success callback.
    sheet.ShowShareSheetInView(&view);
    facebook.d->ZPRFaceBookDidLogin(&facebook);
    ASSERT_EQ(host.reports.size(), 1);
    EXPECT_EQ(host.reports.first(), (QPair<int, QString>{1, "FaceBook"}));
}

TEST_F(ShareSheetTest, WithoutADelegateChoicesAreDroppedButFacebookStillLogsIn)
{
    ShareSheet &sheet = ShareSheet::shareManger();
    sheet.setDelegate(nullptr);
    QWidget view;
    // Mail, Twitter and to-local in the four-button sheet; Facebook at position 1 is handled below
    // because it starts a login even with no delegate.
    for (int position : {0, 2, 3}) {
        answer = position;
        sheet.ShowShareSheetWithLocal(&view);
    }
    answer = 1;
    sheet.ShowShareSheetInView(&view);
    EXPECT_EQ(facebook.logins, 1);
    facebook.d->ZPRFaceBookDidLogin(&facebook); // nobody to tell; nothing breaks
}

// Two lifetime rules: the sheet must not keep a dangling host, and setting a delegate replaces the
// former one instead of adding to it.
TEST_F(ShareSheetTest, ADestroyedHostHearsNothingAndTheLastHostSetWins)
{
    ShareSheet &sheet = ShareSheet::shareManger();
    QWidget view;
    answer = 1;
    {
        RecordingHost gone;
        sheet.setDelegate(&gone);
        sheet.ShowShareSheetInView(&view); // Facebook login still running when the host goes
    }
    facebook.d->ZPRFaceBookDidLogin(&facebook); // must not reach the destroyed host
    // The test did not clear the delegate itself, so the sheet has to notice that the host is
    // gone.
    EXPECT_EQ(sheet.delegate(), nullptr);

    RecordingHost first, second;
    sheet.setDelegate(&first);
    sheet.setDelegate(&second);
    answer = 0;
    sheet.ShowShareSheetFromTabWithLocal(&view);
    EXPECT_TRUE(first.reports.isEmpty());
    ASSERT_EQ(second.reports.size(), 1);
    EXPECT_EQ(second.reports.first().first, 0);
}

// The layout must not be cached: changing the mail title from "Email" to "Courriel" between two
// shows changes the tag from 2 to 4.
TEST_F(ShareSheetTest, TranslationsAreReadAtEveryShow)
{
    QWidget view;
    ShareSheet::shareManger().ShowShareSheetInView(&view);
    ShareSheet::setLookup([](const QString &key) { return key == QLatin1String("Mail_ActionSheet_Title") ? QStringLiteral("Courriel") : key; });
    ShareSheet::shareManger().ShowShareSheetInView(&view);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].tag, 2);
    EXPECT_EQ(shown[1].tag, 4);
}

TEST_F(ShareSheetTest, RealTablesGiveTheEnglishAndTheChineseLayouts)
{
    // An empty lookup makes the sheet use the application's language tables, so switching the
    // driver's language below changes the layout.
    ShareSheet::setLookup({});
    I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
    EXPECT_EQ(ShareSheet::targetSheet(false).tag, 2);
    I18NDriver::defaultDriver().changeLanguage(QStringLiteral("zh-Hans"));
    const auto zh = ShareSheet::targetSheet(true);
    EXPECT_EQ(zh.tag, 4);
    // The leading space belongs to the translated title and has to match.
    EXPECT_EQ(zh.otherButtonTitles.last(), QStringLiteral(" 导出到本地"));
}

TEST_F(ShareSheetTest, PhotoSourceSheetPreparesAFilePickerOnly)
{
    ShareSheet &sheet = ShareSheet::shareManger();
    const auto r = ShareSheet::photoSourceSheet();
    EXPECT_EQ(r.tag, 1);
    EXPECT_EQ(r.title, QStringLiteral("选择相片"));
    // Position 0 leaves no picker, while position 1 creates one and keeps it hidden.
    sheet.actionSheetClickedButtonAtIndex(r, 0); // no camera on the desktop
    EXPECT_EQ(sheet.preparedImagePicker(), nullptr);
    sheet.actionSheetClickedButtonAtIndex(r, 1);
    ASSERT_NE(sheet.preparedImagePicker(), nullptr);
    EXPECT_FALSE(sheet.preparedImagePicker()->isVisible());

    // Shown from a screen, the picker belongs to that screen's window and opens over it.
    QWidget window;
    auto *screen = new QWidget(&window);
    // The show is answered with Cancel, so it only tells the sheet which view it was opened from;
    // the click that prepares the picker is made by hand afterwards.
    answer = r.cancelButtonIndex();
    sheet.showCameraSheetInView(screen);
    sheet.actionSheetClickedButtonAtIndex(r, 1);
    ASSERT_NE(sheet.preparedImagePicker(), nullptr);
    // The parent is the top-level window and not the nested screen widget that was passed in.
    EXPECT_EQ(sheet.preparedImagePicker()->parentWidget(), &window);
}

// The target sheet as people see it over the app, in both languages: readable, on screen.
TEST_F(ShareSheetTest, TheRealSheetFitsTheWindowInBothLanguages)
{
    ShareSheet::setLookup({});
    // Without an answerer the real sheet widget appears, which the geometry checks below need.
    ActionSheet::setAnswerer({});
    AppStyle::apply(*qApp);
    for (const char *language : {"en", "zh-Hans"}) {
        SCOPED_TRACE(language);
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(language));
        QWidget window;
        window.resize(320, 568);
        // A page colour of its own (a style sheet here would override the sheet's).
        window.setAutoFillBackground(true);
        window.show();
        ShareSheet::shareManger().ShowShareSheetWithLocal(&window);
        // Keeps the event loop running so that the sheet can be laid out and settle before its
        // buttons are measured.
        QTest::qWait(400);
        auto *sheet = window.findChild<ActionSheet *>();
        ASSERT_NE(sheet, nullptr);
        for (QAbstractButton *b : sheet->buttons()) {
            // A button's own position is relative to its parent, so it is mapped to the window
            // before the containment check.
            const QRect at(b->mapTo(&window, QPoint(0, 0)), b->size());
            EXPECT_TRUE(window.rect().contains(at)) << b->text().toStdString();
            // An empty label would have no width, so this catches a missing title.
            EXPECT_GE(b->fontMetrics().horizontalAdvance(b->text()), 1);
        }
        keepShot(&window, QStringLiteral("action-sheet-%1").arg(QString::fromLatin1(language).left(2)));
        // Ends the sheet through Cancel while its window still exists; the window is destroyed at
        // the end of each pass.
        sheet->pressButton(sheet->request().cancelButtonIndex());
    }
}

} // namespace
