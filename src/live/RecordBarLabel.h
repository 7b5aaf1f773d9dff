#pragma once

#include <QFont>
#include <QLabel>
#include <QRect>
#include <QString>

// A record bar text that changes with each reading ("Record(41)", the reading's number). A new
// left-aligned text repaints only from a character before the first one that changed: the
// characters before it keep their glyphs and places, so they are not blended again. Anything
// whose glyphs could move or change shape with a later character (right-to-left or joining
// scripts, marks, other alignments, margins) repaints whole, as QLabel does. A plain text is
// drawn as QLabel draws it, by the style's item text, without its frameless frame and options.
class RecordBarLabel : public QLabel
{
public:
    using QLabel::QLabel;

    // As QLabel's, repainting only what the new text can change.
    void setText(const QString &text);
    // The area the last new text asked to repaint, in this label's coordinates.
    QRect lastRepaint() const { return m_lastRepaint; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect changedArea(const QString &before, const QString &after);
    qreal advanceOf(const QString &head);

    QRect m_lastRepaint;
    // The last head measured (the same for many readings in turn), in the font it was measured in.
    QString m_head;
    QFont m_headFont;
    qreal m_headAdvance = 0;
    bool m_measured = false;
    qreal m_reach = 1; // how far left of its place a glyph of the font may draw, and a pixel
};
