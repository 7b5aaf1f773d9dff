#include "LiveTestSupport.h"
#include "WidgetTestSupport.h"

#include "Alert.h"
#include "AppPaths.h"
#include "AppStyle.h"
#include "I18NDriver.h"
#include "ImageButton.h"
#include "LiveSupport.h"
#include "MailComposer.h"
#include "ScreenHost.h"
#include "ShareServices.h"
#include "SwipeGestureRecognizer.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Scripted alerts and mail answers for one test; everything is put back afterwards.
struct ShareHarness
{
    ShareHarness()
    {
        Alert::setAnswerer([this](const Alert::Request &r) -> std::optional<int> {
            alerts.append(r);
            return 0;
        });
        MailComposer::setTestAnswerer([this](MailComposer *c) {
            composer = c;
            ++composers;
            c->setToRecipients({"tech@example.com"});
            return true;
        });
    }
    ~ShareHarness()
    {
        Alert::setAnswerer({});
        MailComposer::setTestAnswerer({});
        MailComposer::setSendmailSearchPath({});
        ShareServices::setInstance(nullptr);
    }
    // Waits until the composer has answered and gone.
    bool mailDone()
    {
        return QTest::qWaitFor([this] { return composers > 0 && composer.isNull(); }, 20000);
    }
    QList<Alert::Request> alerts;
    QPointer<MailComposer> composer;
    int composers = 0;
};

QString writeSendmail(const QTemporaryDir &dir, int status)
{
    QFile f(dir.filePath("sendmail"));
    f.open(QIODevice::WriteOnly);
    f.write(QStringLiteral("#!/bin/sh\ncat > '%1/message'\nexit %2\n").arg(dir.path()).arg(status).toUtf8());
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return f.fileName();
}

// The picture attached as "photo.png", decoded.
QImage attachedPhoto(const QByteArray &message)
{
    const QString text = QString::fromLatin1(message);
    const QRegularExpression photo(QStringLiteral("Content-Type: image/png; name=\"photo.png\"\\r?\\n"
                                                 "Content-Disposition: attachment; filename=\"photo.png\"\\r?\\n"
                                                 "Content-Transfer-Encoding: base64\\r?\\n\\r?\\n([A-Za-z0-9+/=\\r\\n]+)"));
    const auto m = photo.match(text);
    if (!m.hasMatch())
        return {};
    QByteArray data = m.captured(1).toLatin1();
    data.replace("\r", "").replace("\n", "");
    return QImage::fromData(QByteArray::fromBase64(data), "PNG");
}

class FakeShareServices : public ShareServices
{
public:
    int sheets = 0;
    QWidget *sheetView = nullptr;
    ShareSheetDelegate *sheetDelegate = nullptr;
    QList<std::pair<int, QSize>> composers;

    void showShareSheetInView(QWidget *view, ShareSheetDelegate *delegate) override
    {
        ++sheets;
        sheetView = view;
        sheetDelegate = delegate;
    }
    void showShareSheetFromTabWithLocal(QWidget *, ShareSheetDelegate *) override { ADD_FAILURE(); }
    HostedScreen *makeShareController(int titleIndex, const QImage &scrapImage) override
    {
        composers.append({titleIndex, scrapImage.size()});
        return new ZOVARootController;
    }
};

} // namespace

TEST(LiveShareTest, MailingTheScreenIsConfirmedOnlyWhenSendmailSent)
{
    struct Case { const char *name; std::optional<int> sendmail; bool alert; bool saved; };
    const Case cases[] = {
        {"sent", 0, true, false},
        {"refused", 1, false, false},
        {"no sendmail", std::nullopt, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ShareHarness h;
        QTemporaryDir bin;
        if (c.sendmail)
            writeSendmail(bin, *c.sendmail);
        MailComposer::setSendmailSearchPath({bin.path()});
        const QString outbox = AppPaths::documents() + "/Outbox";
        const qsizetype savedBefore = QDir(outbox).entryList({"*.eml"}).size();
        LiveScreenFixture f(480);
        MainViewController &s = *f.screen;
        s.upSwipeGestureRecognizer->setEnabled(false);
        s.downSwipeGestureRecognizer->setEnabled(false);

        // No share targets registered: the share button goes straight to mail.
        EXPECT_FALSE(s._shareButton->isHidden());
        EXPECT_EQ(s._shareButton->title(), LiveSupport::text("Share_Title"));
        QTest::mouseClick(s._shareButton, Qt::LeftButton);
        ASSERT_TRUE(h.mailDone());
        EXPECT_EQ(h.composers, 1);
        EXPECT_TRUE(s.upSwipeGestureRecognizer->isEnabled());
        EXPECT_TRUE(s.downSwipeGestureRecognizer->isEnabled());
        ASSERT_EQ(h.alerts.size(), c.alert ? 1 : 0);
        if (c.alert) {
            EXPECT_EQ(h.alerts[0].title, LiveSupport::text("EMAIL_TITLE"));
            EXPECT_EQ(h.alerts[0].message, LiveSupport::text("EMAIL_MSG"));
            EXPECT_EQ(h.alerts[0].buttons, QStringList{LiveSupport::text("Ok_Title")});
        }
        const QStringList saved = QDir(outbox).entryList({"*.eml"}, QDir::Files, QDir::Time);
        EXPECT_EQ(saved.size() - savedBefore, c.saved ? 1 : 0);
        QFile mail(c.saved ? QDir(outbox).filePath(saved.value(0)) : bin.filePath("message"));
        ASSERT_TRUE(mail.open(QIODevice::ReadOnly));
        const QByteArray message = mail.readAll();
        // The picture of the screen's top left, one pixel per point; an empty plain body.
        const QImage photo = attachedPhoto(message);
        EXPECT_EQ(photo.size(), QSize(320, 260));
        EXPECT_TRUE(message.contains("Content-Type: text/plain; charset=UTF-8"));
    }
}

TEST(LiveShareTest, AMailSavedToTheOutboxIsNamedUntilThePersonClosesTheNotice)
{
    QList<Alert::Request> alerts;
    Alert::setAnswerer([&](const Alert::Request &r) -> std::optional<int> {
        alerts << r;
        return 0;
    });
    AppStyle::apply(*qApp);
    MailComposer::setLocalizer([](const QString &key) { return I18NDriver::defaultDriver().getString(key); });
    for (const char *language : {"en", "zh-Hans"}) {
        SCOPED_TRACE(language);
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(language));
        LiveScreenFixture f(568);
        f.screen->societyLoginInWithType(0, QStringLiteral("Email"));
        QPointer<MailComposer> composer = f.screen->window()->findChild<MailComposer *>();
        ASSERT_TRUE(composer);
        expectToldWhereTheMailWasSaved(
            sendToOutboxAndClose(composer, QStringLiteral("mail-saved-%1").arg(QString::fromLatin1(language).left(2))));
        EXPECT_TRUE(alerts.isEmpty());
    }
    I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
    MailComposer::setLocalizer({});
    Alert::setAnswerer({});
}

TEST(LiveShareTest, TheScreenshotIsTheTopLeftInBothLayouts)
{
    for (int height : {480, 568}) {
        SCOPED_TRACE(height);
        LiveScreenFixture f(height);
        MainViewController &s = *f.screen;
        const QImage portrait = s.shareScreenshot();
        EXPECT_EQ(portrait.size(), QSize(320, 260));
        EXPECT_EQ(portrait.devicePixelRatio(), 1.0);
        s.resize(height, 320);
        s.willAnimateRotationToInterfaceOrientation(3, 1.0);
        const QImage landscape = s.shareScreenshot();
        EXPECT_EQ(landscape.size(), QSize(320, 260));
        // What is shown differs: the landscape view lies over the portrait one.
        EXPECT_TRUE(landscape != portrait);
    }
}

TEST(LiveShareTest, ShareButtonOffersTheSheetWhichChecksTheNetworkItself)
{
    ShareHarness h;
    FakeShareServices services;
    ShareServices::setInstance(&services);
    MainScreen::setHeight(568);
    MainViewController::setAnimationsEnabled(false);
    ManualTimerService timers;
    ScreenHost host;
    auto *live = new MainViewController(timers);
    host.setRootScreen(live);

    live->shareButtonAction();
    EXPECT_EQ(services.sheets, 1);
    EXPECT_EQ(services.sheetView, live);
    EXPECT_EQ(services.sheetDelegate, static_cast<ShareSheetDelegate *>(live));

    // Facebook, Twitter, Weibo: the share composer with the code less one and the picture.
    for (int code : {1, 2, 3}) {
        live->societyLoginInWithType(code, "x");
        ASSERT_EQ(services.composers.size(), code);
        EXPECT_EQ(services.composers.last().first, code - 1);
        EXPECT_EQ(services.composers.last().second, QSize(320, 260));
        EXPECT_EQ(host.presentedCount(), 1);
        host.dismissScreen(false);
    }
    // "ToLocal" (also the sheet's cancel) and unknown codes leave the screen as it was.
    for (int code : {5, 4, -1, 99})
        live->societyLoginInWithType(code, "ToLocal");
    QTest::qWait(10);
    EXPECT_EQ(h.composers, 0);
    EXPECT_EQ(services.composers.size(), 3);
    EXPECT_EQ(host.presentedCount(), 0);
    EXPECT_TRUE(h.alerts.isEmpty());

    // While recording the same button stops the recording and never shares.
    live->isRecording = true;
    live->shareButtonAction();
    QTest::qWait(10);
    EXPECT_EQ(services.sheets, 1);
    EXPECT_TRUE(h.alerts.isEmpty());
    EXPECT_EQ(h.composers, 0);
}
