#pragma once

#include "CompareData.h"
#include "ShareSheetDelegate.h"
#include "ZOVARootController.h"

#include <QImage>
#include <QList>
#include <QStringList>

#include <vector>

class BusyOverlay;
class CompareChartView;
class ImageButton;
class QLabel;
class QScrollArea;
class ZOVAHistoryChangeColorView;

// Up to five recordings over one another: each is read again in full on the store worker,
// put on one scale (CompareData), drawn on one chart with a legend row each; any curve
// can take another of ten colours; dots, zoom, and share of a screen picture.
class ZOVAHistoryCompareControllerViewController : public ZOVARootController, public ShareSheetDelegate
{
    Q_OBJECT
public:
    explicit ZOVAHistoryCompareControllerViewController(std::vector<ZOVAHistoryModel> historyModelArray,
                                                        QWidget *parent = nullptr);
    ~ZOVAHistoryCompareControllerViewController() override;

    // How long the cover stays after drawing (5 s); 0 takes it away at once.
    static void setHoldMilliseconds(int ms);

    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(int orientation) override;

    // Actions (also driven by tests).
    void colorChangeButtonAction(int tag);
    void selectedButtonAction(int paletteIndex);
    void colorSelectBgBtnAction();
    void pointButtonAction();
    void zoomInAction();
    void zoomOutAction();
    void restoreAction();
    void shareButtonAction();
    void backToMain();
    void societyLoginInWithType(int code, const QString &name) override;

    const CompareData &data() const { return m_data; }
    QStringList colorArray() const { return m_colorArray; }
    CompareChartView *compareView() const { return m_compareView; }
    QList<ZOVAHistoryChangeColorView *> legendRows() const { return m_legend; }
    bool isWaiting() const;
    bool isPickerShown() const;
    QImage viewImage() const { return m_viewImage; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateUI(CompareData data);
    void graphsisShow();
    void layoutViews();

    std::vector<ZOVAHistoryModel> m_historyModelArray;
    CompareData m_data;
    QStringList m_colorArray;
    int m_currentButtonTag = -1;
    QImage m_viewImage;

    QWidget *m_compareCurveView = nullptr;
    QLabel *m_curveUnitLabel = nullptr;
    CompareChartView *m_compareView = nullptr;
    QWidget *m_buttons = nullptr;
    ImageButton *m_pointButton = nullptr;
    QLabel *m_colorTitleButton = nullptr;
    QScrollArea *m_colorScrollview = nullptr;
    QWidget *m_legendContent = nullptr;
    QList<ZOVAHistoryChangeColorView *> m_legend;
    QWidget *m_selectColorView = nullptr;
    BusyOverlay *m_waittingView = nullptr;
};
