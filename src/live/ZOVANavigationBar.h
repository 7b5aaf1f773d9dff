#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QLabel;

// The navigation bar every screen shares: the "home_tab_up_bg" picture over the whole bar,
// a white centred title, and a custom left and right item (the 59 x 31 buttons of
// ZOVARootController), each 6 points in from its side and centred vertically.
class ZOVANavigationBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Height = 44;

    explicit ZOVANavigationBar(QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const;
    void setLeftItem(QWidget *item);
    void setRightItem(QWidget *item);
    QWidget *leftItem() const { return m_left; }
    QWidget *rightItem() const { return m_right; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    QLabel *m_title;
    QPixmap m_background;
    QPointer<QWidget> m_left;
    QPointer<QWidget> m_right;
};
