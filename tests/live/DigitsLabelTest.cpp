#include "DigitsLabel.h"
#include "FitLabel.h"
#include "TestHome.h"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <memory>
#include <utility>
#include <cstdlib>

namespace {
const QString kStyle = QStringLiteral("color: rgb(165, 252, 250); background: transparent;");
const QColor kPanel(18, 40, 44);

// The label as it shows over the panel's dark face, `at` inside a larger picture.
QImage shown(QWidget &label, QPoint at = QPoint(3, 7))
{
    QImage picture(label.size() + QSize(10, 14), QImage::Format_ARGB32_Premultiplied);
    picture.fill(kPanel);
    label.render(&picture, at, QRegion(), QWidget::DrawChildren);
    return picture;
}

struct Difference
{
    int largest = 0;   // of any channel at any pixel
    int pixels = 0;    // differing at all
    int lit = 0;       // pixels of the first picture the text lights
};

Difference compare(const QImage &a, const QImage &b)
{
    Difference d;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int channel = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                          std::abs(qBlue(p) - qBlue(q))});
            d.largest = std::max(d.largest, channel);
            d.pixels += channel > 0;
            d.lit += p != kPanel.rgb();
        }
    return d;
}

// The panel's digits and a plain label set up alike, to be drawn side by side.
struct DigitsFixture : ::testing::Test
{
    DigitsFixture() { make(65, QRect(4, 87, 245, 65)); }
    void make(int pixelSize, const QRect &frame)
    {
        digitsLabel = std::make_unique<DigitsLabel>(pixelSize);
        plainLabel = std::make_unique<FitLabel>(pixelSize, true);
        for (FitLabel *label : {static_cast<FitLabel *>(digitsLabel.get()), plainLabel.get()}) {
            label->setGeometry(frame);
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            label->setStyleSheet(kStyle);
        }
    }
    void setText(const QString &text)
    {
        digits().setText(text);
        plain().setText(text);
    }
    DigitsLabel &digits() { return *digitsLabel; }
    FitLabel &plain() { return *plainLabel; }
    // Both drawn; the glyph pictures must give the outlines' pixels (rounding aside).
    void expectSamePicture(const char *what)
    {
        SCOPED_TRACE(what);
        EXPECT_EQ(digits().text(), plain().text());
        EXPECT_EQ(digits().currentPixelSize(), plain().currentPixelSize());
        const QImage a = shown(plain()), b = shown(digits());
        const Difference d = compare(a, b);
        // Rounding moves a few edge pixels by a few levels; a glyph an eighth of a pixel out
        // of place moves them by more than 25.
        EXPECT_LE(d.largest, 10);
        EXPECT_LE(d.pixels, d.lit / 10);
        if (!plain().text().trimmed().isEmpty()) {
            EXPECT_GT(d.lit, 200) << "the text shows";
        }
    }

    TestHome home;
    std::unique_ptr<DigitsLabel> digitsLabel;
    std::unique_ptr<FitLabel> plainLabel;
};
} // namespace

TEST_F(DigitsFixture, EveryReadingShowsAsTheOutlinesDrawIt)
{
    const char *texts[] = {"11.514", "-0.0234", "    OL", "-OL", "123456", "0.000", "8888.8", "-9999",
                           "1.2345", "12345.6", "-123456789.0123", ""};
    // The portrait panel's digits and the landscape display's.
    for (const auto &[size, frame] : {std::pair{65, QRect(4, 87, 245, 65)}, std::pair{88, QRect(0, 0, 300, 100)}}) {
        make(size, frame);
        for (const char *text : texts) {
            setText(QString::fromLatin1(text));
            expectSamePicture(text);
        }
        // Each glyph picture is drawn once: the same readings again draw none.
        const int drawn = digits().glyphPicturesDrawn();
        EXPECT_GT(drawn, 0);
        for (const char *text : texts) {
            setText(QString::fromLatin1(text));
            shown(digits());
        }
        EXPECT_EQ(digits().glyphPicturesDrawn(), drawn);
    }
}

TEST_F(DigitsFixture, PicturesFollowWhatTheyWereDrawnWith)
{
    setText(QStringLiteral("11.514"));
    shown(digits());
    struct Change
    {
        const char *what;
        std::function<void(FitLabel &)> apply;
    };
    const Change changes[] = {
        {"another colour", [](FitLabel &l) { l.setStyleSheet(QStringLiteral("color: rgb(250, 80, 60); background: transparent;")); }},
        {"left aligned", [](FitLabel &l) { l.setAlignment(Qt::AlignLeft | Qt::AlignVCenter); }},
        {"centred", [](FitLabel &l) { l.setAlignment(Qt::AlignCenter); }},
        {"at the top", [](FitLabel &l) { l.setAlignment(Qt::AlignRight | Qt::AlignTop); }},
        {"lower and narrower", [](FitLabel &l) { l.setGeometry(0, 0, 230, 90); }},
        {"a margin", [](FitLabel &l) { l.setMargin(3); }},
        {"italic", [](FitLabel &l) { QFont f = l.font(); f.setItalic(true); l.setFont(f); }},
        {"bold", [](FitLabel &l) { QFont f = l.font(); f.setBold(true); l.setFont(f); }},
    };
    for (const Change &change : changes) {
        change.apply(digits());
        change.apply(plain());
        // Enough texts for the placement to be foretold rather than asked.
        for (const char *text : {"-7.029", "0.5531", "12.000", "-OL", "3.3"}) {
            setText(QString::fromLatin1(text));
            expectSamePicture((std::string(change.what) + ": " + text).c_str());
        }
    }
    EXPECT_GT(digits().glyphPicturesDrawn(), 0);
    // Drawn disabled, the label's own way.
    digits().setEnabled(false);
    plain().setEnabled(false);
    expectSamePicture("disabled");
}

// Readings whose characters and pairs of characters were shaped before are placed from what
// shaping gave them, and draw exactly as a label that shapes every text draws them after the
// same readings; a text with a pair never seen is shaped.
TEST_F(DigitsFixture, ReadingsOfPairsSeenBeforeDrawAsShapedOnes)
{
    for (const auto &[size, frame] : {std::pair{65, QRect(4, 87, 245, 65)}, std::pair{88, QRect(0, 0, 300, 100)}}) {
        SCOPED_TRACE(size);
        make(size, frame);
        DigitsLabel shaping(size);
        shaping.setGeometry(frame);
        shaping.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        shaping.setStyleSheet(kStyle);
        shaping.setPlacesFromPairs(false);
        // Readings of every digit in every place.
        quint32 value = 12345;
        int shapedBefore = 0;
        QStringList texts;
        for (int i = 0; i < 120; ++i) {
            value = value * 1103515245u + 12345u;
            const quint32 shown = (value >> 8) % 100000;
            texts << (i % 9 == 0 ? QStringLiteral("-") : QString()) + QString::number(shown / 1000) + u'.'
                    + QString::number(shown % 1000).rightJustified(3, u'0');
        }
        texts << QStringLiteral("-OL") << QStringLiteral("    OL") << QStringLiteral("8.8e3");
        for (qsizetype i = 0; i < texts.size(); ++i) {
            if (i == 60)
                shapedBefore = digits().textsShaped();
            const int shaped = digits().textsShaped();
            digits().setText(texts[i]);
            shaping.setText(texts[i]);
            EXPECT_TRUE(shown(digits()) == shown(shaping)) << texts[i].toStdString();
            if (i >= 120) { // pairs never seen
                EXPECT_EQ(digits().textsShaped(), shaped + 1) << texts[i].toStdString();
            }
        }
        // Of the second half's 63 texts most bring only pairs met in the first, in each size a
        // text is fitted to (the 88-pixel ones learn two sizes).
        EXPECT_LE(digits().textsShaped() - shapedBefore, 40);
    }
}

TEST_F(DigitsFixture, PicturesKeptStayBoundedWhateverComes)
{
    // Many texts at every sub-pixel offset: the pictures kept never pass their bound.
    for (int i = 0; i < 400; ++i) {
        QString text = QString::number(i * 7919 % 100000) + QStringLiteral(".") + QString::number(i % 97);
        digits().setGeometry(4, 87, 200 + i % 45, 65);
        setText(text);
        shown(digits(), QPoint(i % 5, i % 3));
        ASSERT_LE(digits().glyphPictureBytes(), DigitsLabel::MaxPictureBytes) << i;
    }
    plain().setGeometry(digits().geometry());
    setText(QStringLiteral("3.1416"));
    expectSamePicture("after many");
}
