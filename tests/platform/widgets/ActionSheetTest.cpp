/*
 * Drives action sheets with simulated clicks and keys, and checks which index the callback gets
 * and where the keyboard focus goes afterwards. Sheets are held through QPointer because one that
 * was answered may be deleted as events run.
 */
#include "ActionSheet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTextEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(ActionSheetWidget, ButtonsInOrderCancelLastAndEscapeCancels)
{
    ActionSheet::setAnswerer({});
    QWidget window;
    window.resize(320, 568);
    window.show();
    QList<int> pressed;
    ActionSheet::Request r;
    r.cancelButtonTitle = QStringLiteral("Cancel");
    r.otherButtonTitles = {QStringLiteral("Email"), QStringLiteral("Weibo")};
    // Every sheet of this case appends to the same list, so the list also shows that each one
    // answered exactly once. Indexes follow the button order: Email 0, Weibo 1, Cancel 2.
    QPointer<ActionSheet> sheet = ActionSheet::showInView(&window, r, [&](const ActionSheet::Request &, int i) { pressed << i; });
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->buttons().size(), 3);
    EXPECT_EQ(sheet->buttons().last()->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(sheet->geometry(), window.rect());
    QTest::mouseClick(sheet->buttons().at(1), Qt::LeftButton);
    EXPECT_EQ(pressed, QList<int>{1});
    QCoreApplication::processEvents();
    EXPECT_TRUE(sheet.isNull() || !sheet->isVisible());

    sheet = ActionSheet::showInView(&window, r, [&](const ActionSheet::Request &, int i) { pressed << i; });
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_EQ(pressed, (QList<int>{1, 2}));
    sheet = ActionSheet::showInView(&window, r, [&](const ActionSheet::Request &, int i) { pressed << i; });
    // Near the top of a window 568 high. A click there counts as Cancel, hence a second 2.
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(160, 20)); // outside the panel
    EXPECT_EQ(pressed, (QList<int>{1, 2, 2}));
}

// A sheet answered hands the focus back where the typing was, its text not selected: the
// next key typed goes on with the note and never replaces the name above it.
TEST(ActionSheetWidget, TheFocusGoesBackWhereItWasTextUnselected)
{
    ActionSheet::setAnswerer({});
    for (const bool noteHadFocus : {true, false}) {
        SCOPED_TRACE(noteHadFocus ? "typing the note" : "typing the name");
        QWidget window;
        window.resize(320, 568);
        auto *name = new QLineEdit(QStringLiteral("Big"), &window);
        auto *note = new QTextEdit(&window);
        note->move(0, 100);
        window.show();
        window.activateWindow();
        // Without an active window there is no focus widget to compare, so the case cannot tell
        // anything.
        if (!QTest::qWaitForWindowActive(&window))
            GTEST_SKIP() << "no active window on this platform";
        QWidget *typing = noteHadFocus ? static_cast<QWidget *>(note) : name;
        typing->setFocus(Qt::MouseFocusReason);
        // Keys typed over a selection replace it, which would lose "Big" before any sheet is
        // shown.
        name->deselect();
        QTest::keyClicks(typing, QStringLiteral("No"));
        ActionSheet::Request r;
        r.cancelButtonTitle = QStringLiteral("Cancel");
        r.otherButtonTitles = {QStringLiteral("Camera"), QStringLiteral("Album")};
        // 1 is Album and 2 is Cancel: the focus must come back after a choice as well as after a
        // cancel, twice in the same window.
        for (int answer : {1, 2}) {
            QPointer<ActionSheet> sheet = ActionSheet::showInView(&window, r, {});
            ASSERT_TRUE(sheet);
            EXPECT_TRUE(sheet->hasFocus());
            QTest::mouseClick(sheet->buttons().at(answer), Qt::LeftButton);
            QCoreApplication::processEvents();
            EXPECT_EQ(QApplication::focusWidget(), typing);
            EXPECT_FALSE(name->hasSelectedText());
        }
        // Sent to whatever has the focus rather than to the expected field, so a lost focus shows
        // up as text in the wrong place. "No" and "rth" make "North", in the name field after
        // "Big".
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("rth"));
        EXPECT_EQ(name->text(), noteHadFocus ? QStringLiteral("Big") : QStringLiteral("BigNorth"));
        EXPECT_EQ(note->toPlainText(), noteHadFocus ? QStringLiteral("North") : QString());
    }
}

} // namespace
