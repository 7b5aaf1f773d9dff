/*
 * Checks how the live screen shares its meter panel, by mail, through the share sheet and through
 * the share composers, and what the shared picture holds. ShareHarness answers alerts and mail
 * composers in place of a person, while a small shell script stands in for sendmail and keeps the
 * message so the test can decode the attached picture. FakeShareServices records what the screen
 * asks of the sheet and the composers. The answerers, sendmail path, services instance and
 * language are process-wide, so the tests set them before driving the screen and put them back at
 * the end. The picture test compares the screen's share region with the pixels found in the
 * finished picture.
 */
#include "LiveTestSupport.h"
#include "EventWait.h"
#include "WidgetTestSupport.h"

#include "Alert.h"
#include "AppPaths.h"
#include "AppStyle.h"
#include "I18NDriver.h"
#include "ImageButton.h"
#include "LiveSharePicture.h"
#include "LiveSupport.h"
#include "MailComposer.h"
#include "ScreenHost.h"
#include "ShareServices.h"
#include "SwipeGestureRecognizer.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Scripted alerts and mail answers for one test; everything is put back afterwards.
struct ShareHarness
{
    // Both answerers capture this, so the harness has to stay where it was built until its
    // destructor clears them.
    ShareHarness()
    {
        Alert::setAnswerer([this](const Alert::Request &r) -> std::optional<int> {
            alerts.append(r);
            return 0;
        });
        // Only the person is replaced here: the composer gets a recipient and a yes, and the
        // message still goes out through the sendmail search path or into the outbox.
        MailComposer::setTestAnswerer([this](MailComposer *c) {
            composer = c;
            ++composers;
            c->setToRecipients({"tech@example.com"});
            return true;
        });
    }
    // Also clears the search path and the services instance, which the tests set rather than the
    // constructor. Being a destructor, it runs even when a failed ASSERT leaves a test early.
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
        // A QPointer that was never set is null too, so the count is needed to tell a composer
        // that has gone from one that never came.
        return QTest::qWaitFor([this] { return composers > 0 && composer.isNull(); }, kEventWaitMs);
    }
    QList<Alert::Request> alerts;
    // Turns null by itself when the composer is deleted, which is what mailDone() waits for.
    QPointer<MailComposer> composer;
    int composers = 0;
};

// The script copies its standard input to "message" in the same directory before it exits with
// status, so a refused mail (status 1) can be read back just like a sent one.
QString writeSendmail(const QTemporaryDir &dir, int status)
{
    QFile f(dir.filePath("sendmail"));
    f.open(QIODevice::WriteOnly);
    f.write(QStringLiteral("#!/bin/sh\ncat > '%1/message'\nexit %2\n").arg(dir.path()).arg(status).toUtf8());
    f.close();
    // Without the execute permission the script could not be run as a program.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return f.fileName();
}

// The picture attached as "photo.png", decoded.
QImage attachedPhoto(const QByteArray &message)
{
    // Latin-1 maps each byte to one character, so no byte of the message is lost or merged on the
    // way to text and back.
    const QString text = QString::fromLatin1(message);
    // The three headers must follow each other in this order. The captured class takes in line
    // breaks, so it runs over all the wrapped base64 lines and stops at the first character
    // outside it, such as the dash that opens a MIME boundary.
    const QRegularExpression photo(QStringLiteral("Content-Type: image/png; name=\"photo.png\"\\r?\\n"
                                                 "Content-Disposition: attachment; filename=\"photo.png\"\\r?\\n"
                                                 "Content-Transfer-Encoding: base64\\r?\\n\\r?\\n([A-Za-z0-9+/=\\r\\n]+)"));
    const auto m = photo.match(text);
    // The null image has size 0 by 0, so a message without the picture fails the caller's size
    // check.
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
    // The live screen is expected to use the other sheet call, so arriving here fails the test.
    void showShareSheetFromTabWithLocal(QWidget *, ShareSheetDelegate *) override { ADD_FAILURE(); }
    HostedScreen *makeShareController(int titleIndex, const QImage &scrapImage) override
    {
        composers.append({titleIndex, scrapImage.size()});
        // A plain screen is enough, since the test only looks at whether the host presents it.
        return new ZOVARootController;
    }
};

} // namespace

TEST(LiveShareTest, MailingTheScreenIsConfirmedOnlyWhenSendmailSent)
{
    // With sendmail unset the script is not written, so the search path names an empty directory.
    // Only that case may add a file to the outbox, and only exit status 0 may bring the confirming
    // alert.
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
        // The outbox outlives each case, so only the growth in its file count is checked.
        const qsizetype savedBefore = QDir(outbox).entryList({"*.eml"}).size();
        // A linked meter: without one Share is off, as the record keys are.
        WiredScreen f({"VK-7370"}, 480);
        // No connect notification is posted in this test; the reading is what brings the link up.
        f.reading(meterReading("1.5", "V", "VDC"));
        MainViewController &s = *f.screen;
        ASSERT_TRUE(s._shareButton->isEnabled());
        // Switched off first, so that finding both recognizers on afterwards shows that the mail
        // path enabled them.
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
        // An ASSERT, because the lines below index the first alert.
        ASSERT_EQ(h.alerts.size(), c.alert ? 1 : 0);
        if (c.alert) {
            EXPECT_EQ(h.alerts[0].title, LiveSupport::text("EMAIL_TITLE"));
            EXPECT_EQ(h.alerts[0].message, LiveSupport::text("EMAIL_MSG"));
            EXPECT_EQ(h.alerts[0].buttons, QStringList{LiveSupport::text("Ok_Title")});
        }
        // Sorted by time with the newest first, so the first entry is the mail saved by this case.
        const QStringList saved = QDir(outbox).entryList({"*.eml"}, QDir::Files, QDir::Time);
        EXPECT_EQ(saved.size() - savedBefore, c.saved ? 1 : 0);
        QFile mail(c.saved ? QDir(outbox).filePath(saved.value(0)) : bin.filePath("message"));
        ASSERT_TRUE(mail.open(QIODevice::ReadOnly));
        const QByteArray message = mail.readAll();
        // The picture of the meter panel, one pixel per point; an empty plain body.
        const QImage photo = attachedPhoto(message);
        EXPECT_EQ(photo.size(), QSize(320, 260));
        EXPECT_TRUE(message.contains("Content-Type: text/plain; charset=UTF-8"));
    }
}

TEST(LiveShareTest, AMailSavedToTheOutboxIsNamedUntilThePersonClosesTheNotice)
{
    // ShareHarness would answer the composer at once, and here it has to stay open for the helper
    // to send and close. Alerts are still recorded, to show that the notice does not come as one.
    QList<Alert::Request> alerts;
    Alert::setAnswerer([&](const Alert::Request &r) -> std::optional<int> {
        alerts << r;
        return 0;
    });
    AppStyle::apply(*qApp);
    // The key is looked up at each call, so the composer's texts follow the language changed in
    // the loop.
    MailComposer::setLocalizer([](const QString &key) { return I18NDriver::defaultDriver().getString(key); });
    for (const char *language : {"en", "zh-Hans"}) {
        SCOPED_TRACE(language);
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(language));
        LiveScreenFixture f(568);
        // Code 0 is the mail route, called directly because this screen has no linked meter.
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

namespace {
// `rect` of the screen where the picture of `region` shows it (scaled to fit, centred).
QRectF inPicture(const QRectF &rect, const QRect &region)
{
    const QSize size = LiveSharePicture::Size;
    // The smaller ratio keeps the whole region in view. A region of 527 by 320 in the 320 by 260
    // picture gives min(0.607, 0.8125) = 0.607, so it is drawn about 194 high with an offset of
    // about 33 above and below.
    const qreal scale = std::min(qreal(size.width()) / region.width(), qreal(size.height()) / region.height());
    const QPointF offset((size.width() - region.width() * scale) / 2, (size.height() - region.height() * scale) / 2);
    return QRectF(offset + (rect.topLeft() - region.topLeft()) * scale, rect.size() * scale);
}

// Pixels of the reading colour inside `area`: the digits drawn there.
int readingPixels(const QImage &picture, const QRectF &area)
{
    const QColor ink = AppStyle::color(AppStyle::Reading);
    int count = 0;
    // Rounded outwards and clipped to the picture, so pixelColor() is never asked for a point
    // outside it. An empty overlap counts as 0.
    const QRect r = area.toAlignedRect() & picture.rect();
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            // The three channel differences are summed, and a sum below 60 still counts, which
            // takes in pixels slightly blended by smoothing.
            if (std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) + std::abs(c.blue() - ink.blue()) < 60)
                ++count;
        }
    }
    return count;
}
} // namespace

TEST(LiveShareTest, ThePictureHoldsTheWholeReadingWhereverThePanelSits)
{
    struct Case { const char *name; int height; bool landscape; QStringList meter; int barsBelow; const char *shot; };
    const Case cases[] = {
        {"portrait 568", 568, false, {"VK-7370"}, 0, "share-picture-portrait"},
        {"portrait 480", 480, false, {"VK-7370"}, 0, nullptr},
        // A taller bar above pushes the main view down; the panel keys hidden make it 263 high.
        {"portrait, bars 51 taller", 568, false, {"VK-7370"}, 51, nullptr},
        {"portrait, no keys", 480, false, {"VK-7260BT"}, 0, nullptr},
        {"landscape 568", 568, true, {"VK-7370"}, 0, "share-picture-landscape"},
        {"landscape 480", 480, true, {"VK-7370"}, 0, nullptr},
    };
    AppStyle::apply(*qApp);
    for (const char *language : {"en", "zh-Hans"}) {
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(language));
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + language);
            WiredScreen w(c.meter, c.height);
            MainViewController &s = w.s();
            post(Notifications::BluetoothConnected);
            w.timers.advance(2000); // the link notice has gone
            QTest::mouseClick(s._warn220ComBtn, Qt::LeftButton); // and the mains notice
            // Moved after the layout is done, so the region has to follow where the main view is
            // now.
            s.mainView->move(s.mainView->x(), s.mainView->y() + c.barsBelow);
            if (c.landscape) {
                // The case's height is the long side of the screen and becomes its width here: 568
                // gives 568 by 320.
                s.resize(c.height, 320);
                s.willAnimateRotationToInterfaceOrientation(3, 1.0);
            }
            ReadingRecord r = meterReading("-38.888", "mV", "mVDC");
            r.dataHoldsign = "HOLD";
            r.dataMaxsign = "MAX";
            r.dataAutosign = "AUTO";
            w.reading(r, 1000);

            QLabel *value = c.landscape ? static_cast<QLabel *>(s._orientationValueLabel) : w.panel().digitsLabel;
            QLabel *unit = c.landscape ? s._unit4HorLabel : static_cast<QLabel *>(w.panel().unitLabel);
            QLabel *clock = c.landscape ? s._time4HorizonalLabel : static_cast<QLabel *>(w.panel().time4PorLabel);
            QLabel *hold = c.landscape ? s._hold4HorLabel : static_cast<QLabel *>(w.panel().holdLabel);
            ASSERT_EQ(value->text(), "-38.888");
            ASSERT_EQ(unit->text(), "mV");
            ASSERT_EQ(clock->text(), "14:00:01");
            // Checked before the pixels, as a hidden label would make their count meaningless.
            // isVisibleTo() does not need the screen itself to be on show.
            for (QLabel *label : {value, unit, clock, hold})
                ASSERT_TRUE(label->isVisibleTo(&s)) << label->text().toStdString();

            const QRect region = s.shareRegion();
            // Maps a nested part into the screen's coordinates, the ones the region is given in.
            const auto frame = [&s](QWidget *part) { return QRect(part->mapTo(&s, QPoint(0, 0)), part->size()); };
            for (QLabel *label : {value, unit, clock, hold})
                EXPECT_TRUE(region.contains(frame(label))) << label->text().toStdString();
            EXPECT_TRUE(s.rect().contains(region));

            const QImage picture = s.shareScreenshot();
            EXPECT_EQ(picture.size(), QSize(320, 260));
            EXPECT_EQ(picture.devicePixelRatio(), 1.0);
            // The digits and the unit are drawn where the region puts them.
            EXPECT_GT(readingPixels(picture, inPicture(frame(value), region)), 100);
            // The unit is drawn with far fewer pixels than the digits, hence the much lower bound.
            EXPECT_GT(readingPixels(picture, inPicture(frame(unit), region)), 4);
            if (c.shot) {
                QLabel shown;
                shown.setPixmap(QPixmap::fromImage(picture));
                shown.resize(picture.size());
                keepShot(&shown, QStringLiteral("%1-%2").arg(QLatin1String(c.shot), QString::fromLatin1(language).left(2)));
            }
        }
    }
    // The driver is shared by the whole process, so later tests would otherwise run in Chinese.
    I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
}

TEST(LiveShareTest, ShareButtonOffersTheSheetWhichChecksTheNetworkItself)
{
    ShareHarness h;
    FakeShareServices services;
    ShareServices::setInstance(&services);
    MainScreen::setHeight(568);
    MainViewController::setAnimationsEnabled(false);
    // Declared before the host, as the services are, so both outlive the screen that uses them.
    ManualTimerService timers;
    ScreenHost host;
    auto *live = new MainViewController(timers);
    host.setRootScreen(live);

    // Called directly, since without a linked meter the button is off and a click would not get
    // through.
    live->shareButtonAction();
    EXPECT_EQ(services.sheets, 1);
    EXPECT_EQ(services.sheetView, live);
    EXPECT_EQ(services.sheetDelegate, static_cast<ShareSheetDelegate *>(live));

    // Facebook, Twitter, Weibo: the share composer with the code less one and the picture.
    for (int code : {1, 2, 3}) {
        live->societyLoginInWithType(code, "x");
        // The codes run 1, 2, 3 in order, so the number of composers made so far equals the code.
        ASSERT_EQ(services.composers.size(), code);
        EXPECT_EQ(services.composers.last().first, code - 1);
        EXPECT_EQ(services.composers.last().second, QSize(320, 260));
        EXPECT_EQ(host.presentedCount(), 1);
        // Dismissed on each pass, so the presented count is 1 every time instead of growing.
        host.dismissScreen(false);
    }
    // "ToLocal" (also the sheet's cancel) and unknown codes leave the screen as it was.
    for (int code : {5, 4, -1, 99})
        live->societyLoginInWithType(code, "ToLocal");
    // Lets queued events run, so that a composer or alert opened late would still be caught by the
    // checks below.
    QTest::qWait(10);
    EXPECT_EQ(h.composers, 0);
    EXPECT_EQ(services.composers.size(), 3);
    EXPECT_EQ(host.presentedCount(), 0);
    EXPECT_TRUE(h.alerts.isEmpty());

    // While recording the same button stops the recording and never shares.
    live->isRecording = true;
    // The sheet count stays at the 1 left by the first press, which shows that this press did not
    // reach the sheet.
    live->shareButtonAction();
    QTest::qWait(10);
    EXPECT_EQ(services.sheets, 1);
    EXPECT_TRUE(h.alerts.isEmpty());
    EXPECT_EQ(h.composers, 0);
}
