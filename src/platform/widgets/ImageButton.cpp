/*
 * Paints a button from pictures and a title chosen by its state, and tells how a touch on it
 * ended. The setters store a value and schedule a repaint; paintEvent gets its pictures from
 * pick(), which asks currentState(). A left press sets m_touching, and whichever of release,
 * hiding or disabling comes first clears it, so one touch gives at most one touchUpOutside().
 */
#include "ImageButton.h"

#include <QMouseEvent>
#include <QImage>
#include <QPainter>

ImageButton::ImageButton(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void ImageButton::setBackgroundImage(const QPixmap &pixmap, State state)
{
    m_backgrounds.insert(state, pixmap);
    update();
}

void ImageButton::setImage(const QPixmap &pixmap, State state)
{
    m_images.insert(state, pixmap);
    update();
}

void ImageButton::setTitleColor(const QColor &color)
{
    m_titleColor = color;
    update();
}

void ImageButton::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void ImageButton::setHighlighted(bool highlighted)
{
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    update();
}

// The first match wins: disabled hides all else, and a press or setHighlighted(true) beats the
// selection.
ImageButton::State ImageButton::currentState() const
{
    if (!isEnabled())
        return Disabled;
    if (isDown() || m_highlighted)
        return Highlighted;
    if (m_selected)
        return Selected;
    return Normal;
}

// A pixmap stored as null counts as missing. When Normal is missing too the result is null, and
// paintEvent draws nothing for it.
QPixmap ImageButton::pick(const QHash<int, QPixmap> &set) const
{
    const State s = currentState();
    auto it = set.constFind(s);
    if (it != set.constEnd() && !it->isNull())
        return *it;
    // A selected button that is pressed shows its selected picture when it has no pressed one.
    if (s == Highlighted && m_selected) {
        it = set.constFind(Selected);
        if (it != set.constEnd() && !it->isNull())
            return *it;
    }
    return set.value(Normal);
}

namespace {
// A picture in greys, its transparency kept: a text on it reads as well as in colour.
QPixmap greyed(const QPixmap &pixmap)
{
    if (pixmap.isNull())
        return pixmap;
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    QImage grey = image.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_ARGB32);
    // Grayscale8 has no alpha channel, so the transparency comes from the ARGB copy; without it
    // transparent areas would turn opaque.
    grey.setAlphaChannel(image.convertToFormat(QImage::Format_Alpha8));
    QPixmap out = QPixmap::fromImage(grey);
    // Keeps the logical size equal to the coloured picture's, so the picture does not change size
    // when the button is disabled.
    out.setDevicePixelRatio(pixmap.devicePixelRatio());
    return out;
}
} // namespace

void ImageButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Without a picture of its own, a disabled button shows its normal one in greys: off at a
    // glance, its text still readable (dimmed, "LINK" would fall below 4.5:1).
    const bool grey = !isEnabled() && m_backgrounds.value(Disabled).isNull() && m_images.value(Disabled).isNull();
    const QPixmap bg = grey ? greyed(pick(m_backgrounds)) : pick(m_backgrounds);
    if (!bg.isNull())
        p.drawPixmap(rect(), bg);
    const QPixmap fg = grey ? greyed(pick(m_images)) : pick(m_images);
    if (!fg.isNull()) {
        QSizeF size = fg.deviceIndependentSize();
        // Shrinks a picture that is too large and never enlarges one: 80 by 40 in a 44 by 44
        // button is bounded to 44 by 40, then fitted as 44 by 22.
        size.scale(QSizeF(size).boundedTo(QSizeF(rect().size())), Qt::KeepAspectRatio);
        QRectF target(QPointF(0, 0), size);
        target.moveCenter(QRectF(rect()).center());
        p.drawPixmap(target, fg, QRectF(fg.rect()));
    }
    if (!text().isEmpty()) {
        p.setPen(isEnabled() ? m_titleColor : m_titleColor.darker(140));
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, text());
    }
}

void ImageButton::mousePressEvent(QMouseEvent *event)
{
    QAbstractButton::mousePressEvent(event);
    // Asked after the base class, which has decided by now whether the press hit the button.
    if (event->button() == Qt::LeftButton && isDown())
        m_touching = true;
}

void ImageButton::mouseReleaseEvent(QMouseEvent *event)
{
    // Both answers are taken, and the flag cleared, before the base class runs: a clicked()
    // handler may hide or disable the button, and hideEvent or changeEvent would then report the
    // same touch as ended outside.
    const bool touching = m_touching && event->button() == Qt::LeftButton;
    const bool inside = hitButton(event->position().toPoint());
    if (touching)
        m_touching = false;
    QAbstractButton::mouseReleaseEvent(event);
    if (touching && !inside)
        emit touchUpOutside();
}

void ImageButton::hideEvent(QHideEvent *event)
{
    QAbstractButton::hideEvent(event);
    if (m_touching) {
        m_touching = false;
        // Without this the button would still look pressed when it is shown again.
        setDown(false);
        emit touchUpOutside();
    }
}

void ImageButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    // The base class has already lifted the button on losing its enabled state, so only the flag
    // and the signal are left to do.
    if (event->type() == QEvent::EnabledChange && !isEnabled() && m_touching) {
        m_touching = false;
        emit touchUpOutside();
    }
}

QSize ImageButton::sizeHint() const
{
    const QPixmap bg = m_backgrounds.value(Normal);
    return bg.isNull() ? QSize(44, 44) : bg.deviceIndependentSize().toSize();
}
