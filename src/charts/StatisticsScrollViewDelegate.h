/*
 * Lets a scroll view ask its owner for one reading by index, for the whole list and for the widget
 * that answers a marker tap. Each request has a default that supplies nothing, so an implementer
 * overrides just what it can answer and callers must accept nullopt and null.
 */
#pragma once

#include "ZOVAHistoryDetailModel.h"

#include <QPointF>

#include <optional>
#include <vector>

class QWidget;
class StatisticsScrollView;

// The data source of a statistics scroll view (a screen, or the outer statistics view).
class StatisticsScrollViewDelegate
{
public:
    virtual ~StatisticsScrollViewDelegate() = default;
    virtual std::optional<ZOVAHistoryDetailModel> statisticsScrollViewGetValueAtIndex(StatisticsScrollView *view,
                                                                                     int index)
    {
        (void)view;
        (void)index;
        return std::nullopt;
    }
    virtual QWidget *statisticsScrollViewTouchViewTag(StatisticsScrollView *view, QPointF touch, int tag)
    {
        (void)view;
        (void)touch;
        (void)tag;
        return nullptr;
    }
    // Handed out by pointer, so the list stays the implementer's and must outlive its use by the
    // chart.
    virtual const std::vector<ZOVAHistoryDetailModel> *getDotArray(StatisticsScrollView *view)
    {
        (void)view;
        return nullptr;
    }
};
