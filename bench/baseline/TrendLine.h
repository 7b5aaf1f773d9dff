#pragma once

#include <QWidget>

#include <deque>

// The newest readings as one polyline scaled to the widget: the least a live trend draws.
class TrendLine : public QWidget
{
public:
    static constexpr size_t Points = 100;

    explicit TrendLine(QWidget *parent = nullptr);
    void add(double value);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::deque<double> m_values;
};
