#pragma once

#include <QImage>
#include <QPoint>

// Puts the digits' glyph pictures together into one line picture. A QPainter with the Plus
// mode gives the same pixels, but opening one and blending through it cost most of what a new
// reading cost the digits: here the pixels are added directly.
class GlyphLine
{
public:
    // Adds `glyph` into `line` with its corner at `at`, each channel saturating at 255 (what
    // QPainter::CompositionMode_Plus gives): two glyphs sharing a pixel add their coverage as
    // one fill of both outlines does. Both are Format_ARGB32_Premultiplied; the part of
    // `glyph` outside `line` is left out.
    static void add(QImage &line, const QImage &glyph, QPoint at);
};
