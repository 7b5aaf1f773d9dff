/*
 * Compares PictureLabel, which keeps a drawn picture of its text, with a plain QLabel given the
 * same settings. Both are rendered over the same colour and must match pixel for pixel after each
 * change. The count of pictures drawn shows that a change costs one drawing and that a repeated
 * paint costs none.
 */
#include "PictureLabel.h"

#include <QCoreApplication>
#include <QImage>
#include <QPalette>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {
const QColor kPanel(18, 40, 44);
const QString kStyle = QStringLiteral("color: rgb(255, 214, 102); background: transparent;");

// The label as it shows over a dark face.
QImage shown(QWidget &label)
{
    QImage picture(label.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(kPanel);
    // DrawChildren alone leaves out the window background, so the fill above stays visible behind
    // the text.
    label.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    return picture;
}

// A picture label and a plain one set up alike, to be drawn side by side.
struct PictureLabelTest : ::testing::Test
{
    PictureLabelTest()
    {
        // The cast gives both list entries the type QLabel *, which the braced list needs to have
        // a single element type.
        for (QLabel *label : {static_cast<QLabel *>(&picture), &plain}) {
            label->setGeometry(0, 0, 239, 60);
            label->setStyleSheet(kStyle);
            label->setAlignment(Qt::AlignCenter);
            label->setWordWrap(true);
            QFont font = label->font();
            font.setPixelSize(14);
            label->setFont(font);
            label->setText(QStringLiteral("Never measure mains voltage with the probes in the current jacks."));
        }
    }
    void expectSame(const std::string &step)
    {
        const QImage expected = shown(plain);
        EXPECT_EQ(shown(picture), expected) << step;
        // Two labels that both drew nothing would be equal too, so the expected picture must also
        // differ from the bare fill.
        QImage bare(expected.size(), expected.format());
        bare.fill(kPanel);
        EXPECT_NE(expected, bare) << step << ": no text shown";
    }
    PictureLabel<> picture;
    QLabel plain;
};

// What is shown after each change is what a label shows, drawn anew once, then kept.
TEST_F(PictureLabelTest, ShowsWhatALabelShowsAfterEachChangeAndDrawsItOnce)
{
    struct Change
    {
        std::string name;
        std::function<void(QLabel &)> apply;
    };
    // The changes add up, since the same two labels go through the whole list: the margin, for
    // example, is set on text that no longer wraps.
    const std::vector<Change> changes{
        {"first paint", [](QLabel &) {}},
        {"text", [](QLabel &l) { l.setText(QStringLiteral("Changed text, wrapped over more than one line of this label")); }},
        {"size", [](QLabel &l) { l.resize(180, 80); }},
        {"font", [](QLabel &l) { QFont f = l.font(); f.setPixelSize(17); l.setFont(f); }},
        {"colour by style", [](QLabel &l) { l.setStyleSheet(QStringLiteral("color: rgb(90, 200, 120); background: transparent;")); }},
        {"alignment", [](QLabel &l) { l.setAlignment(Qt::AlignLeft | Qt::AlignTop); }},
        {"wrapping", [](QLabel &l) { l.setWordWrap(false); }},
        {"margin", [](QLabel &l) { l.setMargin(6); }},
        {"disabled", [](QLabel &l) { l.setEnabled(false); }},
    };
    for (const Change &change : changes) {
        change.apply(picture);
        change.apply(plain);
        // Read after the change but before any painting, so the one drawing allowed is the one
        // made inside expectSame().
        const int before = picture.picturesDrawn();
        expectSame(change.name);
        // Delivers events the change left queued, so that a redraw they cause is counted before
        // the second paint.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(picture.picturesDrawn(), before + 1) << change.name;
        expectSame(change.name + ", again");
        EXPECT_EQ(picture.picturesDrawn(), before + 1) << change.name << " drawn anew without a change";
    }
}

// A rich text is drawn as a label draws it, every time.
TEST_F(PictureLabelTest, RichTextIsDrawnAsALabelDrawsIt)
{
    for (QLabel *label : {static_cast<QLabel *>(&picture), &plain})
        label->setText(QStringLiteral("<b>Mains</b> notice"));
    expectSame("rich text");
    // Zero also covers the plain text set in the fixture: it was replaced before any paint, so no
    // picture was made of it.
    EXPECT_EQ(picture.picturesDrawn(), 0);
}
} // namespace
