#pragma once

#include "KeptPicture.h"

#include <QLabel>
#include <QMetaObject>
#include <QMovie>
#include <QResizeEvent>

// A label whose text stays put while what lies under it changes (the mains notice over the
// live panel, the unit beside the digits): Qt lays a text out anew at every repaint, and every
// reading repaints the part of the label over the digits. The label is drawn once into a
// picture, as its base draws it, and the picture is drawn until the text, the size or the look
// changes. `Label` is QLabel or a label deriving from it.
template <class Label = QLabel>
class PictureLabel : public Label
{
public:
    using Label::Label;

    // How often the picture was drawn.
    int picturesDrawn() const { return m_picture.drawn(); }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // A rich text, a picture or a movie is drawn as any label draws it.
        if (m_drawing || this->textFormat() == Qt::RichText || !this->pixmap().isNull() || this->movie()
            || Qt::mightBeRichText(this->text())) {
            Label::paintEvent(event);
            return;
        }
        if (const Key key = currentKey(); m_picture.holds(key.ratio) && key == m_key) {
            m_picture.paintOn(this);
            return;
        }
        // A widget cannot be drawn into a picture while it paints: this paint draws the label as
        // it is, and the picture is drawn once the event loop turns.
        Label::paintEvent(event);
        if (!m_pictureQueued) {
            m_pictureQueued = true;
            QMetaObject::invokeMethod(this, [this] { drawPicture(); }, Qt::QueuedConnection);
        }
    }
    void changeEvent(QEvent *event) override
    {
        m_picture.forgetOn(event);
        Label::changeEvent(event);
    }
    void resizeEvent(QResizeEvent *event) override
    {
        m_picture.forgetOn(event);
        Label::resizeEvent(event);
    }

private:
    struct Key
    {
        QString text;
        Qt::Alignment alignment;
        bool wordWrap = false;
        int indent = 0;
        int margin = 0;
        qreal ratio = 0;
        bool operator==(const Key &) const = default;
    };
    Key currentKey() const
    {
        return Key{this->text(), this->alignment(), this->wordWrap(), this->indent(), this->margin(),
                   this->devicePixelRatioF()};
    }
    void drawPicture()
    {
        m_pictureQueued = false;
        m_key = currentKey();
        m_picture.draw(*this, [this](QPixmap &picture) {
            m_drawing = true;
            this->render(&picture, QPoint(), QRegion(), QWidget::RenderFlags());
            m_drawing = false;
        });
    }

    KeptPicture m_picture;
    Key m_key;
    bool m_drawing = false;
    bool m_pictureQueued = false;
};
