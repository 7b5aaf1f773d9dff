/*
 * Builds and paints the bubble in its two variants, which share one constructor and one paint
 * routine. The value variant puts its four labels in a content widget that moves with the style,
 * and starts its closing timer during construction. The rename variant has a fixed layout, and its
 * edit button reports to both the delegate and a signal. Label positions and painted shapes are
 * separate sets of numbers that have to be changed together.
 */
#include "ZOVAPopView.h"

#include "AppStyle.h"
#include "Logging.h"

#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <algorithm>

namespace {

const QColor kBubbleFill = AppStyle::color(AppStyle::Bubble);
const QColor kBubbleEdge = AppStyle::color(AppStyle::Curve);

// A small pencil, drawn rather than loaded so the button never shows empty.
QIcon editIcon()
{
    // 40 x 36 device pixels at a ratio of 2 make 20 x 18 logical ones, the icon size set on the
    // button.
    QPixmap pm(40, 36);
    pm.setDevicePixelRatio(2.0);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The origin moves to the middle of the 20 x 18 area, and the turn of -45 degrees makes the
    // tip, drawn along positive x, point to the upper right.
    p.translate(10, 9);
    p.rotate(-45);
    QPen pen(AppStyle::color(AppStyle::MarkerLine), 1.2);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(AppStyle::color(AppStyle::Curve));
    p.drawRect(QRectF(-6, -1.6, 9, 3.2));
    p.setBrush(AppStyle::color(AppStyle::Marker));
    QPainterPath tip;
    tip.moveTo(3, -1.6);
    tip.lineTo(6.5, 0);
    tip.lineTo(3, 1.6);
    tip.closeSubpath();
    p.drawPath(tip);
    return QIcon(pm);
}

} // namespace

ZOVAPopView *ZOVAPopView::initWithFrame(const QRect &frame, QWidget *parent)
{
    return new ZOVAPopView(Variant::Value, frame, parent);
}

ZOVAPopView *ZOVAPopView::initWithFrameWithBtn(const QRect &frame, QWidget *parent)
{
    return new ZOVAPopView(Variant::Rename, frame, parent);
}

ZOVAPopView::ZOVAPopView(Variant variant, const QRect &frame, QWidget *parent)
    : QWidget(parent), m_variant(variant)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, AppStyle::color(AppStyle::Ink));
    setPalette(pal);

    if (variant == Variant::Value) {
        m_contentView = new QWidget(this);
        // The four lines are children of this widget, so setPopViewStyle can shift them together
        // with one move.
        m_contentView->setGeometry(9, 5, 123, 65);
        m_nameLabel = new FitLabel(10, true, m_contentView);
        m_nameLabel->setGeometry(1, 2, 123, 15);
        m_valueLabel = new FitLabel(10, true, m_contentView);
        m_valueLabel->setGeometry(1, 17, 123, 15);
        m_funLabel = new FitLabel(10, true, m_contentView);
        m_funLabel->setGeometry(1, 32, 123, 15);
        // The English time ("Mar 07,2015 02:05:09 PM") is wider than the line in common
        // desktop fonts; shrinking beats cutting off its AM/PM.
        m_timeLable = new FitLabel(10, true, m_contentView);
        m_timeLable->setGeometry(1, 47, 123, 15);
        for (FitLabel *l : {m_nameLabel, m_valueLabel, m_funLabel, m_timeLable})
            l->setPalette(pal);
        setFrame(frame);
        autoClose();
    } else {
        m_nameLabel = new FitLabel(12, false, this);
        m_nameLabel->setGeometry(4, 2, 48, 21);
        m_valueLabel = new FitLabel(12, true, this);
        m_valueLabel->setGeometry(4, 20, 68, 21);
        m_nameLabel->setPalette(pal);
        m_valueLabel->setPalette(pal);
        m_changeNameButton = new QToolButton(this);
        m_changeNameButton->setGeometry(58, 5, 20, 18);
        m_changeNameButton->setAutoRaise(true);
        m_changeNameButton->setIcon(editIcon());
        m_changeNameButton->setIconSize(QSize(20, 18));
        m_changeNameButton->setFocusPolicy(Qt::NoFocus);
        m_changeNameButton->setCursor(Qt::PointingHandCursor);
        // QAbstractButton::clicked fires only on a release inside the button.
        connect(m_changeNameButton, &QToolButton::clicked, this, &ZOVAPopView::changeNameAnction);
        setFrame(frame);
    }
}

void ZOVAPopView::setFrame(const QRect &frame)
{
    m_frame = frame;
    // A value frame of 100 x 50 becomes a widget of 141 x 89 with the same top left corner, while
    // m_frame keeps 100 x 50. A rename frame is used as given, so it has to be at least 82 x 59
    // for the whole bubble to show.
    if (m_variant == Variant::Value)
        setGeometry(frame.x(), frame.y(), std::max(frame.width(), kValueWidth), std::max(frame.height(), kValueHeight));
    else
        setGeometry(frame);
}

void ZOVAPopView::setPopViewStyle(int style)
{
    // These origins follow the body rectangles in paintEvent: x is 9 or 5 for a body starting at
    // 5.5 or 1.5, and y is 18 instead of 5 when the arrow sits on top and pushes the body down to
    // 15.5.
    static const QPoint kContentOrigin[4] = {{9, 5}, {5, 5}, {9, 18}, {5, 18}};
    if (style < 0 || style > 3)
        return;
    m_style = style;
    // The rename variant has no content widget; it stores the style, but its painting does not
    // depend on it.
    if (m_contentView)
        m_contentView->move(kContentOrigin[style]);
    update();
}

// Called from the constructor, so the time runs from creation and not from the first show. Nothing
// here restarts the timer if the bubble is shown again later.
void ZOVAPopView::autoClose()
{
    m_closeTimer = new QTimer(this);
    m_closeTimer->setSingleShot(true);
    m_closeTimer->setTimerType(Qt::PreciseTimer);  // 5.0 s, not within a coarse 5 %
    m_closeTimer->setInterval(kAutoCloseMs);
    connect(m_closeTimer, &QTimer::timeout, this, &ZOVAPopView::doClose);
    m_closeTimer->start();
}

void ZOVAPopView::doClose()
{
    hide();
}

void ZOVAPopView::changeNameAnction()
{
    qCDebug(lcCharts) << "change name ";
    // The delegate is told first, then the signal goes out, so an owner that uses both hears of
    // one click twice.
    if (m_delegate)
        m_delegate->renameButtonActionInDelegate(m_changeNameButton);
    emit renameRequested(m_changeNameButton);
}

void ZOVAPopView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    if (m_variant == Variant::Value) {
        // Body and an arrow pointing at the corner where the point is.
        const bool above = m_style == 0 || m_style == 1;
        // Right means the bubble lies to the right of its point, so the arrow is on the left.
        // Style 0 gives a body from (5.5, 1.5) to (139.5, 71.5) and a tip at (0.5, 88.5), the
        // bottom left corner.
        const bool right = m_style == 0 || m_style == 2;
        const QRectF body(right ? 5.5 : 1.5, above ? 1.5 : 15.5, 134, 70);
        path.addRoundedRect(body, 8, 8);
        QPainterPath arrow;
        // Half a pixel inside the widget, so that the 1 px outline is not cut off at the edge.
        const QPointF tipPoint(right ? 0.5 : kValueWidth - 0.5, above ? kValueHeight - 0.5 : 0.5);
        // The arrow's base lies 1 px inside the body. The overlap lets united() merge both shapes
        // into one outline with no line between them.
        const double baseY = above ? body.bottom() - 1 : body.top() + 1;
        // The 16 px base starts 6 px from the body's left edge, or ends 6 px from its right edge:
        // 135.5 - 22 = 113.5, running to 129.5.
        const double x0 = right ? body.left() + 6 : body.right() - 22;
        arrow.moveTo(x0, baseY);
        arrow.lineTo(x0 + 16, baseY);
        arrow.lineTo(tipPoint);
        arrow.closeSubpath();
        path = path.united(arrow);
    } else {
        const QRectF body(0.5, 0.5, kRenameWidth - 1, 47);
        path.addRoundedRect(body, 7, 7);
        QPainterPath arrow;
        arrow.moveTo(22, body.bottom() - 1);
        arrow.lineTo(38, body.bottom() - 1);
        arrow.lineTo(30, kRenameHeight - 0.5);
        arrow.closeSubpath();
        path = path.united(arrow);
    }
    p.setPen(QPen(kBubbleEdge, 1.0));
    p.setBrush(kBubbleFill);
    p.drawPath(path);
}
