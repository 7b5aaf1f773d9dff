#include "PicturePanel.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {
const QColor kScrim(0, 0, 0, 140);

// The panel as it shows over a dimmed screen.
QImage shown(QWidget &panel)
{
    QImage picture(panel.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(kScrim);
    panel.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    return picture;
}

// Of any channel at any pixel: the face put over the screen from a picture may round its
// smoothed edges' blend one step apart from one drawn straight onto it.
int largestDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return 256;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return largest;
}

QString boxStyle(const char *border)
{
    return QStringLiteral("QWidget#panel { background: rgb(40, 30, 20); border: 1px solid %1; border-radius: 14px; }")
        .arg(QLatin1String(border));
}

// The face shown after each change is the one the style sheet draws on a styled panel, drawn
// anew once per change, then kept.
TEST(PicturePanelTest, ShowsTheStyledFaceAfterEachChangeAndDrawsItOnce)
{
    PicturePanel picture;
    QWidget styled;
    styled.setAttribute(Qt::WA_StyledBackground);
    struct Change
    {
        std::string name;
        std::function<void(QWidget &)> apply;
    };
    const std::vector<Change> changes{
        {"first paint",
         [](QWidget &w) {
             w.setObjectName(QStringLiteral("panel"));
             w.setGeometry(0, 0, 267, 160);
             w.setStyleSheet(boxStyle("rgb(255, 180, 0)"));
         }},
        {"size", [](QWidget &w) { w.resize(200, 120); }},
        {"style", [](QWidget &w) { w.setStyleSheet(boxStyle("rgb(0, 200, 90)")); }},
    };
    for (const Change &change : changes) {
        change.apply(picture);
        change.apply(styled);
        const int before = picture.picturesDrawn();
        const QImage expected = shown(styled);
        QImage bare(expected.size(), expected.format());
        bare.fill(kScrim);
        EXPECT_NE(expected, bare) << change.name << ": no face drawn";
        EXPECT_LE(largestDifference(shown(picture), expected), 1) << change.name;
        EXPECT_LE(largestDifference(shown(picture), expected), 1) << change.name << ", again";
        EXPECT_EQ(picture.picturesDrawn(), before + 1) << change.name;
    }
}
} // namespace
