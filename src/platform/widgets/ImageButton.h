#pragma once

#include "AppStyle.h"

#include <QAbstractButton>
#include <QColor>
#include <QHash>
#include <QPixmap>

// The platform's custom-type button: a background picture stretched over the button and
// an optional picture centred on it, each chosen by state (a missing state falls back to
// Normal), plus a centred title. Highlighted is "pressed while the touch is inside".
// Touch-down is pressed(), touch-up-inside clicked(); touchUpOutside() reports a touch
// that ended outside the button, or was cut off because the button was hidden or disabled
// while held (no clicked() then).
class ImageButton : public QAbstractButton
{
    Q_OBJECT
public:
    enum State { Normal, Highlighted, Selected, Disabled };

    explicit ImageButton(QWidget *parent = nullptr);

    void setBackgroundImage(const QPixmap &pixmap, State state = Normal);
    void setImage(const QPixmap &pixmap, State state = Normal);
    QPixmap backgroundImage(State state = Normal) const { return m_backgrounds.value(state); }
    QPixmap image(State state = Normal) const { return m_images.value(state); }
    void setTitle(const QString &title) { setText(title); }
    QString title() const { return text(); }
    void setTitleColor(const QColor &color);

    // Highlighted from code (a link button while the link is up), as if pressed.
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    State currentState() const;

signals:
    void touchUpOutside();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    QSize sizeHint() const override;

private:
    QPixmap pick(const QHash<int, QPixmap> &set) const;
    QHash<int, QPixmap> m_backgrounds;
    QHash<int, QPixmap> m_images;
    QColor m_titleColor = AppStyle::color(AppStyle::White);
    bool m_selected = false;
    bool m_highlighted = false;
    bool m_touching = false;
};
