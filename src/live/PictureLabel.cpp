#include "PictureLabel.h"

#include <QResizeEvent>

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
    if (const Key key = currentKey(); m_picture.holds(key.ratio) && key == m_key) {
        m_picture.paintOn(this);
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
    m_key = currentKey();
    m_picture.draw(*this, [this](QPixmap &picture) {
        m_drawing = true;
        render(&picture, QPoint(), QRegion(), RenderFlags());
        m_drawing = false;
    });
}

void PictureLabel::changeEvent(QEvent *event)
{
    m_picture.forgetOn(event);
    QLabel::changeEvent(event);
}

void PictureLabel::resizeEvent(QResizeEvent *event)
{
    m_picture.forgetOn(event);
    QLabel::resizeEvent(event);
}
