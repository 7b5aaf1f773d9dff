#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QGraphicsOpacityEffect;
class QPropertyAnimation;

// A project or record photo shown large over the whole window, faded in and out over
// 0.3 s; a tap anywhere closes it. It follows its screen: gone with it.
class PhotoOverlay : public QWidget
{
    Q_OBJECT
public:
    explicit PhotoOverlay(QWidget *screen);

    void open(const QPixmap &photo);
    void close();
    // Open from the moment open() is called until close() (the fades aside).
    bool isOpen() const { return m_open; }
    QPixmap photo() const { return m_photo; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fadeTo(qreal opacity);

    QPointer<QWidget> m_screen;
    QGraphicsOpacityEffect *m_effect;
    QPropertyAnimation *m_fade;
    QPixmap m_photo;
    bool m_open = false;
};
