#pragma once

#include <QPixmap>
#include <QPointer>
#include <QPropertyAnimation>
#include <QRect>
#include <QWidget>

class ImageButton;
class ImageView;
class QAbstractButton;
class ZOVACustomTabBarDelegate;

// The tab container's bar: four 80 x 50 picture buttons (History, Projects, Tools, More)
// over the "ZOVA_Tab_Down_Bg" strip and a highlight that glides to the chosen tab in 0.3 s.
// A tab is chosen on touch-down; its button is then disabled and shows its selected picture.
class ZOVACustomTabBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int HighlightMs = 300;

    // The delegate is not owned.
    ZOVACustomTabBar(const QRect &frame, ZOVACustomTabBarDelegate *delegate, QWidget *parent = nullptr);

    // The tab whose button is built selected (0 when outside 0 to 3); read while building.
    int tabIndex = 0;

    void tabBarButtonSelected(QAbstractButton *sender);
    void tabBarSelected(int index);

    ImageButton *button(int index) const;
    ImageView *highlight() const { return _moveBgView; }
    // The running highlight move, or nullptr (tests jump it to its end).
    QPropertyAnimation *highlightAnimation() const { return m_animation; }

    // The pictures, as the localisation driver names them.
    QPixmap tabHistoryNormalImage, tabHistorySelectedImage;
    QPixmap tabEngineerNormalImage, tabEngineerSelectedImage;
    QPixmap tabToolNormalImage, tabToolSelectedImage;
    QPixmap tabMoreNormalImage, tabMoreSelectedImage;

    // The highlight's centre for a tab.
    static QPoint highlightCentre(int index) { return QPoint(40 + 80 * index, 25); }
    // A soft glow behind the chosen button; the bundle has no picture for it.
    static QPixmap highlightPicture();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applySelection(int index);
    QPixmap normalImage(int index) const;
    QPixmap selectedImage(int index) const;

    ZOVACustomTabBarDelegate *_delegate;
    ImageView *_moveBgView;
    ImageButton *_tab[4] = {};
    QPointer<QPropertyAnimation> m_animation;
};
