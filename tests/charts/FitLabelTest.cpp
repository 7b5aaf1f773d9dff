#include "FitLabel.h"
#include "FittedFont.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {
qreal advanceAt(const FitLabel &label, int pixelSize, const QString &text)
{
    QFont f = label.font();
    f.setPixelSize(pixelSize);
    return QFontMetricsF(f).horizontalAdvance(text);
}

// Counts the paints a widget gets.
struct PaintCounter : QObject
{
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};
} // namespace

TEST(FitLabelTest, TheLargestSizeThatFitsDownToTheFloor)
{
    struct Case { const char *text; int width; };
    const Case cases[] = {
        {"12.345", 245},   // fits at the base size
        {"-123456789.0123456789", 245},
        {"-123456789.0123456789", 120},
        {"OL", 30},
        {"a name far too long for any size this label may take at all", 20}, // the floor
        {"", 245},
    };
    FitLabel label(65, true);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.width));
        label.resize(c.width, 65);
        label.setText(QString::fromUtf8(c.text));
        const int size = label.currentPixelSize();
        ASSERT_GE(size, SmallestTextPixelSize);
        ASSERT_LE(size, 65);
        // What shows fits (shortened in the middle at the floor), and the whole text would
        // not fit a size larger.
        EXPECT_LE(advanceAt(label, size, label.text()), c.width);
        if (size < 65) {
            EXPECT_GT(advanceAt(label, size + 1, label.fullText()), c.width);
        }
        EXPECT_EQ(label.text() == label.fullText(), advanceAt(label, size, label.fullText()) <= c.width);
    }
    // A remembered size is only used for the width it was found at, shown or not.
    label.show();
    label.resize(245, 65);
    label.setText("-123456789.0123456789");
    const int wide = label.currentPixelSize();
    label.resize(120, 65);
    EXPECT_LT(label.currentPixelSize(), wide);
    label.resize(245, 65);
    EXPECT_EQ(label.currentPixelSize(), wide);
    // Not shrinking: always the base size.
    FitLabel fixed(17, false);
    fixed.resize(10, 20);
    fixed.setText("much wider than ten points");
    EXPECT_EQ(fixed.currentPixelSize(), 17);
}

// Names and values at the very edge of their room: a text is shown whole at the base size
// exactly when its laid-out width fits, however it was found to fit.
TEST(FitLabelTest, TextsAtTheEdgeOfTheirRoomFitAsTheirLayoutSays)
{
    const char *texts[] = {"Cpu_1", "Cpu_12345", "AVATAR_To_7", "ff)fi_fl", "W.W.W.W", "12.3456", "Ol\u00e9_\u00c5_9",
                           "tab\there", "soft\u00adhyphen", "\u0645\u0631\u062d\u0628\u0627_3", "e\u0301\u0301\u0301_4"};
    for (const int base : {13, 65}) {
        FitLabel label(base, true);
        for (const char *text : texts) {
            const QString full = QString::fromUtf8(text);
            const qreal width = advanceAt(label, base, full);
            for (const int extra : {-1, 0, 1, 3, 40}) {
                SCOPED_TRACE(std::string(text) + " at " + std::to_string(base) + " px, room " + std::to_string(extra));
                label.resize(std::max(1, int(std::ceil(width)) + extra), base + 4);
                label.setText(full);
                EXPECT_EQ(label.text() == full && label.currentPixelSize() == base, width <= label.contentsRect().width());
            }
        }
    }
}

TEST(FitLabelTest, TheSameTextAgainIsNotRepainted)
{
    FitLabel label(65, true);
    label.resize(245, 65);
    label.setText("12.000");
    label.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
    PaintCounter counter;
    label.installEventFilter(&counter);
    QApplication::processEvents();
    counter.paints = 0;
    for (int i = 0; i < 5; ++i) {
        label.setText("12.000");
        QApplication::processEvents();
    }
    EXPECT_EQ(counter.paints, 0);
    label.setText("12.001");
    QApplication::processEvents();
    EXPECT_GE(counter.paints, 1);
    EXPECT_EQ(label.text(), "12.001");
}
