// A recording setting the app cannot use, as a person meets it in both languages: the alert
// names the setting with the value used, and Settings shows that value, not the file's text.
#include "AlertDialogFixture.h"
#include "AlertDialogPresenter.h"
#include "AlertText.h"
#include "AppStyle.h"
#include "HostedScreen.h"
#include "I18NDriver.h"
#include "RecordingLimits.h"
#include "ScreenHost.h"
#include "SettingManager.h"
#include "UserDefaults.h"
#include "WidgetTestSupport.h"
#include "ZOVASettingController.h"
#include "ZovaResources.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>

namespace {

class OutOfRangeSettingsShotTest : public AlertDialogFixture
{
protected:
    void SetUp() override
    {
        zovaInitResources();
        AppStyle::apply(*qApp);
        Alert::setAnswerer({});
    }
    void TearDown() override
    {
        while (QMessageBox *box = shown()) {
            box->done(0);
            settle();
        }
        Alert::setPresenter({});
        UserDefaults::standardUserDefaults().remove(QStringLiteral("sample_rate"));
        I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
    }
};

TEST_F(OutOfRangeSettingsShotTest, TheAlertNamesTheSettingAndSettingsShowsTheValueInUse)
{
    struct Case
    {
        const char *language, *shot;
    };
    const Case cases[] = {{"en", "settings-out-of-range-en"}, {"zh-Hans", "settings-out-of-range-zh"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(c.language));
        SettingManager::setAutoRecord(true);
        UserDefaults::standardUserDefaults().setString(QStringLiteral("sample_rate"), QStringLiteral("1e400"));
        ScreenHost window;
        window.resize(320, 568);
        window.setRootScreen(new HostedScreen);
        auto *settings = new ZOVASettingController(true);
        window.presentScreen(settings, false);
        window.show();
        AlertDialogPresenter::install([&window] { return &window; });
        settle();
        EXPECT_EQ(settings->sampleRateLabel()->text(), QStringLiteral("3600s"));

        // The alert the recording's set-up shows for this file.
        const RecordingLimits limits([](const QString &key) { return SettingManager::loadSetData(key); });
        const QString message = limits.outOfRangeMessage();
        Alert::alert(I18NDriver::defaultDriver().getString(QStringLiteral("Warning_Title")), message,
                     I18NDriver::defaultDriver().getString(QStringLiteral("Ok_Title")));
        settle();
        QMessageBox *box = shown();
        ASSERT_NE(box, nullptr);
        QString seen;   // every line the dialog shows
        for (const QLabel *label : box->findChildren<QLabel *>())
            seen += AlertText::plain(QTextDocumentFragment::fromHtml(label->text()).toPlainText()) + u'\n';
        // Without the marks that keep a setting's name on one line.
        seen.remove(QChar(AlertText::WordJoiner)).remove(QChar(u'\u200b')).replace(QChar(AlertText::NoBreakSpace), u' ');
        for (const char *text : {"sample_rate", "1e400", "3600"})
            EXPECT_TRUE(seen.contains(QLatin1String(text))) << text << " in " << seen.toStdString();
        const QRect boxAt(window.mapFromGlobal(box->frameGeometry().topLeft()), box->frameGeometry().size());

        // The two together, as the person sees them: the dialog over the Settings page (on
        // the desktop it may stand past the window's sides).
        const QRect all = window.rect() | boxAt;
        QImage picture(all.size(), QImage::Format_RGB32);
        picture.fill(Qt::black);
        {
            QPainter p(&picture);
            p.translate(-all.topLeft());
            p.drawPixmap(0, 0, window.grab());
            p.drawPixmap(boxAt.topLeft(), box->grab());
        }
        keepPicture(picture, QString::fromLatin1(c.shot));
        box->done(0);
        settle();
        Alert::setPresenter({});
    }
}

} // namespace
