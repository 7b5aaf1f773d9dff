#pragma once

#include "TimerService.h"

#include <QWidget>

class ImageButton;
class QLabel;

// One preset icon of the Tools grid (80 x 106): the icon button, the name and unit labels
// and the delete badge on top. A release before 2.0 s reports a tap on release; holding
// for 2.0 s reports a long press at once and the release then reports nothing more.
class ZOVAToolIconView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int LongPressMsec = 2000;

    explicit ZOVAToolIconView(TimerService &timers, QWidget *parent = nullptr);
    ~ZOVAToolIconView() override;

    ImageButton *iconButton() const { return m_iconButton; }
    QLabel *iconNameLabel() const { return m_iconNameLabel; }
    QLabel *iconFlagLabel() const { return m_iconFlagLabel; }
    ImageButton *delButton() const { return m_delButton; }
    // The unit, as large as fits inside the tile ("mV" is wider than "V").
    void setFlagText(const QString &unit);
    static constexpr int FlagPixelSize = 40;
    bool isLongPress() const { return m_isLongPress; }

    // The preset's id (the view's and the badge's tag) and position (the icon button's tag).
    int alarmID() const { return m_alarmID; }
    void setAlarmID(int id) { m_alarmID = id; }
    int position() const { return m_position; }
    void setPosition(int position) { m_position = position; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void iconButtonClick(ZOVAToolIconView *icon, bool longPress);
    void delButtonClick(ZOVAToolIconView *icon);

private:
    void iconButtonDownAction();
    void iconButtonAction();
    void iconLongPressAction();
    void cancelLongPress();
    // The labels are dimmed with the icon while it does nothing (the Edit mode).
    void showEnabled(bool enabled);

    TimerService &m_timers;
    ImageButton *m_iconButton;
    QLabel *m_iconNameLabel;
    QLabel *m_iconFlagLabel;
    ImageButton *m_delButton;
    TimerService::Id m_pending = 0;
    bool m_isLongPress = false;
    int m_alarmID = 0;
    int m_position = 0;
};
