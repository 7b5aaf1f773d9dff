#pragma once

#include "KeptPicture.h"

#include <QWidget>

// A panel whose styled face (a rounded, bordered box) lies over things that repaint often (the
// mains notice over the live panel): the style draws that face as a path at every repaint of
// any part of it. Here it is drawn once into a picture, as the style draws it, and the picture
// is drawn until the size or the look changes.
class PicturePanel : public QWidget
{
    Q_OBJECT // not taken for a bare QWidget, whose face the style sheet would draw anew

public:
    using QWidget::QWidget;

    // How often the face was drawn anew.
    int picturesDrawn() const { return m_picture.drawn(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    KeptPicture m_picture;
};
