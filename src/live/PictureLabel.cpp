#include "PictureLabel.h"

#include <QEvent>
#include <QPainter>

PictureLabel::Key PictureLabel::currentKey() const
{
    return Key{text(), alignment(), wordWrap(), indent(), margin(), devicePixelRatioF()};
}

void PictureLabel::paintEvent(QPaintEvent *event)
{
    // A rich text, a picture or a movie is drawn as any label draws it.
    if (m_drawing || textFormat() == Qt::RichText || !pixmap().isNull() || movie() || Qt::mightBeRichText(text())) {
        QLabel::paintEvent(event);
        return;
    }
    if (!m_picture.isNull() && currentKey() == m_key) {
        QPainter painter(this);
        painter.drawPixmap(0, 0, m_picture);
        return;
    }
    // A widget cannot be drawn into a picture while it paints: this paint draws the label as
    // it is, and the picture is drawn once the event loop turns.
    QLabel::paintEvent(event);
    if (!m_pictureQueued) {
        m_pictureQueued = true;
        QMetaObject::invokeMethod(this, [this] { drawPicture(); }, Qt::QueuedConnection);
    }
}

void PictureLabel::drawPicture()
{
    m_pictureQueued = false;
    const Key key = currentKey();
    QPixmap picture(size() * key.ratio);
    picture.setDevicePixelRatio(key.ratio);
    picture.fill(Qt::transparent);
    m_drawing = true;
    render(&picture, QPoint(), QRegion(), RenderFlags());
    m_drawing = false;
    m_picture = picture;
    m_key = key;
    ++m_drawn;
}

void PictureLabel::changeEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::EnabledChange:
    case QEvent::ContentsRectChange:
        m_picture = QPixmap();
        break;
    default:
        break;
    }
    QLabel::changeEvent(event);
}

void PictureLabel::resizeEvent(QResizeEvent *event)
{
    m_picture = QPixmap();
    QLabel::resizeEvent(event);
}
