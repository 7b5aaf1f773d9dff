#include "RecordBarLabel.h"

#include <QCoreApplication>
#include <QImage>
#include <QPalette>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The label on a bar of its own colour, shown in a window, as the record bar has it.
struct Bar
{
    explicit Bar(Qt::Alignment alignment, const QFont &font)
    {
        window.resize(320, 40);
        label = new RecordBarLabel(&window);
        for (QLabel *each : {static_cast<QLabel *>(label), &plain}) {
            each->setGeometry(10, 10, 300, 20);
            each->setAlignment(alignment);
            each->setFont(font);
            QPalette palette = each->palette();
            palette.setColor(QPalette::WindowText, QColor(0, 214, 230));
            palette.setColor(each->backgroundRole(), QColor(28, 36, 40));
            each->setPalette(palette);
            each->setAutoFillBackground(true);
        }
        window.show();
    }
    // The text as the label draws it beside a plain QLabel's drawing of it.
    bool drawnAsAQLabelDrawsIt(const QString &text)
    {
        plain.setText(text);
        return label->grab().toImage() == plain.grab().toImage();
    }
    // What the window shows now (its kept pixels), and what drawing it anew gives.
    QImage shown()
    {
        QCoreApplication::processEvents();
        return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }
    QImage fresh() { return window.grab().toImage().convertToFormat(QImage::Format_RGB32); }

    QWidget window;
    RecordBarLabel *label = nullptr;
    QLabel plain;
};

QFont fontOf(int pixelSize, bool italic = false, bool bold = false)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setItalic(italic);
    font.setBold(bold);
    return font;
}

// After each new text the window shows what a fresh draw shows, and that is what a QLabel
// draws, though a text that keeps its beginning repaints only from there on; where glyphs
// could move, the whole label repaints.
TEST(RecordBarLabelTest, ShowsWhatAFreshDrawShowsRepaintingOnlyFromWhereTheTextChanged)
{
    struct Case
    {
        const char *what;
        QFont font;
        Qt::Alignment alignment;
        std::vector<QString> texts;
        bool partOnly; // every text after the first repaints less than the whole label
    };
    const Case cases[] = {
        {"count", fontOf(12), Qt::AlignLeft | Qt::AlignVCenter,
         {"Record(0)", "Record(1)", "Record(9)", "Record(10)", "Record(11)", "Record(99)", "Record(100)", "Record(7)"},
         true},
        {"count in Chinese", fontOf(12), Qt::AlignLeft | Qt::AlignVCenter,
         {QStringLiteral("记录（8）"), QStringLiteral("记录（9）"), QStringLiteral("记录（10）"), QStringLiteral("记录（11）")},
         true},
        {"number", fontOf(13), Qt::AlignLeft | Qt::AlignVCenter, {"40", "41", "49", "50", "500", "501"}, false},
        {"letters that kern and join", fontOf(13), Qt::AlignLeft | Qt::AlignVCenter,
         {"AVAV", "AVAW", "AVAT", "office", "offline", "offload", "Tower1", "Towel1", "Tj", "Tf"}, false},
        {"italic and bold", fontOf(13, true, true), Qt::AlignLeft | Qt::AlignVCenter,
         {"fff1", "fff2", "ffj", "ffW1", "ffW12", "ff"}, false},
        {"right-aligned", fontOf(13), Qt::AlignRight | Qt::AlignVCenter, {"1.2500", "1.2600", "11.2600"}, false},
        {"marks and right-to-left", fontOf(13), Qt::AlignLeft | Qt::AlignVCenter,
         {QStringLiteral("Cafe\u0301 1"), QStringLiteral("Cafe\u0301 2"), QStringLiteral("\u0633\u0644\u0627\u0645 1"),
          QStringLiteral("\u0633\u0644\u0627\u0645 2")},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bar bar(c.alignment, c.font);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar.window));
        for (size_t i = 0; i < c.texts.size(); ++i) {
            bar.label->setText(c.texts[i]);
            const QImage shown = bar.shown();
            EXPECT_TRUE(shown == bar.fresh()) << "the shown window differs from a fresh draw after " << c.texts[i].toStdString();
            EXPECT_TRUE(bar.drawnAsAQLabelDrawsIt(c.texts[i])) << c.texts[i].toStdString();
            if (i > 0 && c.partOnly) {
                EXPECT_LT(bar.label->lastRepaint().width(), bar.label->width()) << c.texts[i].toStdString();
            }
        }
    }
}

// Only a left-aligned text of characters that keep their places repaints in part.
TEST(RecordBarLabelTest, RepaintsWholeWhereGlyphsCouldMove)
{
    struct Case
    {
        const char *what;
        Qt::Alignment alignment;
        QString before, after;
        bool whole;
    };
    const Case cases[] = {
        {"digits after a kept head", Qt::AlignLeft | Qt::AlignVCenter, "Record(41)", "Record(42)", false},
        {"right-aligned", Qt::AlignRight | Qt::AlignVCenter, "Record(41)", "Record(42)", true},
        {"centred", Qt::AlignCenter, "Record(41)", "Record(42)", true},
        {"a combining mark", Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Cafe\u0301 41"), QStringLiteral("Cafe\u0301 42"), true},
        {"Arabic", Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("\u0633\u0644\u0627\u0645 41"),
         QStringLiteral("\u0633\u0644\u0627\u0645 42"), true},
        {"the first character changed", Qt::AlignLeft | Qt::AlignVCenter, "41", "51", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bar bar(c.alignment, fontOf(12));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar.window));
        bar.label->setText(c.before);
        bar.label->setText(c.after);
        EXPECT_EQ(bar.label->lastRepaint() == bar.label->contentsRect(), c.whole);
        EXPECT_EQ(bar.label->text(), c.after);
        EXPECT_TRUE(bar.shown() == bar.fresh()) << "the shown window differs from a fresh draw";
    }
}

} // namespace
