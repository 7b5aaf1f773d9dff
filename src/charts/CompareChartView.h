#pragma once

#include "FastChartView.h"
#include "ReadingColumns.h"
#include "ZOVAHistoryModel.h"

#include <QStringList>

#include <memory>
#include <vector>

// Up to five stored recordings over one another on one value axis, each in its own
// colour. The compare screen calls, in order: setTouchable(true), setSelectedColors,
// setSelectedReadings, setMaxMin(max, min) over all readings (over-range skipped, no
// head-room), initCompareData(); later setSelectedColors + requestRedraw, the zoom
// buttons, restoreAction() and toggleCircleAction().
class CompareChartView : public FastChartView
{
    Q_OBJECT
public:
    explicit CompareChartView(const QRect &frame = QRect(0, 20, 320, 228), QWidget *parent = nullptr);

    // Each recording's readings, shared and never changed: drawn from their columns, a
    // reading's model made only for a tapped point's pop-up.
    void setSelectedReadings(std::shared_ptr<const std::vector<ReadingColumns>> readings);
    std::shared_ptr<const std::vector<ReadingColumns>> selectedReadings() const { return m_readings; }
    // The same from recordings whose historyDetailArray holds their readings (copied).
    void setSelectedData(const std::shared_ptr<std::vector<ZOVAHistoryModel>> &data);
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
    std::vector<CurvePass> storedPasses() const override;

private:
    void rebuildSeries();

    std::shared_ptr<const std::vector<ReadingColumns>> m_readings;
    ZOVAHistoryDetailModel m_tapped;  // the pop-up's reading
    std::vector<ChartSeries> m_series;
    QStringList m_colors;
    long long m_maxChildNumber = 0;
    float m_max = 0;
    float m_min = 0;
};
