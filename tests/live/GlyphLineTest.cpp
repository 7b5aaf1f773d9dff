#include "GlyphLine.h"

#include <QPainter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {
// A picture of premultiplied pixels as glyph pictures are: coverage in alpha, colour within it,
// with bright coverage so that sums run past 255.
QImage glyph(QSize size, quint32 seed)
{
    QRandomGenerator random(seed);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const int alpha = random.bounded(4) == 0 ? 0 : random.bounded(256);
            image.setPixel(x, y, qPremultiply(qRgba(random.bounded(256), random.bounded(256), random.bounded(256), alpha)));
        }
    return image;
}
} // namespace

// The line put together by hand equals what a painter's Plus mode puts together.
TEST(GlyphLineTest, AddsAsThePainterPlusModeDoes)
{
    struct Case
    {
        const char *what;
        QSize line;
        std::vector<std::pair<QSize, QPoint>> glyphs;
    };
    const Case cases[] = {
        {"apart", QSize(40, 20), {{QSize(10, 20), QPoint(0, 0)}, {QSize(10, 20), QPoint(20, 0)}}},
        {"sharing columns", QSize(40, 20), {{QSize(16, 18), QPoint(0, 1)}, {QSize(16, 18), QPoint(12, 2)}, {QSize(16, 18), QPoint(22, 0)}}},
        {"one over another", QSize(12, 12), {{QSize(12, 12), QPoint(0, 0)}, {QSize(12, 12), QPoint(0, 0)}, {QSize(12, 12), QPoint(0, 0)}}},
        {"past the edges", QSize(20, 10), {{QSize(8, 14), QPoint(-3, -2)}, {QSize(8, 8), QPoint(16, 5)}, {QSize(4, 4), QPoint(30, 30)}}},
    };
    quint32 seed = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QImage byHand(c.line, QImage::Format_ARGB32_Premultiplied), byPainter = byHand;
        byHand.fill(Qt::transparent);
        byPainter.fill(Qt::transparent);
        QPainter painter(&byPainter);
        painter.setCompositionMode(QPainter::CompositionMode_Plus);
        for (const auto &[size, at] : c.glyphs) {
            const QImage g = glyph(size, seed++);
            GlyphLine::add(byHand, g, at);
            painter.drawImage(at, g);
        }
        painter.end();
        EXPECT_EQ(byHand, byPainter);
    }
}

// A picture of another format is not read as premultiplied pixels.
TEST(GlyphLineTest, LeavesOtherFormatsAlone)
{
    QImage line(8, 8, QImage::Format_ARGB32_Premultiplied);
    line.fill(Qt::transparent);
    QImage other(4, 4, QImage::Format_RGB888);
    other.fill(Qt::white);
    GlyphLine::add(line, other, QPoint(1, 1));
    QImage empty(8, 8, QImage::Format_ARGB32_Premultiplied);
    empty.fill(Qt::transparent);
    EXPECT_EQ(line, empty);
}
