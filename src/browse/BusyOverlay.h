#pragma once

#include <QPointer>
#include <QWidget>

class QTimer;

// The waiting cover: a child of the top-level window laid over all of it, taking every
// click and key while a load, delete or export runs. Shown and hidden by its screen.
class BusyOverlay : public QWidget
{
    Q_OBJECT
public:
    explicit BusyOverlay(QWidget *screen);
    ~BusyOverlay() override;

    // Covers the screen's window (the screen itself when it has none yet).
    void showOver();
    void remove();
    bool isShowing() const { return isVisible(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_screen;
    QTimer *m_spin;
    int m_angle = 0;
};
