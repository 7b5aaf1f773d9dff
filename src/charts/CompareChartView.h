#pragma once

#include "FastChartView.h"
#include "ReadingColumns.h"
#include "ZOVAHistoryModel.h"

#include <QStringList>

#include <condition_variable>
#include <memory>
#include <mutex>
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
    ~CompareChartView() override;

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
    // Recordings of kAwayReadings or more readings together are made ready for drawing off
    // the GUI thread; meanwhile the chart shows its axes alone. True until they are.
    bool loadingReadings() const;
    void restoreAction() override;
    void touchesEnded(QPointF p) override;

    // Colour of a colour text; a missing or malformed text gives the first palette colour.
    static QColor colorFromText(const QString &text);
    QColor colorOf(int recording) const;

protected:
    const ChartSeries *seriesFor(int curve, int sequence) const override;
    std::shared_ptr<const ChartSeries> heldSeries(int curve, int sequence) const override;
    ZOVAHistoryDetailModel *modelAt(int curve, int sequence, long long index) override;
    const std::vector<float> *windowValues() const override;
    void drawChart(QPainter &p) override;
    std::vector<CurvePass> storedPasses() const override;

private:
    void rebuildSeries();
    // Takes the series in once they are ready (`wait`: waiting for them); whether they are
    // still being made ready.
    bool takeLoaded(bool wait) const;
    static void letGo(std::vector<std::shared_ptr<ChartSeries>> series);

    std::shared_ptr<const std::vector<ReadingColumns>> m_readings;
    ZOVAHistoryDetailModel m_tapped;  // the pop-up's reading
    // The series being made ready off the GUI thread, handed over once done.
    struct Loading
    {
        std::mutex mutex;
        std::condition_variable ready;
        bool done = false;
        std::vector<std::shared_ptr<ChartSeries>> series;
    };
    mutable std::vector<std::shared_ptr<ChartSeries>> m_series;
    mutable std::shared_ptr<Loading> m_loading;
    QStringList m_colors;
    long long m_maxChildNumber = 0;
    float m_max = 0;
    float m_min = 0;
};
