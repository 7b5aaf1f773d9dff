#pragma once

#include "ZOVAHistoryDetailModel.h"

#include <QPointF>

#include <optional>
#include <vector>

class QWidget;
class StatisticsLineView;

// What the statistics line view asks of its container: the reading list (for its count)
// and each reading by index. A reading that is not supplied counts as value 0 at time 0.
class ISStatisticsLineViewDelegate
{
public:
    virtual ~ISStatisticsLineViewDelegate() = default;
    virtual std::optional<ZOVAHistoryDetailModel> statisticsLineViewGetValueAtIndex(StatisticsLineView *view,
                                                                                   int index) = 0;
    virtual QWidget *statisticsLineViewTouchViewTag(StatisticsLineView *view, QPointF touch, int tag) = 0;
    virtual float getLocationYOfValue(float value) = 0;
    // Not owned; none when there is no list.
    virtual const std::vector<ZOVAHistoryDetailModel> *getDotArray() = 0;
};
