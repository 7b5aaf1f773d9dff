#pragma once

#include <QPointF>
#include <QString>

class MutiLineView;

// Told when a marker of the multi-line chart is pressed; circleId is "<series> <reading>".
class MutiLineViewDelegate
{
public:
    virtual ~MutiLineViewDelegate() = default;
    virtual void pointTouchEvent(MutiLineView *view, const QString &circleId, QPointF touch) = 0;
};
