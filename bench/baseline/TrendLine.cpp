/*
 * Keeps a sliding window of values and draws it as a polyline. add() drops the oldest value beyond
 * Points and schedules a repaint; paintEvent() rescales to the window's own lowest and highest
 * value.
 */
#include "TrendLine.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>

TrendLine::TrendLine(QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(true);
}

void TrendLine::add(double value)
{
    m_values.push_back(value);
    if (m_values.size() > Points)
        m_values.pop_front();
    update();
}

void TrendLine::paintEvent(QPaintEvent *)
{
    if (m_values.size() < 2)
        return;
    const auto [low, high] = std::minmax_element(m_values.begin(), m_values.end());
    // Equal values would divide 0 by 0; a span of 1 draws them along the bottom edge.
    const double span = *high > *low ? *high - *low : 1.0;
    const double step = double(width() - 1) / double(Points - 1);
    QPolygonF line;
    line.reserve(qsizetype(m_values.size()));
    for (size_t i = 0; i < m_values.size(); ++i)
        line << QPointF(double(i) * step, (height() - 1) * (1.0 - (m_values[i] - *low) / span));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawPolyline(line);
}
