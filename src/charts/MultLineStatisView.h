#pragma once

#include "MultiLineGeometry.h"
#include "MultiLineSeries.h"

#include <QWidget>

class MultiScrollView;

// The multi-line statistics chart as a screen would place it: the container at
// (27, 5, 281, 215) and eight value labels painted to its left. No screen of the app
// creates it; the chart gallery does.
class MultLineStatisView : public QWidget
{
    Q_OBJECT
public:
    static constexpr QRect kChartFrame{27, 5, 281, 215};

    MultLineStatisView(const QRect &frame, const MultiLineSeries &series, const QStringList &colors,
                       const QStringList &images, double max, double min, double xTime, QWidget *parent = nullptr);

    void setLineColorArrayAndLineImageArray(const QStringList &colors, const QStringList &images);
    void graphicsRefresh();

    MultiScrollView *multiScrollView() const { return m_multiScrollView; }
    MultiLineGeometry::Bounds bounds() const { return {m_maxCorValue, m_minCorValue}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MultiScrollView *m_multiScrollView = nullptr;
    double m_maxCorValue = 0;
    double m_minCorValue = 0;
};
