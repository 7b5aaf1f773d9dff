/*
 * Connects a statistics chart to the screen that owns the readings. Both ways of reading data, by
 * index and as a whole list, must be implemented, while the answer to a tap is optional and
 * defaults to null.
 */
#pragma once

#include "ZOVAHistoryDetailModel.h"

#include <QPointF>

#include <optional>
#include <vector>

class QWidget;
class ZOVAStatisticsView;

// The screen that feeds a statistics chart.
class ZOVAStatisticsViewDelegate
{
public:
    virtual ~ZOVAStatisticsViewDelegate() = default;
    virtual std::optional<ZOVAHistoryDetailModel> statisticsViewGetValueAtIndex(ZOVAStatisticsView *view, int index) = 0;
    virtual QWidget *statisticsViewTouchViewTag(ZOVAStatisticsView *view, QPointF touch, int tag)
    {
        (void)view;
        (void)touch;
        (void)tag;
        return nullptr;
    }
    virtual const std::vector<ZOVAHistoryDetailModel> *getDotArray(ZOVAStatisticsView *view) = 0;
};
