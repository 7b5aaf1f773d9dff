/*
 * Checks when UIPlaceHolderTextView shows its hint label and what the label holds. The tests let
 * the view be drawn before they look for the label or its new text, but they check the hint's
 * visibility straight after a key press or setText(), with no events processed in between.
 */
#include "UIPlaceHolderTextView.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// A view may have no label at all, hence the null check. isVisible() is also false while a parent
// is hidden, so the view must be on screen for a true answer.
bool hintShown(const UIPlaceHolderTextView &view)
{
    return view.placeHolderLabel() && view.placeHolderLabel()->isVisible();
}

struct ShownView
{
    explicit ShownView(const QString &placeholder)
    {
        view.resize(280, 120);
        // Set before show(), so the first drawing already has the placeholder.
        view.setPlaceholder(placeholder);
        view.show();
        QCoreApplication::processEvents();
    }
    UIPlaceHolderTextView view;
};
} // namespace

TEST(UIPlaceHolderTextViewTest, HintLabelExistsAfterShowAndFollowsTheText)
{
    ShownView shown("Describe the project");
    auto &view = shown.view;
    QLabel *label = view.placeHolderLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Describe the project");
    EXPECT_EQ(label->property("tag").toInt(), UIPlaceHolderTextView::PlaceholderTag);
    EXPECT_EQ(label->pos(), QPoint(8, 8));
    // Leaves 8 pixels on each side: a viewport 200 wide gives a label 184 wide.
    EXPECT_EQ(label->width(), view.viewport()->width() - 16);
    EXPECT_TRUE(hintShown(view));

    // Typing hides the hint, deleting everything brings it back.
    view.setFocus();
    QTest::keyClicks(&view, "ab");
    EXPECT_EQ(view.text(), "ab");
    EXPECT_FALSE(hintShown(view));
    QTest::keyClick(&view, Qt::Key_Backspace);
    QTest::keyClick(&view, Qt::Key_Backspace);
    EXPECT_TRUE(hintShown(view));

    struct Case { QString text; bool hint; };
    // A single space counts as text. The empty strings in between make the hint come back each
    // time.
    for (const Case &c : {Case{"note", false}, Case{"", true}, Case{" ", false}, Case{"", true}}) {
        view.setText(c.text);
        EXPECT_EQ(hintShown(view), c.hint) << c.text.toStdString();
    }
}

TEST(UIPlaceHolderTextViewTest, NewPlaceholderReachesTheLabelAtTheNextDrawing)
{
    ShownView shown("first");
    auto &view = shown.view;
    view.setPlaceholder("second");
    view.repaint();
    QCoreApplication::processEvents();
    ASSERT_NE(view.placeHolderLabel(), nullptr);
    EXPECT_EQ(view.placeHolderLabel()->text(), "second");
}

TEST(UIPlaceHolderTextViewTest, EmptyPlaceholderCreatesNoLabelAndTextChangesDoNothing)
{
    ShownView shown("");
    auto &view = shown.view;
    view.setText("x");
    // Going back to empty text would bring a hint back, but here even the redraw must not create a
    // label.
    view.setText("");
    view.repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.placeHolderLabel(), nullptr);
}

TEST(UIPlaceHolderTextViewTest, AnotherViewsTypingLeavesThisHintAlone)
{
    QWidget screen;
    auto *a = new UIPlaceHolderTextView(&screen);
    auto *b = new UIPlaceHolderTextView(&screen);
    a->setGeometry(0, 0, 200, 80);
    b->setGeometry(0, 100, 200, 80);
    a->setPlaceholder("A hint");
    b->setPlaceholder("B hint");
    // Starts with its hint hidden, so typing in the other view must not reveal it; only clearing
    // its own text does.
    b->setText("already written");
    screen.show();
    QCoreApplication::processEvents();
    a->setFocus();
    QTest::keyClicks(a, "x");
    EXPECT_FALSE(hintShown(*a));
    EXPECT_FALSE(hintShown(*b));
    b->setText("");
    EXPECT_TRUE(hintShown(*b));
    EXPECT_FALSE(hintShown(*a));
}
