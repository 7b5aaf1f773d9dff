#pragma once

#include <QPixmap>
#include <QWidget>

// The platform's image view: one picture stretched over the view (or centred at its own
// size with setCentered), drawn transparently; no picture draws nothing.
class ImageView : public QWidget
{
    Q_OBJECT
public:
    explicit ImageView(QWidget *parent = nullptr);
    explicit ImageView(const QPixmap &pixmap, QWidget *parent = nullptr);

    void setImage(const QPixmap &pixmap);
    QPixmap image() const { return m_pixmap; }
    void setCentered(bool centered);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_pixmap;
    bool m_centered = false;
    // The picture stretched to the view at the screen's density, made once per size: a
    // view behind live text is repainted in parts many times a second.
    QPixmap m_stretched;
};
