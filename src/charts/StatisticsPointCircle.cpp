/*
 * Paints the marker picture stretched over the widget's rectangle and hands a press straight to
 * the delegate, with the press position in the marker's own coordinates and the marker's tag. The
 * call is synchronous, and the clicked flag is up only while it runs, so the flag guards against
 * re-entry and does not record a selection.
 */
#include "StatisticsPointCircle.h"

#include "UIImageVSExtensions.h"

#include <QMouseEvent>
#include <QPainter>

StatisticsPointCircle::StatisticsPointCircle(const QRectF &frame, const QColor &color,
                                             StatisticsPointCircleDelegate *delegate, const QString &imageName,
                                             QWidget *parent)
    : QWidget(parent)
    , m_delegate(delegate)
    , m_color(color)
    , m_image(UIImageVSExtensions::imageNamed(imageName, QStringLiteral("png")))
{
    setGeometry(frame.toRect());
    setAttribute(Qt::WA_TranslucentBackground);
}

StatisticsPointCircle::StatisticsPointCircle(const QRectF &frame, const QColor &color,
                                             StatisticsPointCircleDelegate *delegate, QWidget *parent)
    : StatisticsPointCircle(frame, color, delegate, QString::fromLatin1(kDefaultImage), parent)
{
}

void StatisticsPointCircle::resetToUnClickedStatus()
{
    m_isClicked = false;
    update();
}

void StatisticsPointCircle::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    // A press that arrives while the previous one is still being reported is ignored.
    if (m_isClicked)
        return;
    m_isClicked = true;
    // The delegate must not delete the marker inside this call, because the lines below still use
    // its members.
    if (m_delegate)
        m_delegate->pointCircle(this, event->position(), m_tag);
    update();
    // Cleared at once, so the next press is reported without anyone calling
    // resetToUnClickedStatus.
    m_isClicked = false;
}

void StatisticsPointCircle::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(rect(), m_image);
}
