#pragma once

#include <QPixmap>

#include <functional>

class QEvent;
class QWidget;

// A widget's face kept as a picture, for widgets that lie over things repainting often: drawn
// once and then put back until the widget's size, scale or look changes.
class KeptPicture
{
public:
    // Whether a picture for a device of `ratio` is kept.
    bool holds(qreal ratio) const { return !m_picture.isNull() && m_picture.devicePixelRatio() == ratio; }
    // Draws the picture anew at the widget's size and scale: `paint` draws onto it, transparent first.
    void draw(const QWidget &widget, const std::function<void(QPixmap &)> &paint);
    // Puts the kept picture onto the widget (from its paint event).
    void paintOn(QWidget *widget) const;
    // From the widget's changeEvent and resizeEvent: forgets the picture when `event` changes the
    // widget's size or look.
    void forgetOn(const QEvent *event);
    void forget() { m_picture = QPixmap(); }
    // How often the picture was drawn.
    int drawn() const { return m_drawn; }

private:
    QPixmap m_picture;
    int m_drawn = 0;
};
