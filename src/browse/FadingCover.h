#pragma once

#include <QPointer>
#include <QWidget>

class QGraphicsOpacityEffect;
class QPropertyAnimation;

// A view laid over the whole of a cover widget (the window, or the tab container) that
// fades in and out over 0.3 s. It counts as open from fadeIn() to fadeOut(), the fades
// aside, and follows the cover's size.
class FadingCover : public QWidget
{
    Q_OBJECT
public:
    explicit FadingCover(QWidget *parent = nullptr);

    bool isOpen() const { return m_open; }

protected:
    // Over `cover` (moved there when it sits elsewhere), raised and fading in.
    void fadeIn(QWidget *cover);
    void fadeOut();
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fadeTo(qreal opacity);

    QGraphicsOpacityEffect *m_effect;
    QPropertyAnimation *m_fade;
    bool m_open = false;
};
