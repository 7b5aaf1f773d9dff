#pragma once

#include "ZOVAHistoryDetailModel.h"

#include <QPointF>

class HeartbeatChartView;
class ZOVAPopView;

// Told of a tapped live point (the live screen implements it). The graph hands over a
// new rename pop-up framed at the touch (-30, -59) in graph coordinates; the receiver
// places it in its own view (touchGlobal is the touch in global coordinates) and shows
// it. model refers into the graph's list and stays valid until clearDataList.
class HeartbeatChartViewDelegate
{
public:
    virtual ~HeartbeatChartViewDelegate() = default;
    virtual void addPopView(HeartbeatChartView *graph, ZOVAHistoryDetailModel &model, int modelIndex,
                            QPointF touchGlobal, ZOVAPopView *popView) = 0;
    // Declared for completeness; the graph never asks for it.
    virtual ZOVAPopView *getPopView(HeartbeatChartView *graph, ZOVAHistoryDetailModel &model)
    {
        (void)graph;
        (void)model;
        return nullptr;
    }
};
