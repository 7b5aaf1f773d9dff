#pragma once

#include <QPixmap>
#include <QPoint>
#include <QWidget>

class ImageButton;
class ImageView;
class QLabel;

// The 320 x 77 row of the Projects list and of a project's record list: thumbnail, name,
// time and record count over a row picture, and a delete button that works only while the
// row is revealed. A list cell turns a horizontal drag (left or right) into a swipe; a
// record cell has no swipe and no row picture. A press and release in place is a tap.
class ZOVAEngineerTableViewCell : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Height = 77;

    // `withSwipe` false: the record list's cell (no swipe, no selected look).
    explicit ZOVAEngineerTableViewCell(bool withSwipe, QWidget *parent = nullptr);

    ImageButton *engineerThumbnailBtn = nullptr;
    QLabel *engineerNameLabel = nullptr;
    QLabel *engineerModifyTimeLabel = nullptr;
    QLabel *engineerRecordNumLabel = nullptr;
    ImageView *bgImageView = nullptr;
    ImageButton *delButton = nullptr;

    // The picture behind the thumbnail (drawn filling its 60 x 43, cut to fit).
    void setThumbnail(const QPixmap &photo);
    QPixmap thumbnail() const { return m_photo; }

    // Toggles the revealed look (the row's own part of a swipe), then reports the swipe.
    void swipAction();
    // The look of a closed or revealed row.
    void setRevealed(bool revealed);
    bool isRevealed() const;
    // The keyboard's selection: a frame in the accent colour around the row.
    void setSelected(bool selected);
    bool isSelected() const;

signals:
    void swiped();
    void tapped();
    void thumbnailTapped();
    void deleteTapped();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_withSwipe;
    QWidget *m_selectionFrame = nullptr;
    QPixmap m_photo;
    bool m_pressed = false;
    QPoint m_pressPos;
};
