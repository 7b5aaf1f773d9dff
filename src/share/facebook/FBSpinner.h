#pragma once

#include <QTimer>
#include <QWidget>

// The activity spinner of the panel while its page loads, drawn by us.
class FBSpinner : public QWidget
{
    Q_OBJECT
public:
    explicit FBSpinner(QWidget *parent = nullptr);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_timer.isActive(); }
    QSize sizeHint() const override { return QSize(37, 37); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer m_timer;
    int m_step = 0;
};
