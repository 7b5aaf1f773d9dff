/*
 * Follows sharing from the sheet of targets to the composer: who is told the choice, in what state
 * a composer is handed over, and that cancelling takes it off its host. The last test draws sheet,
 * composer and the outcome of a post in two languages. Two hooks for the whole process replace the
 * outside world: ActionSheet::setAnswerer() chooses an entry without a person, and
 * WBEngine::setFactory() supplies an engine that answers at once. Both are cleared with an empty
 * function after use.
 */
#include "ShareServicesImpl.h"
#include "ShareSheet.h"
#include "ZOVAShareController.h"

#include "ScreenHost.h"
#include "WBEngine.h"

#include "I18NDriver.h"
#include "ImageButton.h"
#include "ShareComposerTextView.h"
#include "TestHome.h"

#include <QAbstractButton>
#include <QDir>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Parent widget and delegate in one, which is why it is passed twice below. The codes are kept in
// the order they arrive.
struct Host : QWidget, ShareSheetDelegate
{
    QList<int> codes;
    void societyLoginInWithType(int code, const QString &) override { codes << code; }
};

TEST(ShareServicesImpl, SheetGoesToTheCallerAndComposersComeReadyToPresent)
{
    TestHome home;
    ShareServicesImpl services;
    QList<ActionSheet::Request> shown;
    // Each sheet is answered at once with entry 0. The lambda holds a reference to a local list,
    // so it must be removed before the test ends.
    ActionSheet::setAnswerer([&](const ActionSheet::Request &r) -> std::optional<int> {
        shown << r;
        return 0;
    });
    Host host;
    services.showShareSheetInView(&host, &host);
    services.showShareSheetFromTabWithLocal(&host, &host);
    ActionSheet::setAnswerer({});
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].otherButtonTitles.size() + 1, shown[1].otherButtonTitles.size()); // to-local added
    EXPECT_EQ(host.codes, (QList<int>{0, 0}));

    QImage grab(320, 260, QImage::Format_RGB32);
    // A new QImage has undefined pixels; the fill gives the comparison below something definite to
    // compare.
    grab.fill(Qt::blue);
    for (int index : {0, 1, 2}) {
        // The caller owns the new screen. It is not presented here, so the test has to delete it
        // itself.
        std::unique_ptr<HostedScreen> screen(services.makeShareController(index, grab));
        auto *composer = qobject_cast<ZOVAShareController *>(screen.get());
        ASSERT_TRUE(composer);
        EXPECT_EQ(composer->titleIndex(), index);
        EXPECT_EQ(composer->scrapImage(), grab);
        // Index and picture are already set while the view is not yet built, so they are there
        // when it loads.
        EXPECT_FALSE(composer->isViewLoaded());
    }
}

TEST(ShareServicesImpl, APresentedComposerLeavesItsHostOnCancel)
{
    TestHome home;
    ShareServicesImpl services;
    ScreenHost host;
    host.resize(320, 568);
    host.setRootScreen(new HostedScreen);
    host.show();
    // QPointer turns null when the object is deleted, which makes the end of the screen visible to
    // the test without owning it.
    QPointer<HostedScreen> composer = services.makeShareController(1, QImage(320, 260, QImage::Format_RGB32));
    host.presentScreen(composer);
    ASSERT_EQ(host.presentedCount(), 1);
    auto *controller = qobject_cast<ZOVAShareController *>(composer.data());
    ASSERT_TRUE(controller && controller->isViewLoaded());
    // Presenting has loaded the view and given it the full size of the host.
    EXPECT_EQ(controller->size(), QSize(320, 568));
    QTest::mouseClick(controller->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(host.presentedCount(), 0);
    // The screen leaves the host at once but is deleted later. No event loop runs here, so the
    // pending deletion has to be carried out by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(composer.isNull());
}

// A Weibo engine that holds a login and answers a post at once with success.
struct AnsweringEngine : WBEngine
{
    // Has to be set before a post is sent, since the answer goes straight through it.
    WBEngineDelegate *d = nullptr;
    void setRootViewController(QWidget *) override {}
    void setDelegate(WBEngineDelegate *delegate) override { d = delegate; }
    WBEngineDelegate *delegate() const override { return d; }
    void setRedirectURI(const QString &) override {}
    void setIsUserExclusive(bool) override {}
    // With a login reported, a composer can post without asking for one first.
    bool isLoggedIn() const override { return true; }
    void logIn() override {}
    void sendWeiBoWithText(const QString &, const QImage &, LocationCoordinate2D) override
    {
        // Answers from within the send call, so the result is there without waiting for events.
        d->engineRequestDidSucceedWithResult(this, JsonValue::object({}));
    }
    void followed(const QString &) override {}
};

// Draws the sheet and the composer as a person sees them; with ZOVA_SCREENSHOT_DIR set
// (under xvfb-run) the pictures are kept for a look.
TEST(ShareScreens, SheetAndComposerDrawTheirParts)
{
    TestHome home;
    const QString dir = qEnvironmentVariable("ZOVA_SCREENSHOT_DIR");
    for (const char *language : {"en", "zh-Hans"}) {
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(language));
        QWidget window;
        window.resize(320, 568);
        window.setObjectName(QStringLiteral("liveScreen"));
        window.setStyleSheet(QStringLiteral("#liveScreen { background: #2b3036; }"));
        window.show();
        // Without an answerer the sheet stays open, so it can be drawn and its buttons measured.
        ActionSheet::setAnswerer({});
        ActionSheet *sheet = ActionSheet::showInView(&window, ShareSheet::targetSheet(true), {});
        ASSERT_TRUE(sheet);
        const QImage sheetShot = window.grab().toImage();
        // The choice of targets depends on the language: English has one button more than Chinese.
        EXPECT_EQ(sheet->buttons().size(), QString::fromLatin1(language) == QLatin1String("en") ? 5 : 4);
        for (QAbstractButton *b : sheet->buttons())
            EXPECT_GE(b->width(), 280);
        sheet->pressButton(sheet->request().cancelButtonIndex());

        ZOVAShareController composer;
        QImage grab(320, 260, QImage::Format_RGB32);
        grab.fill(QColor(0x20, 0x60, 0x90));
        QPainter p(&grab);
        p.setPen(Qt::white);
        p.setFont(QFont(QStringLiteral("DejaVu Sans"), 40));
        p.drawText(grab.rect(), Qt::AlignCenter, QStringLiteral("3.301 V"));
        // Painting ends before the picture is handed to the composers, so they receive it
        // finished.
        p.end();
        composer.setTitleIndex(2);
        composer.setScrapImage(grab);
        composer.resize(320, 568);
        // No ScreenHost presents this composer, so the test sets its size and loads the view
        // itself, after title and picture are in place.
        composer.loadViewIfNeeded();
        composer.show();
        composer.contentHolderTextview()->setText(QStringLiteral("Battery pack after the charge"));
        const QImage composerShot = composer.grab().toImage();
        EXPECT_FALSE(composer.wordsRemainLabel()->text().isEmpty());
        EXPECT_TRUE(composer.rect().contains(composer.locationButton()->geometry()));
        EXPECT_LE(composer.findChild<QWidget *>()->geometry().bottom(), 568);
        // Installed before the posting composer exists, so whichever moment it creates its engine,
        // it gets this one.
        WBEngine::setFactory([](const QString &, const QString &) { return std::make_unique<AnsweringEngine>(); });
        ZOVAShareController posting;
        posting.setTitleIndex(2);
        posting.setScrapImage(grab);
        posting.resize(320, 568);
        posting.loadViewIfNeeded();
        posting.show();
        QTest::mouseClick(posting.sendButton(), Qt::LeftButton);
        WBEngine::setFactory({});
        // The waiting view is still there after the answer and must carry a text, which is what
        // the picture below shows.
        ASSERT_TRUE(posting.waitingView());
        EXPECT_FALSE(posting.waitintViewContentLabel()->text().isEmpty());
        const QImage postingShot = posting.grab().toImage();
        // The pictures are drawn in any case and only the saving depends on the folder. The
        // language is part of each name, so the second round does not overwrite the first.
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            postingShot.save(dir + QStringLiteral("/result-%1.png").arg(QLatin1String(language)));
            sheetShot.save(dir + QStringLiteral("/sheet-%1.png").arg(QLatin1String(language)));
            composerShot.save(dir + QStringLiteral("/composer-%1.png").arg(QLatin1String(language)));
        }
    }
}

} // namespace
