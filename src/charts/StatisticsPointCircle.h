#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QWidget>

class StatisticsPointCircle;

// Told when a marker is pressed.
class StatisticsPointCircleDelegate
{
public:
    virtual ~StatisticsPointCircleDelegate() = default;
    virtual void pointCircle(StatisticsPointCircle *circle, QPointF touch, int viewTag) = 0;
};

// A marker picture over a chart point that reports a press (not a release) to its
// delegate, with its own tag. A picture name without a file shows nothing but still
// reports presses.
class StatisticsPointCircle : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char *kDefaultImage = "home_meter_button_curve_dian";

    StatisticsPointCircle(const QRectF &frame, const QColor &color, StatisticsPointCircleDelegate *delegate,
                          const QString &imageName, QWidget *parent = nullptr);
    StatisticsPointCircle(const QRectF &frame, const QColor &color, StatisticsPointCircleDelegate *delegate,
                          QWidget *parent = nullptr);

    void resetToUnClickedStatus();

    StatisticsPointCircleDelegate *circleDelegate() const { return m_delegate; }
    void setCircleDelegate(StatisticsPointCircleDelegate *delegate) { m_delegate = delegate; }
    QString circleID() const { return m_circleID; }
    void setCircleID(const QString &id) { m_circleID = id; }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    QColor color() const { return m_color; }
    bool hasImage() const { return !m_image.isNull(); }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    StatisticsPointCircleDelegate *m_delegate = nullptr;
    QColor m_color;
    bool m_isClicked = false;
    QImage m_image;
    QString m_circleID;
    int m_tag = 0;
};
