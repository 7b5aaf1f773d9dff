#pragma once

#include "ChartView.h"
#include "HeartbeatChartViewDelegate.h"
#include "ZOVAHistoryDetailModel.h"

#include <deque>

// The live trend graph. Keeps every reading handed to addPoint (until clearDataList),
// rescales from the newest earlier values on each one, and once the width is full
// scrolls so the newest reading sits on the right edge. Draws only the curve (no axes),
// and only its visible tail, so a long run costs no more per frame than a short one.
// A tap on a point (while touchable) hands a rename pop-up to the delegate.
class HeartbeatChartView : public ChartView
{
    Q_OBJECT
public:
    explicit HeartbeatChartView(const QRect &frame = QRect(0, 0, 320, 228), QWidget *parent = nullptr);

    // One reading; no redraw (the caller asks for one with requestRedraw / update).
    void addPoint(const ZOVAHistoryDetailModel &reading);
    void clearDataList();
    void setOffsetY(float y) { m_geo.yOffset = y; }

    HeartbeatChartViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(HeartbeatChartViewDelegate *d) { m_delegate = d; }

    const std::deque<ZOVAHistoryDetailModel> &dataList() const { return m_list; }
    long long count() const { return (long long)m_list.size(); }

    void touchesEnded(QPointF p) override;
    // Same as touchesEnded, with the touch's global position for the delegate.
    void tapAt(QPointF p, QPointF global);

    // Redraws keep a shown rename pop-up: it stays until the next tap or until the live
    // screen removes it.
    void requestRedraw() override { update(); }

protected:
    const ChartSeries *seriesFor(int curve, int sequence) const override;
    ZOVAHistoryDetailModel *modelAt(int curve, int sequence, long long index) override;
    void drawChart(QPainter &p) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::deque<ZOVAHistoryDetailModel> m_list;
    ChartSeries m_series;
    HeartbeatChartViewDelegate *m_delegate = nullptr;
};
