#pragma once

#include "MultiLineGeometry.h"
#include "MultiLineSeries.h"
#include "MutiLineViewDelegate.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QScrollArea;
class MutiLineView;
#include "ZOVAPopView.h"

// The multi-line chart's scroll container over the "char_bg" picture: sizes the content,
// keeps the markers of what is in sight, and shows a tapped reading in a pop-up. The
// first tap on a marker shows the pop-up, a second tap on the same marker hides it, and a
// pop-up closed by its timer comes back with the next tap. The last tapped marker is kept
// under "LAST_POINT" as "<series> <reading>".
class MultiScrollView : public QWidget, public MutiLineViewDelegate
{
    Q_OBJECT
public:
    MultiScrollView(const QRect &frame, const MultiLineSeries &series, const QStringList &colors,
                    const QStringList &images, double max, double min, double xTime, QWidget *parent = nullptr);

    void setScrollViewSize(const MultiLineGeometry::WidthPass &pass);
    void setLineColorArrayAndLineImageArray(const QStringList &colors, const QStringList &images);
    void graphicsRefresh();
    void pointTouchEvent(MutiLineView *view, const QString &circleId, QPointF touch) override;

    QScrollArea *mainScrollView() const { return m_scroll; }
    MutiLineView *staticsLineView() const { return m_lineView; }
    ZOVAPopView *popView() const { return m_popView; }
    double maxXCoordinate() const { return m_maxXCoordinate; }
    int isEngineerIndex() const { return m_isEngineerIndex; }

private:
    void syncMarkers();

    QLabel *m_bgView = nullptr;
    QScrollArea *m_scroll = nullptr;
    MutiLineView *m_lineView = nullptr;
    QPointer<ZOVAPopView> m_popView;
    MultiLineSeries m_modelPeakArray;
    double m_maxXCoordinate = 0;
    int m_isEngineerIndex = 0;
};
