#pragma once

#include "FastChartView.h"
#include "ZOVAHistoryModel.h"

#include <QStringList>

#include <memory>
#include <vector>

// Up to five stored recordings over one another on one value axis, each in its own
// colour. The compare screen calls, in order: setTouchable(true), setSelectedColors,
// setSelectedData, setMaxMin(max, min) over all readings (over-range skipped, no
// head-room), initCompareData(); later setSelectedColors + requestRedraw, the zoom
// buttons, restoreAction() and toggleCircleAction().
class CompareChartView : public FastChartView
{
    Q_OBJECT
public:
    explicit CompareChartView(const QRect &frame = QRect(0, 20, 320, 228), QWidget *parent = nullptr);

    // Shared with the caller; each recording's historyDetailArray holds its readings.
    void setSelectedData(std::shared_ptr<std::vector<ZOVAHistoryModel>> data);
    std::shared_ptr<std::vector<ZOVAHistoryModel>> selectedData() const { return m_data; }
    // One "r g b" text (0-255 each) per recording, in the same order.
    void setSelectedColors(const QStringList &colors);
    QStringList selectedColors() const { return m_colors; }

    void setMaxMin(float max, float min);
    void initCompareData();
    void resetData();
    long long maxChildNumber() const { return m_maxChildNumber; }
    float maxCurrentValue() const { return m_max; }
    float minCurrentValue() const { return m_min; }

    bool circleStatus() const { return showCircle; }
    void restoreAction() override;
    void touchesEnded(QPointF p) override;

    // Colour of a colour text; a missing or malformed text gives the first palette colour.
    static QColor colorFromText(const QString &text);
    QColor colorOf(int recording) const;

protected:
    const ChartSeries *seriesFor(int curve, int sequence) const override;
    ZOVAHistoryDetailModel *modelAt(int curve, int sequence, long long index) override;
    const std::vector<float> *windowValues() const override;
    void drawChart(QPainter &p) override;

private:
    void rebuildSeries();

    std::shared_ptr<std::vector<ZOVAHistoryModel>> m_data;
    std::vector<ChartSeries> m_series;
    QStringList m_colors;
    long long m_maxChildNumber = 0;
    float m_max = 0;
    float m_min = 0;
};
