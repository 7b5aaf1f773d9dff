// The browse screens' alerts as the person sees them in the app's own dialogs, in both
// languages: the question before a key deletes a row, and where a saved file went.
#include "AlertDialogFixture.h"
#include "AlertDialogPresenter.h"
#include "AlertText.h"
#include "AppStyle.h"
#include "BulkExportFlow.h"
#include "CsvExportFlow.h"
#include "HistoryListModel.h"
#include "I18NDriver.h"
#include "ScreenHost.h"
#include "TaskRunner.h"
#include "WidgetTestSupport.h"
#include "ZOVADBManager.h"
#include "ZOVAHistoryController.h"
#include "ZovaResources.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QTextDocumentFragment>
#include <gtest/gtest.h>

namespace {

class ScreenAlertsTest : public AlertDialogFixture
{
protected:
    void SetUp() override
    {
        zovaInitResources();
        AppStyle::apply(*qApp);
        Alert::setAnswerer({});
        TaskRunner::setCurrent(&TaskRunner::synchronous());
        window.resize(320, 568);
        window.show();
        AlertDialogPresenter::install([this] { return &window; });
    }
    void TearDown() override
    {
        closeAlert();
        Alert::setPresenter({});
        I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
    }
    static void closeAlert()
    {
        while (QMessageBox *box = shown()) {
            box->done(0);
            settle();
        }
    }
    QWidget window;
};

// The window with the shown alert drawn where it stands over it (on the desktop, past the
// window's sides when it is wider).
QImage withAlertOver(QWidget *under)
{
    QWidget *box = AlertDialogPresenter::shownAlert();
    const QRect boxRect = box ? QRect(under->mapFromGlobal(box->frameGeometry().topLeft()), box->frameGeometry().size())
                              : QRect();
    const QRect all = under->rect() | boxRect;
    QImage picture(all.size(), QImage::Format_RGB32);
    picture.fill(Qt::black);
    QPainter p(&picture);
    p.translate(-all.topLeft());
    p.drawPixmap(0, 0, under->grab());
    if (box)
        p.drawPixmap(boxRect.topLeft(), box->grab());
    return picture;
}

// Every label of the alert lays its whole text out inside the rectangle it has, and the
// alert itself is inside the screen.
void expectWholeTextInSight(QMessageBox *box)
{
    const QRect area = box->screen()->availableGeometry();
    EXPECT_TRUE(area.contains(box->frameGeometry())) << box->frameGeometry().width();
    for (QLabel *label : box->findChildren<QLabel *>()) {
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        EXPECT_TRUE(box->rect().contains(QRect(label->mapTo(box, QPoint(0, 0)), label->size())));
        const int width = label->contentsRect().width();
        const int needed = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        EXPECT_LE(needed, label->height()) << "text cut at the bottom";
        if (!label->wordWrap()) {
            EXPECT_LE(label->sizeHint().width(), width) << "text cut at the side";
        }
    }
}

QString plainTextOf(QMessageBox *box)
{
    QString all;
    for (QLabel *label : box->findChildren<QLabel *>())
        all += QTextDocumentFragment::fromHtml(label->text()).toPlainText() + u'\n';
    all.remove(QChar(u'\u200b'));
    return all;
}

} // namespace

// Viewer, project and More → Save to Documents with a long $ZOVA_HOME: the alert names each
// file whole and shows all of its text.
TEST_F(ScreenAlertsTest, ASavedAlertShowsTheWholeFileNameWithALongHome)
{
    const QString home = qEnvironmentVariable("ZOVA_HOME");
    const QString longHome = home + QStringLiteral("/a-rather-long-folder-for-the-meter-app/measurements-of-the-"
                                                   "pumping-station-north/year-2026");
    qputenv("ZOVA_HOME", longHome.toLocal8Bit());
    struct Case
    {
        const char *where;
        QStringList files;
    };
    const Case cases[] = {
        {"viewer", {CsvExportFlow::pathFor(QStringLiteral("Pump A_12"))}},
        {"project", {CsvExportFlow::pathFor(QStringLiteral("泵站A北区_2"))}},
        {"More", {BulkExportFlow::historyFilePath(), BulkExportFlow::projectFilePath()}},
    };
    for (const char *language : {"en", "zh-Hans"}) {
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(language));
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(language) + " " + c.where);
            ASSERT_TRUE(c.files.first().startsWith(longHome));
            Alert::alert(QString(), AlertText::savedFiles(I18NDriver::defaultDriver().getString("Success_Title"), c.files),
                         I18NDriver::defaultDriver().getString("Ok_Title"));
            settle();
            QTest::qWait(20);
            QMessageBox *box = shown();
            ASSERT_NE(box, nullptr);
            expectWholeTextInSight(box);
            const QString text = plainTextOf(box);
            for (const QString &file : c.files)
                EXPECT_TRUE(text.contains(QFileInfo(file).fileName())) << text.toStdString();
            EXPECT_TRUE(text.contains(QDir::toNativeSeparators(longHome))) << text.toStdString();
            if (std::string_view(c.where) == "viewer")
                keepPicture(withAlertOver(&window), QStringLiteral("saved-alert-%1").arg(QString::fromLatin1(language).left(2)));
            closeAlert();
        }
    }
    qputenv("ZOVA_HOME", home.toLocal8Bit());
}

// The Delete key on the row the person selected asks first, naming it, in the app's dialog.
TEST_F(ScreenAlertsTest, TheDeleteQuestionNamesTheRow)
{
    ASSERT_TRUE(ZOVADBManager::defaultManager().createAllTableNeeded());
    for (const char *name : {"Pump A", "Pump B"}) {
        ZOVAHistoryModel m;
        m.recordName = QString::fromLatin1(name);
        m.recordType = QStringLiteral("V");
        m.recordDate = QStringLiteral("2026-05-06 10:11:12");
        m.historyRecordCount = QStringLiteral("0");
        ASSERT_GT(ZOVADBManager::defaultManager().addHistoryWithDetails(m, {}), 0);
    }
    for (const char *language : {"en", "zh-Hans"}) {
        SCOPED_TRACE(language);
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(language));
        ScreenHost host;
        host.resize(320, 568);
        auto *list = new ZOVAHistoryController;
        host.setRootScreen(list);
        host.show();
        settle();
        AlertDialogPresenter::install([&host] { return &host; });
        const int row = list->model()->rowOf(ZOVADBManager::defaultManager().getAllHistory().front().historyRecordID);
        const QString name = list->model()->headerAt(row)->recordName.value_or(QString());
        for (int i = 0; i <= row; ++i)
            QTest::keyClick(list->historyTableView(), Qt::Key_Down);
        QTest::keyClick(list->historyTableView(), Qt::Key_Delete);
        settle();
        QTest::qWait(20);
        QMessageBox *box = shown();
        ASSERT_NE(box, nullptr);
        const QString expected = I18NDriver::defaultDriver().getString("Delete_Row_Question").arg(name);
        EXPECT_TRUE(plainTextOf(box).contains(expected)) << plainTextOf(box).toStdString();
        expectWholeTextInSight(box);
        QStringList buttons;
        for (QAbstractButton *b : box->buttons())
            buttons << b->text();
        EXPECT_TRUE(buttons.contains(I18NDriver::defaultDriver().getString("Delete_Title")));
        EXPECT_TRUE(buttons.contains(I18NDriver::defaultDriver().getString("Cancel_Title")));
        keepPicture(withAlertOver(&host), QStringLiteral("delete-question-%1").arg(QString::fromLatin1(language).left(2)));
        // Cancel keeps the row.
        box->escapeButton()->click();
        settle();
        EXPECT_EQ(ZOVADBManager::defaultManager().getAllHistory().size(), 2u);
    }
}
