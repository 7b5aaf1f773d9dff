// Alerts as the user sees them: one at a time, in the app's dark look, wrapping between
// words with commands kept whole.
#include "AlertDialogFixture.h"
#include "AlertDialogPresenter.h"
#include "AlertText.h"
#include "AppStyle.h"
#include "I18NDriver.h"
#include "WidgetTestSupport.h"
#include "ZovaResources.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace {

class AlertDialogPresenterTest : public AlertDialogFixture
{
protected:
    void SetUp() override
    {
        Alert::setAnswerer({});
        window.resize(320, 568);
        window.show();
        AlertDialogPresenter::install([this] { return &window; });
    }
    void TearDown() override
    {
        Alert::setPresenter({});
        while (auto *box = qobject_cast<QMessageBox *>(AlertDialogPresenter::shownAlert())) {
            box->done(0);
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    static int visibleBoxes()
    {
        int n = 0;
        for (QWidget *top : QApplication::topLevelWidgets())
            n += qobject_cast<QMessageBox *>(top) && top->isVisible() ? 1 : 0;
        return n;
    }

    QWidget window;
};

TEST_F(AlertDialogPresenterTest, ASecondAlertWaitsUntilTheFirstIsClosed)
{
    QList<QString> answered;
    Alert::alert(QStringLiteral("First"), QStringLiteral("one"), QStringLiteral("OK"),
                 [&](int) { answered << QStringLiteral("first"); });
    Alert::confirm(7, QStringLiteral("two"), QStringLiteral("Yes"), QStringLiteral("No"),
                   [&](int index) { answered << QStringLiteral("second:%1").arg(index); });
    Alert::alert(QString(), QStringLiteral("three"), QStringLiteral("OK"));
    settle();
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->windowTitle(), QStringLiteral("First"));
    EXPECT_EQ(visibleBoxes(), 1);
    EXPECT_EQ(AlertDialogPresenter::waitingCount(), 2);

    shown()->buttons().first()->click();
    settle();
    ASSERT_NE(shown(), nullptr);
    EXPECT_TRUE(shown()->text().contains(QStringLiteral("two")));
    EXPECT_EQ(visibleBoxes(), 1);
    EXPECT_EQ(answered, QList<QString>{QStringLiteral("first")});

    // Return and Escape both answer a question with its cancel button; the last one comes up.
    QTest::keyClick(shown(), Qt::Key_Return);
    settle();
    EXPECT_EQ(answered, (QList<QString>{QStringLiteral("first"), QStringLiteral("second:0")}));
    ASSERT_NE(shown(), nullptr);
    EXPECT_TRUE(shown()->text().contains(QStringLiteral("three")));
    EXPECT_EQ(AlertDialogPresenter::waitingCount(), 0);
    shown()->buttons().first()->click();
    settle();
    EXPECT_EQ(shown(), nullptr);
    EXPECT_EQ(visibleBoxes(), 0);
}

TEST_F(AlertDialogPresenterTest, ReturnAndEscapeAnswerAQuestionWithItsCancelButton)
{
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        SCOPED_TRACE(int(key));
        std::optional<int> answer;
        Alert::confirm(1, QStringLiteral("Delete Pump A?"), QStringLiteral("Delete"), QStringLiteral("Cancel"),
                       [&](int index) { answer = index; });
        settle();
        ASSERT_NE(shown(), nullptr);
        QTest::keyClick(shown(), key);
        settle();
        EXPECT_EQ(answer, 0);
        EXPECT_EQ(shown(), nullptr);
    }
}

// The start-up report is not laid over the safety notice: it comes up once the notice is read.
TEST_F(AlertDialogPresenterTest, ANoticeThatMustBeTappedFirstHoldsAlertsBack)
{
    QWidget notice(&window);
    QWidget noticeText(&notice); // a notice has children of its own
    notice.setProperty(Alert::HoldsAlertsProperty, true);
    notice.show();
    Alert::alert(QStringLiteral("Report"), QStringLiteral("one"), QStringLiteral("OK"));
    Alert::alert(QStringLiteral("Next"), QStringLiteral("two"), QStringLiteral("OK"));
    settle();
    EXPECT_EQ(shown(), nullptr);
    EXPECT_EQ(visibleBoxes(), 0);
    EXPECT_EQ(AlertDialogPresenter::waitingCount(), 2);

    notice.hide();
    settle();
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->windowTitle(), QStringLiteral("Report"));
    EXPECT_EQ(AlertDialogPresenter::waitingCount(), 1);

    // Shown again while an alert is up, it holds back only what comes after that alert.
    notice.show();
    shown()->buttons().first()->click();
    settle();
    EXPECT_EQ(shown(), nullptr);
    notice.hide();
    settle();
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->windowTitle(), QStringLiteral("Next"));
}

TEST_F(AlertDialogPresenterTest, TextWrapsBetweenWordsAndACommandStaysOnOneLine)
{
    AppStyle::apply(*qApp);
    const QString command = QStringLiteral("sudo usermod -aG dialout $USER");
    const QString message = QStringLiteral("The meter VK-7370 cannot be opened: you are not allowed to use "
                                           "/dev/ttyUSB0. Join the dialout group with %1, then log out and back in.")
                                .arg(AlertText::command(command));
    Alert::alert(QStringLiteral("Meter not available"), message, QStringLiteral("OK"));
    settle();
    QMessageBox *box = shown();
    ASSERT_NE(box, nullptr);
    QTest::qWait(50);

    // The dialog is dark, like the rest of the app.
    EXPECT_LT(box->palette().color(QPalette::Window).lightness(), 80);
    EXPECT_GT(box->palette().color(QPalette::WindowText).lightness(), 180);

    QLabel *label = nullptr;
    for (QLabel *candidate : box->findChildren<QLabel *>()) {
        const QString text = QTextDocumentFragment::fromHtml(candidate->text()).toPlainText();
        if (text.contains(QStringLiteral("dialout group")))
            label = candidate;
    }
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->wordWrap());
    ASSERT_LE(label->width(), 320);

    QTextDocument document;
    layOut(document, label);
    ASSERT_GT(document.size().height(), 0);
    const QString shownText = document.begin().text();
    const QString plainCommand = AlertText::unbroken(command);
    const qsizetype at = shownText.indexOf(plainCommand);
    ASSERT_GE(at, 0);
    QTextLayout *layout = document.begin().layout();
    ASSERT_GT(layout->lineCount(), 2); // it does wrap
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        const qsizetype start = line.textStart();
        const qsizetype end = start + line.textLength();
        if (start <= at && at < end) {
            EXPECT_LE(at + plainCommand.size(), end) << "the command is broken over lines";
        }
        // Lines begin after a space (between words) or a path's slash, never inside a word.
        if (i > 0) {
            EXPECT_TRUE(shownText.at(start - 1) == QLatin1Char(' ') || shownText.at(start - 1) == QLatin1Char('/'))
                << shownText.mid(start - 10, 20).toStdString();
        }
    }
}

// Whatever it carries, an alert fits the screen with its button on it, and a huge text is
// cut before it is laid out.
TEST_F(AlertDialogPresenterTest, AnAlertOfAnySizeFitsTheScreen)
{
    QStringList problems;
    for (int i = 0; i < 2000; ++i)
        problems << QStringLiteral("The meter VK-7370 is not at %1.").arg(AlertText::command(QStringLiteral("/dev/x%1").arg(i)));
    struct Case
    {
        const char *what;
        QString title;
        QString message;
    };
    const Case cases[] = {
        {"a megabyte-long path", QStringLiteral("Meter not available"),
         QStringLiteral("The meter VK-7370 is not at %1.").arg(AlertText::command(QStringLiteral("/dev/") + QString(1 << 20, u'p')))},
        {"two thousand problems", QStringLiteral("Warning"), problems.join(QStringLiteral("\n\n"))},
        {"one endless word, no title", QString(), QString(200000, u'w')},
        {"many short lines", QStringLiteral("Warning"), QString(5000, u'\n')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Alert::alert(c.title, c.message, QStringLiteral("OK"));
        settle();
        QMessageBox *box = shown();
        ASSERT_NE(box, nullptr);
        const QRect area = box->screen()->availableGeometry();
        EXPECT_TRUE(area.contains(box->frameGeometry())) << box->frameGeometry().height() << " in " << area.height();
        ASSERT_EQ(box->buttons().size(), 1);
        QAbstractButton *ok = box->buttons().first();
        EXPECT_TRUE(ok->isVisible());
        EXPECT_TRUE(area.contains(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size())));
        // Counted without the invisible break opportunities.
        for (QLabel *label : box->findChildren<QLabel *>())
            EXPECT_LE(QTextDocumentFragment::fromHtml(label->text()).toPlainText().remove(QChar(u'\u200b')).size(),
                      2 * AlertText::MaxMessageLength);
        box->done(0);
        settle();
    }
}

// An alert whose cause has gone is taken away without an answer: up, it closes and the
// next one comes; waiting, it never comes up; answered already, its id does nothing.
TEST_F(AlertDialogPresenterTest, ADismissedAlertGoesWithoutAnAnswer)
{
    QStringList answered;
    const auto answer = [&](const char *name) { return [&answered, name](int) { answered << QString::fromLatin1(name); }; };
    const quint64 first = Alert::alert(QStringLiteral("First"), QStringLiteral("one"), QStringLiteral("OK"), answer("first"));
    const quint64 second = Alert::alert(QStringLiteral("Second"), QStringLiteral("two"), QStringLiteral("OK"), answer("second"));
    Alert::alert(QStringLiteral("Third"), QStringLiteral("three"), QStringLiteral("OK"), answer("third"));
    settle();
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(AlertDialogPresenter::waitingCount(), 2);

    Alert::dismiss(second);
    EXPECT_EQ(AlertDialogPresenter::waitingCount(), 1);
    Alert::dismiss(first);
    settle();
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->windowTitle(), QStringLiteral("Third"));
    EXPECT_EQ(visibleBoxes(), 1);
    Alert::dismiss(first);
    settle();
    ASSERT_NE(shown(), nullptr);
    shown()->buttons().first()->click();
    settle();
    EXPECT_EQ(shown(), nullptr);
    EXPECT_EQ(visibleBoxes(), 0);
    EXPECT_EQ(answered, QStringList{QStringLiteral("third")});
}

// A notice of a cause that goes by itself (another program holds the store) lets the window
// be used while it is up; every other alert holds the window until it is closed.
TEST_F(AlertDialogPresenterTest, OnlyANoticeThatSaysSoLetsTheWindowBeUsed)
{
    for (const bool usable : {false, true}) {
        SCOPED_TRACE(usable ? "lets the window be used" : "holds the window");
        Alert::Request request{0, QStringLiteral("Warning"), QStringLiteral("The record store is in use."),
                               {QStringLiteral("OK")}, 0};
        request.letsWindowBeUsed = usable;
        Alert::show(request);
        settle();
        ASSERT_NE(shown(), nullptr);
        EXPECT_TRUE(shown()->isVisible());
        EXPECT_EQ(shown()->parentWidget(), &window); // over the window all the same
        EXPECT_EQ(QGuiApplication::modalWindow() != nullptr, !usable);
        EXPECT_EQ(QApplication::activeModalWidget() != nullptr, !usable);
        closeAlerts();
        EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
    }
}

// The window closing takes every alert with it, shown or waiting, none answered.
TEST_F(AlertDialogPresenterTest, DismissingAllTakesTheShownAndTheWaitingAlertsUnanswered)
{
    QStringList answered;
    for (const char *name : {"first", "second", "third"})
        Alert::alert(QString::fromLatin1(name), QStringLiteral("text"), QStringLiteral("OK"),
                     [&answered, name](int) { answered << QString::fromLatin1(name); });
    settle();
    ASSERT_NE(shown(), nullptr);
    ASSERT_EQ(AlertDialogPresenter::waitingCount(), 2);
    Alert::dismissAll();
    settle();
    EXPECT_EQ(shown(), nullptr);
    EXPECT_EQ(AlertDialogPresenter::waitingCount(), 0);
    EXPECT_EQ(visibleBoxes(), 0);
    EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
    EXPECT_TRUE(answered.isEmpty()) << answered.join(u',').toStdString();
}

} // namespace

namespace {

QString localizedText(const char *key)
{
    return I18NDriver::defaultDriver().getString(QString::fromLatin1(key));
}

} // namespace

// Over a panel of its own grey, an alert still has an edge that stands out (3:1 at least,
// as for any part of a control), in either language.
TEST_F(AlertDialogPresenterTest, AnAlertHasAnEdgeAgainstWhatItCovers)
{
    zovaInitResources();
    AppStyle::apply(*qApp);
    window.setStyleSheet(QStringLiteral("background: %1;").arg(AppStyle::css(AppStyle::Raised)));
    struct Case
    {
        const char *title;
        const char *message;
    };
    const Case cases[] = {{"Warning_Title", "Warning_Title_Lenght"},
                          {"Saves_Held_Stored_Title", "Saves_Held_Stored_One"},
                          {"Meter_Unavailable_Title", "Meter_More_Unavailable"}};
    for (const char *language : {"en", "zh-Hans"}) {
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(language));
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(language) + " " + c.title);
            const QString message = localizedText(c.message);
            Alert::alert(localizedText(c.title), message.contains(QStringLiteral("%1")) ? message.arg(3) : message,
                         localizedText("Ok_Title"));
            settle();
            QMessageBox *box = shown();
            ASSERT_NE(box, nullptr);
            const QImage picture = box->grab().toImage();
            const QColor under = AppStyle::color(AppStyle::Raised);
            const QPoint edges[] = {{0, picture.height() / 2},
                                    {picture.width() - 1, picture.height() / 2},
                                    {picture.width() / 2, 0},
                                    {picture.width() / 2, picture.height() - 1}};
            for (const QPoint &at : edges)
                EXPECT_GE(contrastRatio(picture.pixelColor(at), under), 3.0) << at.x() << "," << at.y();
            if (std::string_view(c.title) == "Saves_Held_Stored_Title")
                keepPicture(withAlertOver(&window),
                            QStringLiteral("alert-edge-%1").arg(QString::fromLatin1(language).left(2)));
            closeAlerts();
        }
    }
    I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
}

// The warning about a typed name leaves the field in sight: below it where there is room,
// above it where there is not, where it stands where it would cover it.
TEST_F(AlertDialogPresenterTest, AnAlertLeavesTheFieldBeingTypedInInSight)
{
    zovaInitResources();
    AppStyle::apply(*qApp);
    const int fieldTops[] = {40, 260, 500};
    for (const char *language : {"en", "zh-Hans"}) {
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(language));
        for (const int top : fieldTops) {
            SCOPED_TRACE(std::string(language) + " field at " + std::to_string(top));
            auto *field = new QLineEdit(&window);
            field->setGeometry(16, top, 288, 32);
            field->show();
            window.activateWindow();
            field->setFocus();
            field->setText(QStringLiteral("abcCrash1"));
            ASSERT_EQ(window.focusWidget(), field);
            Alert::alert(localizedText("Warning_Title"), localizedText("Warning_Title_Lenght"), localizedText("Ok_Title"));
            settle();
            QMessageBox *box = shown();
            ASSERT_NE(box, nullptr);
            const QRect typed(field->mapToGlobal(QPoint(0, 0)), field->size());
            EXPECT_FALSE(box->frameGeometry().intersects(typed)) << box->frameGeometry().top() << " over " << typed.top();
            EXPECT_TRUE(box->screen()->availableGeometry().contains(box->frameGeometry()));
            if (top == 260)
                keepPicture(withAlertOver(&window),
                            QStringLiteral("alert-beside-typing-%1").arg(QString::fromLatin1(language).left(2)));
            closeAlerts();
            delete field;
        }
    }
    I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
}

namespace {

// An alert closed hands the focus back to the field it found being typed in, text as it was,
// even where the window had moved it meanwhile (a Tab-like move selects a field's text).
TEST_F(AlertDialogPresenterTest, AClosedAlertGivesTheFocusBackTextUnselected)
{
    auto *name = new QLineEdit(QStringLiteral("Big"), &window);
    auto *note = new QLineEdit(&window);
    note->move(0, 100);
    name->show();
    note->show();
    window.activateWindow();
    note->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(note, QStringLiteral("No"));
    ASSERT_EQ(window.focusWidget(), note);
    Alert::alert(QStringLiteral("Warning"), QStringLiteral("photo.txt is not a picture."), QStringLiteral("OK"));
    settle();
    ASSERT_NE(shown(), nullptr);
    name->setFocus(Qt::TabFocusReason);
    closeAlerts();
    QCoreApplication::processEvents();
    EXPECT_EQ(window.focusWidget(), note);
    EXPECT_FALSE(name->hasSelectedText());
    QTest::keyClicks(window.focusWidget(), QStringLiteral("rth"));
    EXPECT_EQ(name->text(), QStringLiteral("Big"));
    EXPECT_EQ(note->text(), QStringLiteral("North"));
    delete name;
    delete note;
}

} // namespace

// The picture alerts, with a long file name, stand whole inside their window, in both
// languages: laid out again after Qt placed them, they are centred anew.
TEST_F(AlertDialogPresenterTest, ThePictureAlertsStandInsideTheirWindow)
{
    window.move(0, 0);
    QCoreApplication::processEvents();
    const QString name = QStringLiteral("IMG_20260314_181522_pump_bearing_left_side_after_service_check.jpg");
    for (const char *language : {"en", "zh-Hans"}) {
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(language));
        for (const char *key : {"Photo_Not_A_Picture", "Photo_Unreadable", "Photo_Incomplete"}) {
            SCOPED_TRACE(std::string(language) + " " + key);
            Alert::alert(localizedText("Warning_Title"), localizedText(key).arg(AlertText::path(name)),
                         localizedText("Ok_Title"));
            settle();
            QMessageBox *box = shown();
            ASSERT_NE(box, nullptr);
            const QRect inside = window.frameGeometry();
            EXPECT_TRUE(inside.contains(box->frameGeometry()))
                << box->frameGeometry().bottom() - inside.bottom() << " px below the window's foot";
            closeAlerts();
        }
    }
    I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en"));
}
