#pragma once

#include "ReadingsTableModel.h"
#include "ShareSheetDelegate.h"
#include "ViewerRules.h"
#include "ZOVARootController.h"

#include <QImage>

#include <memory>
#include <vector>

class BusyOverlay;
class DataChartView;
class ImageButton;
class QLabel;
class QScrollArea;
class QTableView;

// One stored series: a free recording (opened from the History list) or a project record
// (opened from a project's detail screen). A header with mode or name, rate, count, time
// span, place and extremes; the readings as a table or a chart; share by mail (CSV and
// picture), save locally (CSV) or the share composer.
class ZOVAHistoryDetailController : public ZOVARootController, public ShareSheetDelegate
{
    Q_OBJECT
public:
    // `readings` given: the series' readings already loaded (no store read; the CSV is
    // written from them). Otherwise they load from the store and the CSV streams from it.
    explicit ZOVAHistoryDetailController(const ViewerSubject &subject,
                                         std::shared_ptr<std::vector<ZOVAHistoryDetailModel>> readings = {},
                                         QWidget *parent = nullptr);
    ~ZOVAHistoryDetailController() override;

    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(int orientation) override;

    // Actions (also driven by tests).
    void switchGraphicsBtnAction();
    void zoomInButtonAction();
    void zoomOutButtonAction();
    void originButtonAction();
    void switchPointStyleButtonAction();
    void shareButtonAction();
    void backToPrevious();
    void societyLoginInWithType(int code, const QString &name) override;

    // Readings this series had loaded from the store before (a project record opened again):
    // shown without reading the store. Call before the screen is shown.
    void useStoredReadings(std::shared_ptr<const ReadingColumns> readings);

    const ViewerSubject &subject() const { return m_subject; }
    std::shared_ptr<const ReadingColumns> readings() const { return m_readings; }
    const ViewerHeader &header() const { return m_header; }
    bool isChartShown() const;
    DataChartView *chart() const { return m_chart; }
    QTableView *dataTableView() const { return m_table; }
    ReadingsTableModel *tableModel() const { return m_tableModel; }
    QLabel *valueLabel(const QString &name) const;
    QImage viewImage() const { return m_viewImage; }
    bool isWaiting() const;

signals:
    // The readings of the series were loaded here (the project detail keeps them).
    void readingsLoaded();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void initNavBarView();
    void showReadings(std::shared_ptr<const ReadingColumns> readings);
    // The chart, made on first use; it draws from the readings' columns.
    void ensureChart();
    // The chart fills the curve view under its unit line, its time labels inside it.
    QRect chartFrame() const;
    bool fitChart();
    void initViewWithModelData();
    void layoutViews();
    QLabel *makeLabel(const QString &name, QWidget *parent, int pixelSize, const QColor &color);

    ViewerSubject m_subject;
    std::shared_ptr<const ReadingColumns> m_readings;
    bool m_readFromStore = false;
    ViewerHeader m_header;
    QImage m_viewImage;
    QImage m_scrapImage;

    QScrollArea *m_detailScrollView = nullptr;
    QWidget *m_headerContent = nullptr;
    QWidget *m_columnTitles = nullptr;
    QWidget *m_gridDataView = nullptr;
    QTableView *m_table = nullptr;
    ReadingsTableModel *m_tableModel = nullptr;
    QWidget *m_curveView = nullptr;
    QLabel *m_curveUnitLabel = nullptr;
    DataChartView *m_chart = nullptr;
    QWidget *m_toolBar = nullptr;
    ImageButton *m_switchButton = nullptr;
    QList<ImageButton *> m_chartButtons; // zoom in, zoom out, restore, point style
    BusyOverlay *m_waitingView = nullptr;
};
