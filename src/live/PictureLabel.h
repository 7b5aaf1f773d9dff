#pragma once

#include "KeptPicture.h"

#include <QLabel>

// A label whose text stays put while what lies under it changes (the mains notice over the
// live panel): Qt lays a wrapped text out anew at every repaint, and every reading repaints the
// part of the notice over the digits. The label is drawn once into a picture, as QLabel draws
// it, and the picture is drawn until the text, the size or the look changes.
class PictureLabel : public QLabel
{
public:
    using QLabel::QLabel;

    // How often the picture was drawn.
    int picturesDrawn() const { return m_picture.drawn(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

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
    Key currentKey() const;
    void drawPicture();

    KeptPicture m_picture;
    Key m_key;
    bool m_drawing = false;
    bool m_pictureQueued = false;
};
