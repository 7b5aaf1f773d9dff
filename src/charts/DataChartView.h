#pragma once

#include "FastChartView.h"
#include "ReadingColumns.h"
#include "ZOVAHistoryDetailModel.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

// The chart of one stored recording or project record. The screens call, in order:
// setTouchable(true), setDataItem(&readings) or setReadings(columns), [setRecordFun],
// setMaxMin(max * 1.3, min) with both found while skipping over-range readings; then the
// zoom buttons, restoreAction() and setNeedCircle(!circleStatus()).
class DataChartView : public FastChartView
{
    Q_OBJECT
public:
    explicit DataChartView(const QRect &frame = QRect(0, 0, 320, 228), QWidget *parent = nullptr);

    // The caller's list, kept by reference (not copied, not owned): it must outlive the
    // chart or be replaced first. A tap writes "0.0000" into an empty valueExtra of it.
    void setDataItem(std::vector<ZOVAHistoryDetailModel> *list);
    std::vector<ZOVAHistoryDetailModel> *dataItem() const { return m_list; }
    // The list's readings changed (values or units): re-read them.
    void dataChanged();

    // Loaded readings, shared and never changed: drawn from their columns, a reading's
    // model made only for a tapped point's pop-up (an empty valueExtra shows "0.0000"
    // there and stays empty in the columns). Replaces any list.
    void setReadings(std::shared_ptr<const ReadingColumns> readings);
    std::shared_ptr<const ReadingColumns> readings() const { return m_readings; }

    void setMaxMin(float max, float min);
    void setYoffsetAndGraduation();
    float maxCurrentValue() const { return m_max; }
    float minCurrentValue() const { return m_min; }

    void setNeedCircle(bool on);
    bool circleStatus() const { return showCircle; }

    void restoreAction() override;
    void touchesEnded(QPointF p) override;

    QString valueFun() const { return m_valueFun; }
    void setValueFun(const QString &fun) { m_valueFun = fun; }

    // Loaded readings of kAwayReadings or more are made ready for drawing (their columns and
    // block extremes) off the GUI thread; meanwhile the chart shows its axes alone. True until
    // the readings handed over last are ready; the paint after that shows them.
    bool loadingReadings() const;

protected:
    const ChartSeries *seriesFor(int curve, int sequence) const override;
    std::shared_ptr<const ChartSeries> heldSeries(int curve, int sequence) const override;
    long long readingCount() const override;
    ZOVAHistoryDetailModel *modelAt(int curve, int sequence, long long index) override;
    void drawChart(QPainter &p) override;
    QDateTime readingTime(long long index) const override;
    bool readingsSpanDays() const override;
    quint64 labelSource() const override;

private:
    std::vector<ZOVAHistoryDetailModel> *m_list = nullptr;
    std::shared_ptr<const ReadingColumns> m_readings;
    ZOVAHistoryDetailModel m_tapped;  // the pop-up's reading when drawn from columns
    // The series being made ready off the GUI thread, handed over once done.
    struct Loading
    {
        std::mutex mutex;
        std::condition_variable done;
        std::shared_ptr<ChartSeries> series;  // set once done
    };
    // Takes the series in once it is ready; whether readings are still being made ready.
    bool takeLoaded() const;
    static void letGo(std::shared_ptr<ChartSeries> series);
    mutable std::shared_ptr<ChartSeries> m_series = std::make_shared<ChartSeries>();
    mutable std::shared_ptr<Loading> m_loading;
    quint64 m_labelSource = 0;  // of the loaded readings
    float m_max = 0;
    float m_min = 0;
    QString m_valueFun;
};
