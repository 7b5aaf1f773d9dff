#pragma once

#include "FitLabel.h"

#include <QCache>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QRawFont>

#include <map>
#include <optional>
#include <vector>

// The live value's large digits (65 px in the panel). Qt draws text above 64 px from the
// glyphs' outlines at every repaint: its glyph cache stops there, and raising that limit
// leaves FreeType's glyphs undrawn. At ten readings a second those outlines were most of
// what the app cost. Here each glyph is drawn from its outline once, into a picture of its
// own at the sub-pixel offset where it lands; the pictures of a text are put together with
// their edges added (as one fill of the outlines adds them where two glyphs share a pixel)
// and that line is drawn: the same pixels the outlines give, without filling them again. Where Qt places the text is
// asked of Qt itself, once per text. Whatever the pictures do not cover (a size Qt caches
// itself, rich or right-to-left text, a disabled label, a scaled device) is drawn as any
// label draws it.
class DigitsLabel : public FitLabel
{
public:
    DigitsLabel(int pixelSize, QWidget *parent = nullptr);

    // As FitLabel's; a new text repaints where the old text's ink was and the new one's goes,
    // and the label alone where no widget above overlaps that.
    void setText(const QString &text);

    // How many glyph pictures were drawn so far, and the memory those kept now hold.
    int glyphPicturesDrawn() const { return m_drawn; }
    qsizetype glyphPictureBytes() const;
    // How many texts were shaped to place them (the rest were placed from pairs seen).
    int textsShaped() const { return m_shaped; }
    // Whether a text of pairs shaped before is placed from them (on unless turned off).
    void setPlacesFromPairs(bool on) { m_fromPairs = on; }
    // The most the pictures hold; the least used go first beyond it.
    static constexpr qsizetype MaxPictureBytes = 2 * 1024 * 1024;

    // The widget whose picture lies under this label, nothing else painting between them (the
    // panel's picture). The part under the label is kept; while it is wholly opaque the label
    // paints it itself and is marked opaque, so a new reading repaints this label alone, not
    // the picture, the window beneath it and the edges of whatever the picture shows beside it.
    // The part is taken anew whenever the widget under it paints all of it (a new picture, a
    // resize, the window drawn anew), or moves, resizes, shows or hides.
    void setBackdrop(QWidget *under);
    // How often the part under the label was taken.
    int backdropsTaken() const { return m_backdropsTaken; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Glyph
    {
        quint32 index;
        QPointF origin; // on the baseline, in this label's coordinates
    };
    // Where Qt draws a text in this label.
    struct Placement
    {
        int pixelSize;
        QRawFont font;
        std::vector<Glyph> glyphs;
        std::optional<QRectF> clip;
    };
    struct Picture
    {
        QImage image;   // null for a glyph without ink (a space)
        QPoint offset;  // of its corner from the pixel the glyph's origin falls in
    };

    // Where a line of text starts, and the clip Qt draws it in.
    struct Origin
    {
        QPointF baseline;
        std::optional<QRectF> clip;
        bool operator==(const Origin &) const = default;
    };
    // How texts of one size are placed: learnt from Qt's answer for one text, and trusted
    // once it has foretold Qt's next answers.
    struct Rule
    {
        int pixelSize;
        qreal anchor;      // the start's x plus its share of the width (alignment)
        qreal baselineY;
        std::optional<QRectF> clip; // for a text no wider than the label
        int foretold = 0;
    };
    static constexpr int TrustAfter = 2;

    // A glyph's picture where the line puts it (in this label's coordinates).
    struct PlacedGlyph
    {
        quint64 picture;
        QRect ink;
        bool operator==(const PlacedGlyph &) const = default;
    };

    static quint64 pictureKey(const QRawFont &font, quint32 glyph, int subX, int subY);
    // A text as Qt shapes it in one line.
    struct Shaped
    {
        QRawFont font;
        QList<quint32> indexes;
        QList<QPointF> positions; // of each glyph's origin from the line's start
        qreal width = 0;          // the line's advance
        qreal naturalWidth = 0;
        qreal ascent = 0;
    };
    // What shaping gave for each character and each pair of characters in one font: a text
    // made of pairs seen already is placed from them, without shaping it (as costly as the
    // rest of a new reading). Each glyph is the same glyph and each pair the same step
    // whichever text they were in; the first that was not ends this for the font.
    struct Shaping
    {
        Shaping(int size, const QRawFont &face, qreal lineAscent);
        void learn(const QString &text, const Shaped &shaped);
        bool place(const QString &text, Shaped *shaped) const;
        static quint32 pairKey(QChar a, QChar b) { return (quint32(a.unicode()) << 16) | b.unicode(); }

        int pixelSize;
        QRawFont font;
        qreal ascent;
        std::optional<qreal> baselineY;
        bool usable = true;
        QHash<char16_t, quint32> glyph;
        QHash<char16_t, qreal> firstX, lastAdvance;
        QHash<quint32, qreal> step;
    };

    // Where the line of the text now set differs from the one the last paint drew.
    QRect changedGlyphs() const;
    bool picturesApply(const QPainter &painter) const;
    bool textTakesPictures() const;
    // Places the glyph pictures of the text shown for a device offset by `shift`.
    void buildLine(const Placement &placement, const QPoint &shift);
    // Where the line's ink lies in this label.
    QRect lineInk() const;
    // Where the text now set will have its ink when drawn as the last paint drew, if known.
    std::optional<QRect> inkOfText();
    // Where this label lies in the backdrop widget, or nothing while it is not under it.
    std::optional<QRect> rectInBackdrop() const;
    // Takes the part under the label anew where needed; false while it does not hide what
    // lies beneath it.
    bool backdropReady();
    // Asks for `area` of the label to be repainted: an opaque label's repaint stays its own
    // only where nothing stacked above it overlaps; each widget above repaints its overlap.
    void updateAlone(const QRegion &area);
    std::optional<Origin> askQt(const QString &text, const QRect &rect, int flags) const;
    const Placement *placementFor(const QString &text, const QRect &rect, int flags);
    const Picture *pictureFor(const QRawFont &font, quint32 glyph, int subX, int subY);

    QCache<quint64, Picture> m_pictures;
    QHash<quint64, QRectF> m_glyphBounds; // each glyph's outline bounds, by size and glyph
    QHash<QString, Placement> m_placements;
    // What the pictures and placements were made for; a change makes them again.
    QFont m_font; // at the base size
    QColor m_color;
    QPainter::RenderHints m_hints;
    std::optional<Rule> m_rule;
    std::map<int, Shaping> m_shaping; // by pixel size
    // The glyph pictures of the text shown, put together (device pixels at m_lineBounds).
    QImage m_line;
    QRect m_lineBounds;
    std::vector<PlacedGlyph> m_lineGlyphs;
    // The glyphs the last paint drew (none when it drew as any label draws).
    std::vector<PlacedGlyph> m_glyphsShown;
    bool m_lineValid = false;
    QString m_lineText;
    QPoint m_lineShift;
    QRect m_rect;
    int m_flags = 0;
    int m_drawn = 0;
    int m_shaped = 0;
    bool m_fromPairs = true;
    // Where the last paint left ink (all of the label when drawn as any label draws).
    std::optional<QRect> m_inkShown;
    bool m_updateAsked = false; // a repaint asked for and not yet had

    QPointer<QWidget> m_under;
    QPixmap m_backdrop; // null: to be taken
    QRect m_backdropRect;
    qreal m_backdropRatio = 0;
    bool m_backdropOpaque = false;
    bool m_takingBackdrop = false;
    int m_backdropsTaken = 0;
};
