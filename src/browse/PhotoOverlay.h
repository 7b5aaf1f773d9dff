#pragma once

#include "FadingCover.h"

#include <QPixmap>
#include <QPointer>

// A project or record photo shown large over the whole window; a tap anywhere closes it.
// It follows its screen: gone with it.
class PhotoOverlay : public FadingCover
{
    Q_OBJECT
public:
    explicit PhotoOverlay(QWidget *screen);

    void open(const QPixmap &photo);
    void close() { fadeOut(); }
    QPixmap photo() const { return m_photo; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPointer<QWidget> m_screen;
    QPixmap m_photo;
};
