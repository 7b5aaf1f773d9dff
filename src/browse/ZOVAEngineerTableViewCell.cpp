/*
 * Draws one list row and turns a left press and release on it into a tap, a swipe or nothing.
 * Whether the row is revealed has no field of its own: it is the enabled state of delButton, which
 * setRevealed changes together with the background. A press may swap in another background, and
 * the release restores it from that state before it judges the movement.
 */
#include "ZOVAEngineerTableViewCell.h"

#include "AppStyle.h"
#include "ImageButton.h"
#include "ImageLocalManager.h"
#include "ImageView.h"
#include "LiveSupport.h"
#include "Logging.h"

#include <QLabel>
#include <QMouseEvent>

namespace {
// A horizontal drag this long, clearly more across than down, is a swipe.
constexpr int kSwipeDistance = 40;

QLabel *label(QWidget *parent, const QRect &frame, int pixelSize, const QColor &color)
{
    auto *l = new QLabel(parent);
    l->setGeometry(frame);
    QFont f = l->font();
    f.setPixelSize(pixelSize);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name()));
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Presses on the text fall through to the cell, so a tap or swipe may start on a label.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}
} // namespace

ZOVAEngineerTableViewCell::ZOVAEngineerTableViewCell(bool withSwipe, QWidget *parent)
    : QWidget(parent), m_withSwipe(withSwipe)
{
    setFixedSize(320, Height);
    bgImageView = new ImageView(LiveSupport::image(QStringLiteral("Engineer_Bg2")), this);
    bgImageView->setGeometry(0, 0, 320, Height);
    bgImageView->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Added in the order time, name, count, thumbnail, delete button.
    engineerModifyTimeLabel = label(this, QRect(90, 35, 175, 14), 11, AppStyle::color(AppStyle::Caption));
    engineerNameLabel = label(this, QRect(90, 10, 165, 20), 16, AppStyle::color(AppStyle::Text));
    engineerRecordNumLabel = label(this, QRect(90, 50, 140, 14), 11, AppStyle::color(AppStyle::Caption));
    engineerThumbnailBtn = new ImageButton(this);
    engineerThumbnailBtn->setGeometry(20, 17, 60, 43);
    engineerThumbnailBtn->setObjectName(QStringLiteral("engineerThumbnailBtn"));
    delButton = new ImageButton(this);
    delButton->setGeometry(275, 22, 42, 35);
    delButton->setObjectName(QStringLiteral("delButton"));
    // Disabled means not revealed, which matches the Engineer_Bg2 picture set above.
    delButton->setEnabled(false);
    connect(engineerThumbnailBtn, &ImageButton::clicked, this, &ZOVAEngineerTableViewCell::thumbnailTapped);
    connect(delButton, &ImageButton::clicked, this, [this] {
        qCDebug(lcBrowse, "project delete button pressed");
        emit deleteTapped();
    });
    if (!withSwipe)
        bgImageView->hide();
    m_selectionFrame = new QWidget(this);
    m_selectionFrame->setObjectName(QStringLiteral("selectionFrame"));
    m_selectionFrame->setGeometry(rect());
    // The frame covers the whole cell, so it must let the mouse through to the buttons below it.
    m_selectionFrame->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_selectionFrame->setAttribute(Qt::WA_StyledBackground);
    m_selectionFrame->setStyleSheet(
        AppStyle::resolve(QStringLiteral("QWidget#selectionFrame { border: 3px solid @accent; background: transparent; }")));
    m_selectionFrame->hide();
}

void ZOVAEngineerTableViewCell::setSelected(bool selected)
{
    m_selectionFrame->setVisible(selected);
    m_selectionFrame->raise();
}

bool ZOVAEngineerTableViewCell::isSelected() const
{
    // isVisible would be false while the list itself is off screen; isVisibleTo leaves the cell's
    // ancestors out of the answer.
    return m_selectionFrame->isVisibleTo(this);
}

void ZOVAEngineerTableViewCell::setThumbnail(const QPixmap &photo)
{
    m_photo = photo;
    // The 60 by 43 button asks for a 120 by 86 picture. A null photo skips the scaling and sets an
    // empty pixmap, which replaces the earlier thumbnail.
    const QSize target = engineerThumbnailBtn->size() * 2;
    const QImage fill = photo.isNull() ? QImage() : ImageLocalManager::scalImage(photo.toImage(), target);
    engineerThumbnailBtn->setBackgroundImage(QPixmap::fromImage(fill));
}

void ZOVAEngineerTableViewCell::setRevealed(bool revealed)
{
    bgImageView->setImage(LiveSupport::image(revealed ? QStringLiteral("Engineer_Bg3") : QStringLiteral("Engineer_Bg2")));
    delButton->setEnabled(revealed);
}

bool ZOVAEngineerTableViewCell::isRevealed() const
{
    return delButton->isEnabled();
}

void ZOVAEngineerTableViewCell::swipAction()
{
    // The state flips before the signal, so a listener that calls isRevealed gets the new value.
    setRevealed(!delButton->isEnabled());
    emit swiped();
}

void ZOVAEngineerTableViewCell::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    m_pressPos = event->position().toPoint();
    if (m_pressed && m_withSwipe && !isRevealed())
        bgImageView->setImage(LiveSupport::image(QStringLiteral("Engineer_Bg1")));
    // Accepting the press makes Qt send the matching release to this cell rather than offer the
    // press to the parent.
    event->accept();
}

void ZOVAEngineerTableViewCell::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    // The state stays as it is; the call only puts back the background that the press replaced.
    if (m_withSwipe)
        setRevealed(isRevealed());
    const QPoint d = event->position().toPoint() - m_pressPos;
    // Either direction counts. With 50 across, 20 down is a swipe (50 > 40), but 25 down is not
    // (50 > 50 fails).
    if (m_withSwipe && qAbs(d.x()) >= kSwipeDistance && qAbs(d.x()) > 2 * qAbs(d.y())) {
        swipAction();
        return;
    }
    // A tap may drift by 10 in all, across and down added together, and must end inside the cell.
    // A longer movement that is no swipe does nothing.
    if (d.manhattanLength() <= 10 && rect().contains(event->position().toPoint()))
        emit tapped();
}
