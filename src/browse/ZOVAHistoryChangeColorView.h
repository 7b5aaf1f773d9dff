#pragma once

#include <QWidget>

class ImageButton;
class QLabel;

// One legend row of the compare screen (320 x 26): colour button, name and short date of
// recording i; the row and its button carry the tag 50 + i.
class ZOVAHistoryChangeColorView : public QWidget
{
    Q_OBJECT
public:
    ZOVAHistoryChangeColorView(const QRect &frame, int index, QWidget *parent = nullptr);

    int tag() const { return 50 + m_index; }
    QLabel *nameLabel() const { return m_nameLabel; }
    QLabel *dateLabel() const { return m_dateLabel; }
    ImageButton *colorButton() const { return m_colorButton; }

private:
    int m_index;
    QLabel *m_bgView;
    QLabel *m_nameLabel;
    QLabel *m_dateLabel;
    ImageButton *m_colorButton;
};
