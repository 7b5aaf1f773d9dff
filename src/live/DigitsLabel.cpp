#include "DigitsLabel.h"

#include "GlyphLine.h"
#include "LiveSupport.h"

#include <QEvent>
#include <QGlyphRun>
#include <QPaintEvent>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOption>
#include <QTextLayout>

namespace {
// Qt's raster engine draws text up to this size from its own glyph cache.
constexpr int LargestCachedGlyph = 64;
constexpr qsizetype MaxPlacements = 64;
constexpr qsizetype MaxGlyphBounds = 1024;
constexpr size_t MaxShapedSizes = 8;

// A paint device that draws nothing and notes where each text item would go: the same
// text drawn into the same rectangle with the same font lands where the label puts it.
class TextItemProbe : public QPaintDevice
{
public:
    struct Item
    {
        QPointF baseline;
        QString text;
        std::optional<QRectF> clip;
    };

    explicit TextItemProbe(const QWidget &like)
        : m_size(like.size()), m_sizeMM(like.widthMM(), like.heightMM()),
          m_dpi(like.logicalDpiX(), like.logicalDpiY()), m_physicalDpi(like.physicalDpiX(), like.physicalDpiY())
    {
    }

    QPaintEngine *paintEngine() const override { return &m_engine; }
    const std::vector<Item> &items() const { return m_engine.items; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        case PdmWidthMM: return m_sizeMM.width();
        case PdmHeightMM: return m_sizeMM.height();
        case PdmNumColors: return 0;
        case PdmDepth: return 32;
        case PdmDpiX: return m_dpi.x();
        case PdmDpiY: return m_dpi.y();
        case PdmPhysicalDpiX: return m_physicalDpi.x();
        case PdmPhysicalDpiY: return m_physicalDpi.y();
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return QPaintDevice::metric(metric);
        }
    }

private:
    struct Engine : QPaintEngine
    {
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawTextItem(const QPointF &at, const QTextItem &item) override
        {
            std::optional<QRectF> clip;
            if (painter() && painter()->hasClipping())
                clip = painter()->clipBoundingRect();
            items.push_back(Item{at, item.text(), clip});
        }
        Type type() const override { return QPaintEngine::User; }
        std::vector<Item> items;
    };

    QSize m_size;
    QSize m_sizeMM;
    QPoint m_dpi;
    QPoint m_physicalDpi;
    mutable Engine m_engine;
};

// Splits a device coordinate into its whole pixel and its 64ths (positions are 64ths).
std::pair<int, int> pixelAndSixtyFourths(qreal at)
{
    const int sixtyFourths = qRound(at * 64);
    return {sixtyFourths >> 6, sixtyFourths & 63};
}
} // namespace

DigitsLabel::DigitsLabel(int pixelSize, QWidget *parent) : FitLabel(pixelSize, true, parent)
{
    m_pictures.setMaxCost(MaxPictureBytes);
}

qsizetype DigitsLabel::glyphPictureBytes() const
{
    return m_pictures.totalCost();
}

bool DigitsLabel::picturesApply(const QPainter &painter) const
{
    if (!textTakesPictures())
        return false;
    // Pictures are device pixels: only a device moved by whole pixels takes them as they are.
    const QTransform device = painter.deviceTransform();
    return device.type() <= QTransform::TxTranslate && device.dx() == std::floor(device.dx())
           && device.dy() == std::floor(device.dy());
}

bool DigitsLabel::textTakesPictures() const
{
    const QString shown = text();
    if (shown.isEmpty() || !isEnabled() || !pixmap().isNull() || wordWrap() || shown.isRightToLeft())
        return false;
    if (textFormat() == Qt::RichText || (textFormat() == Qt::AutoText && Qt::mightBeRichText(shown)))
        return false;
    if (textInteractionFlags() & ~Qt::LinksAccessibleByMouse)
        return false;
    // Control characters and mnemonics are laid out by rules of their own.
    for (QChar c : shown)
        if (c.category() == QChar::Other_Control || c == u'&')
            return false;
    // Smaller text comes from Qt's own glyph cache already.
    return font().pixelSize() > LargestCachedGlyph;
}

std::optional<DigitsLabel::Origin> DigitsLabel::askQt(const QString &text, const QRect &rect, int flags) const
{
    TextItemProbe probe(*this);
    {
        QPainter painter(&probe);
        painter.setFont(font());
        painter.drawText(rect, flags, text);
    }
    // One text item: anything else is drawn as a label draws it.
    if (probe.items().size() != 1 || probe.items().front().text != text)
        return std::nullopt;
    return Origin{probe.items().front().baseline, probe.items().front().clip};
}

const DigitsLabel::Placement *DigitsLabel::placementFor(const QString &text, const QRect &rect, int flags)
{
    const int pixelSize = font().pixelSize();
    if (auto known = m_placements.constFind(text); known != m_placements.constEnd() && known->pixelSize == pixelSize)
        return &*known;
    if (m_placements.size() >= MaxPlacements)
        m_placements.clear();

    // A text too long for the base size is drawn smaller: each size learns its own pairs.
    auto learnt = m_shaping.find(pixelSize);
    Shaped shaped;
    if (!(m_fromPairs && learnt != m_shaping.end() && learnt->second.place(text, &shaped))) {
        QTextLayout layout(text, font());
        QTextOption option;
        option.setTextDirection(Qt::LeftToRight);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        if (runs.size() != 1 || !line.isValid())
            return nullptr;
        ++m_shaped;
        shaped = Shaped{runs.front().rawFont(), runs.front().glyphIndexes(), runs.front().positions(),
                        line.horizontalAdvance(), line.naturalTextWidth(), line.ascent()};
        if (learnt == m_shaping.end()) {
            if (m_shaping.size() >= MaxShapedSizes)
                m_shaping.clear();
            learnt = m_shaping.try_emplace(pixelSize, pixelSize, shaped.font, shaped.ascent).first;
        }
        learnt->second.learn(text, shaped);
    }

    // Qt starts a line at the rectangle's edge less the width's share its alignment gives,
    // and its baseline and clip do not depend on the text; asking Qt each time would cost as
    // much as the rest of a new reading.
    const qreal share = (flags & Qt::AlignRight) ? 1.0 : (flags & Qt::AlignHCenter) ? 0.5 : 0.0;
    const qreal width = shaped.width;
    const bool fits = shaped.naturalWidth <= rect.width();
    std::optional<Origin> foretold;
    if (m_rule && m_rule->pixelSize == pixelSize) {
        std::optional<QRectF> clip = m_rule->clip;
        if (!fits && !clip)
            clip = QRectF(rect);
        foretold = Origin{QPointF(m_rule->anchor - share * width, m_rule->baselineY), clip};
    }
    Origin origin;
    if (foretold && m_rule->foretold >= TrustAfter) {
        origin = *foretold;
    } else {
        const std::optional<Origin> answer = askQt(text, rect, flags);
        if (!answer)
            return nullptr;
        origin = *answer;
        if (foretold && *foretold == origin)
            ++m_rule->foretold;
        else if (fits)
            m_rule = Rule{pixelSize, origin.baseline.x() + share * width, origin.baseline.y(), origin.clip, 0};
        else
            m_rule.reset();
    }

    Placement placement;
    placement.pixelSize = pixelSize;
    placement.font = shaped.font;
    placement.clip = origin.clip;
    for (qsizetype i = 0; i < shaped.indexes.size(); ++i)
        placement.glyphs.push_back(Glyph{shaped.indexes[i], origin.baseline + shaped.positions[i] - QPointF(0, shaped.ascent)});
    return &*m_placements.insert(text, std::move(placement));
}

DigitsLabel::Shaping::Shaping(int size, const QRawFont &face, qreal lineAscent)
    : pixelSize(size), font(face), ascent(lineAscent)
{
}

void DigitsLabel::Shaping::learn(const QString &text, const Shaped &shaped)
{
    // Only a text of one glyph a character on one baseline, in the font learnt.
    const qsizetype n = text.size();
    if (!usable || n == 0 || shaped.indexes.size() != n || shaped.positions.size() != n || !(shaped.font == font)
        || shaped.ascent != ascent || text.back().isSpace() || shaped.width != shaped.naturalWidth)
        return;
    for (const QPointF &at : shaped.positions)
        if (at.y() != shaped.positions.front().y())
            return;
    if (!baselineY)
        baselineY = shaped.positions.front().y();
    // A character or pair that shapes otherwise than it did before (context reaching further
    // than a pair) ends the shortcut for this font.
    const auto keep = [this](auto &table, auto key, auto value) {
        const auto known = table.constFind(key);
        if (known == table.constEnd())
            table.insert(key, value);
        else if (*known != value)
            usable = false;
    };
    keep(firstX, text.front().unicode(), shaped.positions.front().x());
    keep(lastAdvance, text.back().unicode(), shaped.width - shaped.positions.back().x());
    for (qsizetype i = 0; i < n; ++i) {
        keep(glyph, text.at(i).unicode(), shaped.indexes[i]);
        if (i + 1 < n)
            keep(step, pairKey(text.at(i), text.at(i + 1)), shaped.positions[i + 1].x() - shaped.positions[i].x());
    }
    if (shaped.positions.front().y() != *baselineY)
        usable = false;
}

bool DigitsLabel::Shaping::place(const QString &text, Shaped *shaped) const
{
    const qsizetype n = text.size();
    if (!usable || !baselineY || n == 0 || text.back().isSpace())
        return false;
    const auto first = firstX.constFind(text.front().unicode());
    const auto last = lastAdvance.constFind(text.back().unicode());
    if (first == firstX.constEnd() || last == lastAdvance.constEnd())
        return false;
    Shaped out{font, {}, {}, 0, 0, ascent};
    out.indexes.reserve(n);
    out.positions.reserve(n);
    qreal x = *first;
    for (qsizetype i = 0; i < n; ++i) {
        const auto index = glyph.constFind(text.at(i).unicode());
        if (index == glyph.constEnd())
            return false;
        out.indexes.push_back(*index);
        out.positions.push_back(QPointF(x, *baselineY));
        if (i + 1 < n) {
            const auto advance = step.constFind(pairKey(text.at(i), text.at(i + 1)));
            if (advance == step.constEnd())
                return false;
            x += *advance;
        }
    }
    out.width = out.naturalWidth = x + *last;
    *shaped = std::move(out);
    return true;
}

quint64 DigitsLabel::pictureKey(const QRawFont &font, quint32 glyph, int subX, int subY)
{
    // A text too long for the base size is drawn smaller: each size has pictures of its own.
    const quint64 size = quint64(qRound(font.pixelSize())) & 0xfff;
    return (size << 44) | (quint64(glyph) << 12) | quint64(subX << 6) | quint64(subY);
}

const DigitsLabel::Picture *DigitsLabel::pictureFor(const QRawFont &font, quint32 glyph, int subX, int subY)
{
    const quint64 key = pictureKey(font, glyph, subX, subY);
    if (const Picture *known = m_pictures.object(key))
        return known;

    auto picture = std::make_unique<Picture>();
    const QPointF sub(subX / 64.0, subY / 64.0);
    // The outline is the same at every offset: its bounds are asked once per glyph and size.
    const quint64 shape = key >> 12;
    auto bounds = m_glyphBounds.constFind(shape);
    if (bounds == m_glyphBounds.constEnd()) {
        if (m_glyphBounds.size() >= MaxGlyphBounds)
            m_glyphBounds.clear();
        bounds = m_glyphBounds.insert(shape, font.pathForGlyph(glyph).boundingRect());
    }
    const QRectF ink = bounds->translated(sub);
    if (!ink.isEmpty()) {
        // A pixel to spare on each side for the antialiased edge.
        const QRect area = ink.toAlignedRect().adjusted(-1, -1, 1, 1);
        picture->image = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
        picture->image.fill(Qt::transparent);
        picture->offset = area.topLeft();
        QPainter painter(&picture->image);
        painter.setRenderHints(m_hints);
        painter.setPen(m_color);
        QGlyphRun run;
        run.setRawFont(font);
        run.setGlyphIndexes({glyph});
        run.setPositions({sub - QPointF(area.topLeft())});
        painter.drawGlyphRun(QPointF(0, 0), run);
        ++m_drawn;
    }
    const qsizetype cost = std::max<qsizetype>(1, picture->image.sizeInBytes());
    m_pictures.insert(key, picture.release(), cost);
    return m_pictures.object(key);
}

void DigitsLabel::setText(const QString &text)
{
    if (!testAttribute(Qt::WA_OpaquePaintEvent) || !updatesEnabled() || !isVisible() || isWindow()) {
        FitLabel::setText(text);
        return;
    }
    // The label asks to repaint all of itself when its text (or fitted size) changes; that
    // request is held back and made here instead.
    const QString shown = QLabel::text();
    const QFont face = font();
    setAttribute(Qt::WA_UpdatesDisabled, true);
    FitLabel::setText(text);
    setAttribute(Qt::WA_UpdatesDisabled, false);
    if (QLabel::text() == shown && font() == face)
        return;
    // Where the old text's ink was and the new one's will be: the rest stays as it is. A text
    // replaced before it was painted is not placed for nothing: all of the label repaints.
    const std::optional<QRect> ink = m_updateAsked ? std::nullopt : inkOfText();
    if (!ink || !m_inkShown)
        updateAlone(QRegion(rect()));
    else if (m_glyphsShown.empty())
        updateAlone(QRegion(*ink) + QRegion(*m_inkShown));
    else
        updateAlone(QRegion(changedGlyphs() & rect()));
}

QRect DigitsLabel::changedGlyphs() const
{
    // A glyph drawn from the same picture at the same place gives the same pixels: only the
    // ink of glyphs that went or came changes (a reading mostly changes its last digits).
    // Where such ink meets a glyph that stays, the line drawn again holds that glyph too.
    // One rectangle around them: each rectangle of a region costs a paint its own draws.
    std::vector<PlacedGlyph> gone = m_glyphsShown, came;
    for (const PlacedGlyph &glyph : m_lineGlyphs) {
        const auto same = std::find(gone.begin(), gone.end(), glyph);
        if (same != gone.end())
            gone.erase(same);
        else
            came.push_back(glyph);
    }
    QRect changed;
    for (const auto *glyphs : {&gone, &came})
        for (const PlacedGlyph &glyph : *glyphs)
            changed |= glyph.ink;
    return changed;
}

void DigitsLabel::updateAlone(const QRegion &area)
{
    // A repaint that a widget stacked above overlaps (the unit beside the digits) is drawn as
    // part of the whole window, everything beneath included; an opaque widget that nothing
    // overlaps is drawn by itself. So the label repaints what is its own alone, and each
    // widget above repaints its overlap with everything under it.
    const QWidget *top = window();
    const QPoint at = mapTo(top, QPoint());
    QRegion own = area & rect();
    std::vector<std::pair<QWidget *, QRegion>> overlaps;
    for (const QWidget *w = this; w && !w->isWindow() && w->parentWidget(); w = w->parentWidget()) {
        const QObjectList &siblings = w->parentWidget()->children();
        for (qsizetype i = siblings.indexOf(const_cast<QWidget *>(w)) + 1; i < siblings.size(); ++i) {
            auto *above = qobject_cast<QWidget *>(siblings.at(i));
            if (!above || above->isWindow() || !above->isVisible())
                continue;
            const QPoint aboveAt = above->mapTo(top, QPoint());
            const QRegion over = own & QRect(aboveAt - at, above->size());
            if (over.isEmpty())
                continue;
            own -= over;
            overlaps.emplace_back(above, over.translated(at - aboveAt));
        }
    }
    const auto areaOf = [](const QRegion &region) {
        qint64 pixels = 0;
        for (const QRect &r : region)
            pixels += qint64(r.width()) * r.height();
        return pixels;
    };
    // Mostly overlapped (a notice over the screen): it all repaints as one.
    if (2 * areaOf(own) < areaOf(area & rect())) {
        m_updateAsked = true;
        update(area & rect());
        return;
    }
    m_updateAsked = true;
    if (!own.isEmpty())
        update(own);
    for (const auto &[above, over] : overlaps)
        above->update(over);
}

void DigitsLabel::setBackdrop(QWidget *under)
{
    if (m_under)
        m_under->removeEventFilter(this);
    m_under = under;
    m_backdrop = QPixmap();
    m_backdropOpaque = false;
    if (m_under)
        m_under->installEventFilter(this);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    update();
}

bool DigitsLabel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_under && !m_takingBackdrop && !m_backdrop.isNull()) {
        switch (event->type()) {
        case QEvent::Paint:
            // While this label is opaque the widget under it paints all of the part under it
            // only when what it shows changed or the whole window is drawn anew; it paints
            // bits of it with whatever overlaps the label.
            if ((QRegion(m_backdropRect) - static_cast<QPaintEvent *>(event)->region()).isEmpty())
                m_backdrop = QPixmap();
            break;
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::StyleChange:
        case QEvent::PaletteChange:
            m_backdrop = QPixmap();
            break;
        default:
            break;
        }
    }
    return FitLabel::eventFilter(watched, event);
}

std::optional<QRect> DigitsLabel::rectInBackdrop() const
{
    if (!m_under || !m_under->isVisible())
        return std::nullopt;
    QWidget *top = window();
    if (m_under->window() != top || m_under == this || m_under->isAncestorOf(this))
        return std::nullopt;
    const QRect rect(mapTo(top, QPoint()) - m_under->mapTo(top, QPoint()), size());
    if (!m_under->rect().contains(rect))
        return std::nullopt;
    return rect;
}

bool DigitsLabel::backdropReady()
{
    const std::optional<QRect> rect = rectInBackdrop();
    const qreal ratio = devicePixelRatioF();
    // A part taken at a fractional scale would not meet the pixels beside it exactly.
    if (!rect || ratio != std::floor(ratio)) {
        m_backdrop = QPixmap();
        m_backdropOpaque = false;
    } else if (m_backdrop.isNull() || *rect != m_backdropRect || ratio != m_backdropRatio) {
        QPixmap part((QSizeF(size()) * ratio).toSize());
        part.setDevicePixelRatio(ratio);
        part.fill(Qt::transparent);
        m_takingBackdrop = true;
        m_under->render(&part, QPoint(), QRegion(*rect), QWidget::RenderFlags());
        m_takingBackdrop = false;
        m_backdrop = part;
        m_backdropRect = *rect;
        m_backdropRatio = ratio;
        m_backdropOpaque = LiveSupport::whollyOpaque(part);
        ++m_backdropsTaken;
    }
    if (testAttribute(Qt::WA_OpaquePaintEvent) != m_backdropOpaque) {
        // Nothing beneath was painted for this paint: the next one paints it.
        if (!m_backdropOpaque)
            update();
        setAttribute(Qt::WA_OpaquePaintEvent, m_backdropOpaque);
    }
    return m_backdropOpaque;
}

void DigitsLabel::paintEvent(QPaintEvent *event)
{
    m_updateAsked = false;
    const bool backdrop = backdropReady();
    QPainter painter(this);
    // Only what is repainted: a new reading repaints where the ink was and goes.
    if (backdrop) {
        const qreal ratio = m_backdrop.devicePixelRatio();
        for (const QRect &area : event->region())
            painter.drawPixmap(area, m_backdrop, QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio));
    }
    if (!picturesApply(painter)) {
        painter.end();
        FitLabel::paintEvent(event);
        m_inkShown = QWidget::rect();
        m_glyphsShown.clear();
        return;
    }
    // As a label lays out plain text: its contents rectangle less the margin, its alignment.
    QRect rect = contentsRect();
    rect.adjust(margin(), margin(), -margin(), -margin());
    const int flags = QStyle::visualAlignment(Qt::LeftToRight, alignment()) | Qt::TextForceLeftToRight;
    QStyleOption option;
    option.initFrom(this);
    const QBrush brush = option.palette.brush(foregroundRole());
    if (brush.style() != Qt::SolidPattern) {
        painter.end();
        FitLabel::paintEvent(event);
        m_inkShown = QWidget::rect();
        m_glyphsShown.clear();
        return;
    }
    QFont face = font();
    face.setPixelSize(basePixelSize());
    if (face != m_font || brush.color() != m_color || painter.renderHints() != m_hints) {
        m_pictures.clear();
        m_glyphBounds.clear();
        m_placements.clear();
        m_shaping.clear();
        m_rule.reset();
        m_lineValid = false;
        m_font = face;
        m_color = brush.color();
        m_hints = painter.renderHints();
    }
    if (rect != m_rect || flags != m_flags) {
        m_placements.clear();
        m_rule.reset();
        m_lineValid = false;
        m_rect = rect;
        m_flags = flags;
    }
    const Placement *placement = placementFor(text(), rect, flags);
    if (!placement) {
        painter.end();
        FitLabel::paintEvent(event);
        m_inkShown = QWidget::rect();
        m_glyphsShown.clear();
        return;
    }

    drawFrame(&painter);
    if (placement->clip)
        painter.setClipRect(*placement->clip, Qt::IntersectClip);
    const QTransform device = painter.deviceTransform();
    const QPoint shift(int(device.dx()), int(device.dy()));
    if (!m_lineValid || m_lineText != text() || m_lineShift != shift)
        buildLine(*placement, shift);
    if (!m_line.isNull()) {
        // Blending the line where nothing is repainted costs as much as where it is.
        const QRect line = m_lineBounds.translated(-shift);
        for (const QRect &area : event->region())
            if (const QRect part = area & line; !part.isEmpty())
                painter.drawImage(part.topLeft(), m_line, part.translated(-line.topLeft()));
    }
    m_inkShown = lineInk();
    m_glyphsShown = m_lineGlyphs;
}

void DigitsLabel::buildLine(const Placement &placement, const QPoint &shift)
{
    std::vector<std::pair<QImage, QPoint>> placed;
    m_lineBounds = QRect();
    m_lineGlyphs.clear();
    for (const Glyph &glyph : placement.glyphs) {
        const QPointF at = glyph.origin + QPointF(shift);
        const auto [x, subX] = pixelAndSixtyFourths(at.x());
        const auto [y, subY] = pixelAndSixtyFourths(at.y());
        const Picture *picture = pictureFor(placement.font, glyph.index, subX, subY);
        if (!picture || picture->image.isNull())
            continue;
        // A copy shares the pixels and outlives the cache's later evictions.
        placed.emplace_back(picture->image, QPoint(x, y) + picture->offset);
        m_lineBounds |= QRect(placed.back().second, picture->image.size());
        m_lineGlyphs.push_back(PlacedGlyph{pictureKey(placement.font, glyph.index, subX, subY),
                                           QRect(placed.back().second - shift, picture->image.size())});
    }
    // One picture drawn costs less than each glyph's drawn at every paint.
    m_line = QImage(m_lineBounds.size(), QImage::Format_ARGB32_Premultiplied);
    m_line.fill(Qt::transparent);
    for (const auto &[image, at] : placed)
        GlyphLine::add(m_line, image, at - m_lineBounds.topLeft());
    m_lineText = text();
    m_lineShift = shift;
    m_lineValid = true;
}

QRect DigitsLabel::lineInk() const
{
    return m_lineBounds.translated(-m_lineShift) & rect();
}

std::optional<QRect> DigitsLabel::inkOfText()
{
    // Only as the last paint drew it: the same face, box and alignment, and from pictures.
    if (!m_inkShown || !textTakesPictures())
        return std::nullopt;
    QFont face = font();
    face.setPixelSize(basePixelSize());
    QRect box = contentsRect();
    box.adjust(margin(), margin(), -margin(), -margin());
    const int flags = QStyle::visualAlignment(Qt::LeftToRight, alignment()) | Qt::TextForceLeftToRight;
    if (face != m_font || box != m_rect || flags != m_flags)
        return std::nullopt;
    const Placement *placement = placementFor(text(), m_rect, m_flags);
    if (!placement)
        return std::nullopt;
    if (!m_lineValid || m_lineText != text())
        buildLine(*placement, m_lineShift);
    return lineInk();
}

