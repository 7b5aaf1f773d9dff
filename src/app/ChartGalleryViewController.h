#pragma once

#include "ChartGallerySamples.h"
#include "StatisticsPointCircle.h"
#include "ZOVAStatisticsViewDelegate.h"

#ifdef ZOVA_HAVE_LIVE_SCREEN
#include "ZOVARootController.h"
using ChartGalleryBase = ZOVARootController;
#else
#include "HostedScreen.h"
using ChartGalleryBase = HostedScreen;
#endif

class DragCurveView;
class MultLineStatisView;
class QComboBox;
class QLabel;
class QStackedWidget;
class ZOVAStatisticsView;

// Developer → Chart gallery: one page per chart that no screen creates (drag curve view,
// statistics line chart, multi-line statistics chart, point marker), fed the newest
// recordings or project records of the store, or a generated series when it is empty. The
// store is read on its worker; the pages are built when the samples come.
class ChartGalleryViewController : public ChartGalleryBase,
                                   public ZOVAStatisticsViewDelegate,
                                   public StatisticsPointCircleDelegate
{
    Q_OBJECT
public:
    enum Page { DragCurvePage, StatisticsPage, MultiLinePage, MarkerPage, PageCount };

    explicit ChartGalleryViewController(QWidget *parent = nullptr);
    ~ChartGalleryViewController() override;

    void viewDidLoad() override;
    void showPage(int page);
    int currentPage() const;
    QWidget *page(int page) const;

    DragCurveView *dragCurveView() const { return m_drag; }
    ZOVAStatisticsView *statisticsView() const { return m_statistics; }
    MultLineStatisView *multiLineView() const { return m_multi; }
    const ChartGallerySamples &samples() const { return m_samples; }
    QLabel *markerStatus() const { return m_markerStatus; }

    std::optional<ZOVAHistoryDetailModel> statisticsViewGetValueAtIndex(ZOVAStatisticsView *view, int index) override;
    const std::vector<ZOVAHistoryDetailModel> *getDotArray(ZOVAStatisticsView *view) override;
    void pointCircle(StatisticsPointCircle *circle, QPointF touch, int viewTag) override;

#ifdef ZOVA_HAVE_LIVE_SCREEN
    bool shouldAutorotateToInterfaceOrientation(int orientation) override { return orientation == 1; }
#endif

    // True once the samples have come from the store and the pages are built.
    bool isReady() const { return m_drag != nullptr; }

private:
    QWidget *makePage(const QString &caption, const QColor &background);
    void showSamples(ChartGallerySamples samples);

    ChartGallerySamples m_samples;
    QComboBox *m_pages = nullptr;
    QStackedWidget *m_stack = nullptr;
    DragCurveView *m_drag = nullptr;
    ZOVAStatisticsView *m_statistics = nullptr;
    MultLineStatisView *m_multi = nullptr;
    QLabel *m_markerStatus = nullptr;
};
