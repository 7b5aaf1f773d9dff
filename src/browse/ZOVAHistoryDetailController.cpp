/*
 * Shows one stored series as a header, a readings table and a chart that is built on first need,
 * and passes the series on to the share and CSV flows. Readings sit in one shared, constant set of
 * columns that table and chart both draw from. They arrive through the constructor, through
 * useStoredReadings, or from a store read that viewDidLoad starts when neither gave any. Each of
 * these ways ends in showReadings, which computes the header first because table, unit line and
 * chart take their settings from it. Layout runs again on every resize and does nothing until
 * viewDidLoad has built the views.
 */
#include "ZOVAHistoryDetailController.h"

#include "BackgroundRelease.h"
#include "BrowseStyle.h"
#include "BrowseText.h"
#include "BusyOverlay.h"
#include "CsvExportFlow.h"
#include "DataChartView.h"
#include "ImageButton.h"
#include "LiveSupport.h"
#include "ShareFlow.h"
#include "ShrinkToFitDelegate.h"
#include "StoredTimeText.h"
#include "StoreService.h"
#include "TaskRunner.h"
#include "ZOVADBManager.h"
#include "ZOVANavigationBar.h"

#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QTableView>

namespace {
constexpr int kColumnTitleHeight = 24;
constexpr int kToolBarHeight = 44;
// Height of the unit line at the top of the curve view; the chart starts right under it.
constexpr int kChartTop = 20;
// Below the plot: the time labels, two lines where they name a day.
constexpr int kTimeLabelsHeight = 34;

// Column x and width of the readings table (the cell's label frames).
struct Column
{
    int x, w;
    Qt::Alignment align;
};
// The titles over the table's columns; the Name column is the widest, names being the longest texts.
const Column kColumns[ReadingsTableModel::ColumnCount] = {
    {6, 22, Qt::AlignLeft}, {32, 68, Qt::AlignLeft}, {102, 44, Qt::AlignHCenter},
    {146, 70, Qt::AlignHCenter}, {216, 62, Qt::AlignHCenter},
};
// The first four add up to 216, the x of the Time title above, so titles and cells line up. A
// change here needs the matching change in kColumns.
const int kColumnWidths[ReadingsTableModel::ColumnCount] = {28, 74, 44, 70, 84};
// Header rows of 24 points, the last (the recording's span) two lines high.
constexpr int kHeaderContentHeight = 200;
// The sixth row ends at 127 + 19 = 146 and the seventh starts at 150, so a cut at 148 falls in the
// gap between them.
constexpr int kShortHeaderHeight = 148;   // six whole rows; the rest scrolls
constexpr int kTableRowHeight = 36;

// Both profiles share this class; the name handed to the base class is what differs here.
QString nibFor(ViewerSubject::Profile profile)
{
    return profile == ViewerSubject::Recording ? QStringLiteral("ZOVAHistoryDetailController")
                                               : QStringLiteral("ZOVAEngineerDetailDataController");
}
} // namespace

ZOVAHistoryDetailController::ZOVAHistoryDetailController(const ViewerSubject &subject,
                                                         std::shared_ptr<std::vector<ZOVAHistoryDetailModel>> readings,
                                                         QWidget *parent)
    : ZOVARootController(nibFor(subject.profile), parent), m_subject(subject)
{
    // The header's own reading list is not kept twice.
    m_subject.recording.historyDetailArray.reset();
    m_subject.record.engineerRecDataArray.reset();
    // Looks at the caller's `subject`, since the lists in m_subject were just dropped. An empty
    // `readings` vector still counts as handed, so the series shows as empty without a store read.
    // An empty list inside the recording does not count, and viewDidLoad then asks the store.
    const std::vector<ZOVAHistoryDetailModel> *handed = readings.get();
    if (!handed && subject.profile == ViewerSubject::Recording && subject.recording.historyDetailArray
        && !subject.recording.historyDetailArray->empty())
        handed = &*subject.recording.historyDetailArray;
    // Handed readings are held as columns like loaded ones; the models are not kept.
    if (handed)
        m_readings = std::make_shared<const ReadingColumns>(ReadingColumns::of(*handed));
}

// Views go before the data they draw from, and the table before its model. If viewDidLoad never
// ran the pointers are null, and deleting null does nothing.
ZOVAHistoryDetailController::~ZOVAHistoryDetailController()
{
    // The chart and the table share the readings: they go first, so the readings are freed
    // off the main thread.
    delete m_chart;
    delete m_table;
    delete m_tableModel;
    // Anyone who took the pointer through readings() keeps the columns alive; they are freed when
    // the last holder lets go.
    BackgroundRelease::release(m_readings);
}

bool ZOVAHistoryDetailController::shouldAutorotateToInterfaceOrientation(int orientation)
{
    return orientation == 1; // portrait only
}

// The object name is more than a style hook: valueLabel finds the label again by it, so names must
// stay unique below this screen.
QLabel *ZOVAHistoryDetailController::makeLabel(const QString &name, QWidget *parent, int pixelSize,
                                               const QColor &color)
{
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    QFont f = l->font();
    f.setPixelSize(pixelSize);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name()));
    return l;
}

// Searches all descendants by object name and gives null for an unknown name, or before
// viewDidLoad has made the labels. The callers in this class use the result unchecked, so a
// renamed label must be renamed in the row and frame tables too.
QLabel *ZOVAHistoryDetailController::valueLabel(const QString &name) const
{
    return findChild<QLabel *>(name);
}

// Builds every view once, lays them out, then takes one of two ways: readings already held are
// shown at once, otherwise the store is read behind the overlay.
void ZOVAHistoryDetailController::viewDidLoad()
{
    setStyleSheet(AppStyle::resolve(QStringLiteral("ZOVAHistoryDetailController { background: @page; }")));
    setAttribute(Qt::WA_StyledBackground);
    initNavBarView();

    m_detailScrollView = new QScrollArea(this);
    m_detailScrollView->setObjectName(QStringLiteral("detailScrollView"));
    m_detailScrollView->setFrameShape(QFrame::NoFrame);
    m_detailScrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_detailScrollView->setStyleSheet(
        AppStyle::resolve(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: @row; }")) + slimScrollBars());
    // Made without a parent because setWidget below hands it to the scroll area, which then owns
    // it. The scroll area does not resize its widget by default, so the content keeps its 320 by
    // 200 size and scrolls when the header is shorter.
    m_headerContent = new QWidget;
    m_headerContent->setObjectName(QStringLiteral("headerContent"));
    const bool recording = m_subject.profile == ViewerSubject::Recording;
    m_headerContent->resize(320, kHeaderContentHeight);
    m_detailScrollView->setWidget(m_headerContent);

    const QColor titleColor = AppStyle::color(AppStyle::Caption), valueColor = AppStyle::color(AppStyle::Text);
    // Header rows: title key, title label, value label, y.
    struct Row
    {
        const char *key, *title, *value;
        int y;
    };
    // The third name in each row is the key by which initViewWithModelData later finds the value
    // label. Rows are 23 or 24 apart, and the span comes last because it needs the extra height.
    const Row rows[] = {
        {"DATA_DETAIL_GPS", "gpsTitleLabel", "recordGpsLabel", 9},
        {recording ? "DATA_DETAIL_RECORD_MODE" : "DATA_DETAIL_ENGINEER_NAME", "modeTitleLabel", "recordingModeLabel", 33},
        {"DATA_DETAIL_SAMPLE_RATE", "rateTitleLabel", "recordRateLabel", 57},
        {"DATA_DETAIL_SAMPLE_SIZE", "sizeTitleLabel", "recordSizeLabel", 81},
        {"DATA_DETAIL_MIN", "minTitleLabel", "minLabel", 104},
        {"DATA_DETAIL_MAX", "maxTitleLabel", "maxLabel", 127},
        {"DATA_DETAIL_DURING", "duringTitleLabel", "recordTimeLabel", 150},
    };
    for (const Row &r : rows) {
        QLabel *t = makeLabel(QString::fromLatin1(r.title), m_headerContent, 13, titleColor);
        t->setText(localized(r.key));
        t->setGeometry(10, r.y, 120, 19);
        QLabel *v = makeLabel(QString::fromLatin1(r.value), m_headerContent, 13, valueColor);
        // The y set here is final; x, width and height are set anew by initViewWithModelData once
        // the header's layout is known.
        v->setGeometry(86, r.y, 209, 19);
    }
    // Interface texts: what a label shows when the series gives it no value.
    for (const char *name : {"minLabel", "maxLabel", "recordSizeLabel", "recordTimeLabel", "recordGpsLabel"})
        valueLabel(QString::fromLatin1(name))->setText(QStringLiteral("-"));
    // The span's frame is two lines high, so the text is held at the top to stay level with its
    // title. With wrapping off, a second line appears only where the text itself has a break.
    valueLabel(QStringLiteral("recordTimeLabel"))->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    valueLabel(QStringLiteral("recordTimeLabel"))->setWordWrap(false);

    m_columnTitles = new QWidget(this);
    m_columnTitles->setObjectName(QStringLiteral("columnTitles"));
    m_columnTitles->setAttribute(Qt::WA_StyledBackground);
    m_columnTitles->setStyleSheet(AppStyle::resolve(QStringLiteral("QWidget#columnTitles { background: @raised; }")));
    // Keys and object names are indexed by column, so their order must follow that of
    // ReadingsTableModel's columns.
    const char *columnKeys[] = {"DATA_DETAIL_NO", "DATA_DETAIL_NAME", "DATA_DETAIL_FUN", "DATA_DETAIL_VALUE",
                                "DATA_DETAIL_TIME"};
    const char *columnNames[] = {"noTitleLabel", "nameTitleLabek", "funTitleLabel", "valueTitleLabel", "timeTitleLabel"};
    for (int c = 0; c < ReadingsTableModel::ColumnCount; ++c) {
        QLabel *t = makeLabel(QString::fromLatin1(columnNames[c]), m_columnTitles, 11, titleColor);
        t->setText(localized(columnKeys[c]));
        t->setAlignment(kColumns[c].align | Qt::AlignVCenter);
        // The Time title gets 30 more than its column entry, reaching 216 + 92 = 308, as nothing
        // stands to the right of it.
        t->setGeometry(kColumns[c].x, 0, kColumns[c].w + (c == ReadingsTableModel::Time ? 30 : 0), kColumnTitleHeight);
    }

    m_gridDataView = new QWidget(this);
    m_gridDataView->setObjectName(QStringLiteral("gridDataView"));
    m_tableModel = new ReadingsTableModel(this);
    m_table = new QTableView(m_gridDataView);
    m_table->setObjectName(QStringLiteral("dataTableView"));
    m_table->setModel(m_tableModel);
    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->hide();
    // Fixed heights spare the view from measuring rows by their contents, which matters for a long
    // series.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(kTableRowHeight);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Without this the style's own minimum section size could widen the narrow number column
    // beyond its 28 and push the others away from their titles.
    m_table->horizontalHeader()->setMinimumSectionSize(1);
    // Time takes whatever width is left: in a viewport 320 wide it gets 320 - 216 = 104 rather
    // than the 84 listed.
    m_table->horizontalHeader()->setStretchLastSection(true);
    for (int c = 0; c < ReadingsTableModel::ColumnCount; ++c)
        m_table->setColumnWidth(c, kColumnWidths[c]);
    // The view does not take ownership of a column delegate, so the table is made its parent to
    // have it deleted along.
    m_table->setItemDelegateForColumn(ReadingsTableModel::Name, new ShrinkToFitDelegate(7, m_table));
    m_table->setShowGrid(false);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setWordWrap(false);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setStyleSheet(AppStyle::resolve(QStringLiteral(
        "QTableView { background: @page; color: @body; font-size: 10px; border: none; }"
        "QTableView::item { border-bottom: 1px solid @rowLine; padding-left: 2px; }")) + slimScrollBars());

    m_curveView = new QWidget(this);
    m_curveView->setObjectName(QStringLiteral("curveView"));
    m_curveUnitLabel = makeLabel(QStringLiteral("curveUnitLabel"), m_curveView, 12, titleColor);
    m_curveUnitLabel->setGeometry(10, 0, 300, kChartTop);
    // The table is the first view shown; isChartShown reads this hidden state, so no separate flag
    // is kept.
    m_curveView->hide();

    m_toolBar = new QWidget(this);
    m_toolBar->setObjectName(QStringLiteral("toolBar"));
    m_toolBar->setAttribute(Qt::WA_StyledBackground);
    m_toolBar->setStyleSheet(AppStyle::resolve(QStringLiteral("QWidget#toolBar { background: @row; border-top: 1px solid @line; }")));
    const char *chartImages[] = {"Button_Zoom_In", "Button_Zoom_Out", "Button_Zoom_Restore", "Button_Cure_Icon2"};
    // The position in m_chartButtons decides what a button does: the clicks below and
    // switchPointStyleButtonAction go by index. The buttons stay hidden until the chart view is
    // switched on.
    for (int i = 0; i < 4; ++i) {
        auto *b = new ImageButton(m_toolBar);
        b->setObjectName(QStringLiteral("chartButton%1").arg(101 + i));
        b->setProperty("tag", 101 + i);
        b->setBackgroundImage(LiveSupport::image(QString::fromLatin1(chartImages[i])));
        b->setGeometry(10 + i * 50, 6, 40, 32);
        b->hide();
        m_chartButtons << b;
    }
    if (m_chartButtons.size() == 4) {
        m_chartButtons[3]->setBackgroundImage(LiveSupport::image(QStringLiteral("Button_Cure_Icon2_Down")),
                                              ImageButton::Highlighted);
        connect(m_chartButtons[0], &QAbstractButton::clicked, this, [this] { zoomInButtonAction(); });
        connect(m_chartButtons[1], &QAbstractButton::clicked, this, [this] { zoomOutButtonAction(); });
        connect(m_chartButtons[2], &QAbstractButton::clicked, this, [this] { originButtonAction(); });
        connect(m_chartButtons[3], &QAbstractButton::clicked, this, [this] { switchPointStyleButtonAction(); });
    }
    m_switchButton = new ImageButton(m_toolBar);
    m_switchButton->setObjectName(QStringLiteral("switchButton"));
    m_switchButton->setBackgroundImage(LiveSupport::image(QStringLiteral("Button_Curve")));
    connect(m_switchButton, &QAbstractButton::clicked, this, [this] { switchGraphicsBtnAction(); });

    m_waitingView = new BusyOverlay(this);
    // Must follow the creation of all views: layoutViews tests only the scroll view for null and
    // then uses the others. Earlier resizes were skipped, so this is the first real layout.
    layoutViews();

    // This way does not emit readingsLoaded, since nothing was loaded here.
    if (m_readings) {
        showReadings(m_readings);
        return;
    }
    // Readings load in full on the store worker; the header shows what it has meanwhile.
    initViewWithModelData();
    m_waitingView->showOver();
    // The worker gets its own copy of the subject, so it does not touch this screen's members from
    // another thread. The copy carries no reading lists, as the constructor dropped them.
    const ViewerSubject subject = m_subject;
    TaskRunner::read<std::shared_ptr<const ReadingColumns>>(
        this,
        [subject](ZOVADBManager &store) {
            // A recording is found by one id; a project record needs both the project's id and its
            // own.
            return std::make_shared<const ReadingColumns>(
                subject.profile == ViewerSubject::Recording
                    ? store.readingColumnsByRecordId(subject.recording.historyRecordID)
                    : store.readingColumnsByEngineerID(subject.record.engineerID, subject.record.engineerRecordID));
        },
        [this](std::shared_ptr<const ReadingColumns> list) {
            m_waitingView->remove();
            // Comes before the signal, so that a receiver calling readings() already gets the
            // loaded columns.
            showReadings(std::move(list));
            emit readingsLoaded();
        },
        [this](const QString &reason) {
            // After a failed read m_readings stays null: the header keeps what the subject alone
            // could fill, ensureChart makes no chart, and sharing carries no picture.
            m_waitingView->remove();
            StoreService::tellReadFailure(reason);
        });
}

void ZOVAHistoryDetailController::useStoredReadings(std::shared_ptr<const ReadingColumns> readings)
{
    // A null pointer changes nothing, and viewDidLoad then reads the store as usual.
    if (!readings)
        return;
    m_readings = std::move(readings);
    m_readFromStore = true; // they may be older than the store: the CSV reads it again
}

void ZOVAHistoryDetailController::showReadings(std::shared_ptr<const ReadingColumns> readings)
{
    // From here on m_readings is not null: a missing list becomes an empty one, which the table
    // and the header can take without a check.
    m_readings = readings ? std::move(readings) : std::make_shared<const ReadingColumns>();
    // Fills m_header, which the lines below read for the time style and the unit text, so it has
    // to run first.
    initViewWithModelData();
    m_tableModel->setReadings(m_readings, m_header.chineseTimes);
    if (m_subject.profile == ViewerSubject::Recording)
        m_curveUnitLabel->setText(m_header.chartText);
}

// Does nothing when the chart exists, when the header says the series has none, or while no
// readings are held. Callers must therefore still check m_chart afterwards.
void ZOVAHistoryDetailController::ensureChart()
{
    if (m_chart || !m_header.hasChart || !m_readings)
        return;
    m_chart = new DataChartView(chartFrame(), m_curveView);
    fitChart();
    m_chart->setTouchable(true);
    m_chart->setReadings(m_readings);
    m_chart->setMaxMin(m_header.chartMax, m_header.chartMin);
    // Qt keeps a child hidden when it is made after its parent was shown, so it is shown
    // explicitly.
    m_chart->show();
}

QRect ZOVAHistoryDetailController::chartFrame() const
{
    // The height has a floor of 20 + 34 + 40 = 94, which leaves room for a plot in a very low
    // window. A curve view 300 high gives a chart of 280; one 100 high gives 94 rather than 80,
    // and the part below the view's edge is clipped.
    return QRect(0, kChartTop, m_curveView->width(), std::max(kChartTop + kTimeLabelsHeight + 40, m_curveView->height() - kChartTop));
}

// Returns true only when the frame or the plot's borders really changed, so layoutViews asks for a
// redraw just then.
bool ZOVAHistoryDetailController::fitChart()
{
    if (!m_chart)
        return false;
    const QRect frame = chartFrame();
    const ChartGeometry &g = m_chart->geometry();
    // The plot ends above the time labels: in a chart 280 high its bottom lies at 280 - 34 = 246.
    const int bottom = frame.height() - kTimeLabelsHeight;
    if (m_chart->pos() == frame.topLeft() && m_chart->size() == frame.size() && int(g.bottomY) == bottom
        && int(g.rightX) == frame.width())
        return false;
    m_chart->setGeometry(frame);
    // Left and top are handed back as the chart has them; only the right and bottom borders follow
    // the new frame.
    m_chart->setBorder(int(g.leftX), frame.width(), int(g.topY), bottom);
    return true;
}

void ZOVAHistoryDetailController::initNavBarView()
{
    initLeftButtonItem(localized("Back_Title"), [this] { backToPrevious(); });
    initRightButtonItem(localized("Share_Title"), [this] { shareButtonAction(); });
    navigationBar()->setTitle(title());
}

// Runs twice when the store is read: first with no readings, so the header shows what the subject
// knows, then again with the loaded columns.
void ZOVAHistoryDetailController::initViewWithModelData()
{
    const ViewerSubject::Profile profile = m_subject.profile;
    // headerOf takes its readings by reference, so an empty set stands in while none are held.
    static const ReadingColumns none;
    m_header = ViewerRules::headerOf(m_subject, m_readings ? *m_readings : none, ViewerRules::englishLayout(profile),
                                   ViewerRules::chineseTimes(profile), StoredTimeText());
    const bool recording = profile == ViewerSubject::Recording;
    // Value columns line up after the English titles; other languages share one column.
    struct Frame
    {
        const char *name;
        int englishX, otherX;
    };
    const Frame frames[] = {
        {"recordingModeLabel", recording ? 130 : 135, 86}, {"recordRateLabel", recording ? 107 : 105, 86},
        {"recordSizeLabel", 105, 86},   {"minLabel", 86, 86},  {"maxLabel", 86, 86},
        {"recordTimeLabel", recording ? 128 : 125, 86},     {"recordGpsLabel", 86, 86},
    };
    for (const Frame &f : frames) {
        QLabel *l = valueLabel(QString::fromLatin1(f.name));
        const int x = m_header.englishLayout ? f.englishX : f.otherX;
        // All values end at x 312 whatever their start. In a recording's English layout the mode
        // label starts at 130 and is 182 wide; in the other layout it starts at 86 and is 226
        // wide.
        const int w = 312 - x;
        const int h = QString::fromLatin1(f.name) == QStringLiteral("recordTimeLabel") ? 42 : 19;
        l->setGeometry(x, l->y(), w, h);
    }
    valueLabel(QStringLiteral("recordingModeLabel"))->setText(m_header.first);
    valueLabel(QStringLiteral("recordRateLabel"))->setText(m_header.rate);
    // An absent value leaves the label's text alone, so the dash set in viewDidLoad stays.
    const auto set = [this](const char *name, const std::optional<QString> &text) {
        if (text)
            valueLabel(QString::fromLatin1(name))->setText(*text);
    };
    set("recordSizeLabel", m_header.size);
    set("recordTimeLabel", m_header.span);
    set("recordGpsLabel", m_header.gps);
    set("minLabel", m_header.minText);
    set("maxLabel", m_header.maxText);
}

void ZOVAHistoryDetailController::resizeEvent(QResizeEvent *event)
{
    ZOVARootController::resizeEvent(event);
    layoutViews();
}

void ZOVAHistoryDetailController::layoutViews()
{
    // A resize can arrive before viewDidLoad has made the views.
    if (!m_detailScrollView)
        return;
    navigationBar()->setGeometry(0, 0, width(), ZOVANavigationBar::Height);
    int y = ZOVANavigationBar::Height;
    // The whole header where the table still keeps four rows; otherwise whole rows only,
    // never one cut in half.
    const int room = height() - kToolBarHeight - y - kColumnTitleHeight - kHeaderContentHeight;
    // The full header needs a height of 44 + 24 + 200 + 144 = 412 plus the navigation bar. Below
    // that the short header gives 52 points to the table.
    const int headerHeight = room >= 4 * kTableRowHeight ? kHeaderContentHeight : kShortHeaderHeight;
    m_detailScrollView->setGeometry(0, y, width(), headerHeight);
    y += headerHeight;
    m_columnTitles->setGeometry(0, y, width(), kColumnTitleHeight);
    const int bottom = height() - kToolBarHeight;
    // The floor of zero keeps a very low window from producing a negative height.
    m_gridDataView->setGeometry(0, y + kColumnTitleHeight, width(), qMax(0, bottom - y - kColumnTitleHeight));
    m_table->setGeometry(m_gridDataView->rect());
    // Starts level with the column titles, not under them, because the titles are hidden while the
    // chart shows. The chart area is thus 24 points higher than the table's.
    m_curveView->setGeometry(0, y, width(), qMax(0, bottom - y));
    // A chart of another size keeps its zoom and pan; its plot follows the new size.
    if (fitChart())
        m_chart->requestRedraw();
    m_toolBar->setGeometry(0, bottom, width(), kToolBarHeight);
    // Keeps 10 points from the right edge. The chart buttons end at 200, so the two groups stay
    // apart from a width of 256 upwards.
    m_switchButton->setGeometry(width() - 56, 6, 46, 32);
}

bool ZOVAHistoryDetailController::isChartShown() const
{
    // isHidden tells whether the view itself was hidden, so the answer also holds while the whole
    // screen is not on show; isVisible would be false then.
    return m_curveView && !m_curveView->isHidden();
}

bool ZOVAHistoryDetailController::isWaiting() const
{
    return m_waitingView && m_waitingView->isShowing();
}

void ZOVAHistoryDetailController::switchGraphicsBtnAction()
{
    // A series without a chart switches too and shows an empty curve view; the zoom and point
    // buttons then do nothing, as each checks m_chart.
    const bool chart = !isChartShown();
    if (chart)
        ensureChart();
    m_curveView->setVisible(chart);
    m_gridDataView->setVisible(!chart);
    m_columnTitles->setVisible(!chart);
    m_switchButton->setBackgroundImage(LiveSupport::image(chart ? QStringLiteral("Button_Digital")
                                                                : QStringLiteral("Button_Curve")));
    for (ImageButton *b : m_chartButtons)
        b->setVisible(chart);
}

void ZOVAHistoryDetailController::zoomInButtonAction()
{
    if (m_chart)
        m_chart->zoomInAction();
}

void ZOVAHistoryDetailController::zoomOutButtonAction()
{
    if (m_chart)
        m_chart->zoomOutAction();
}

void ZOVAHistoryDetailController::originButtonAction()
{
    if (m_chart)
        m_chart->restoreAction();
}

void ZOVAHistoryDetailController::switchPointStyleButtonAction()
{
    if (!m_chart)
        return;
    ImageButton *b = m_chartButtons.value(3);
    // Status before the click. With circles on, the button changes to the Icon1 pictures and the
    // circles go off; the next click brings back Icon2 and the circles.
    const bool on = m_chart->circleStatus();
    const QString base = on ? QStringLiteral("Button_Cure_Icon1") : QStringLiteral("Button_Cure_Icon2");
    if (b) {
        b->setBackgroundImage(LiveSupport::image(base));
        b->setBackgroundImage(LiveSupport::image(base + QStringLiteral("_Down")), ImageButton::Highlighted);
    }
    m_chart->setNeedCircle(!on);
}

void ZOVAHistoryDetailController::backToPrevious()
{
    popViewController();
}

// Takes the picture before the sheet opens, so the sheet cannot be in it. A recording shares its
// chart, a project record the captured window.
void ZOVAHistoryDetailController::shareButtonAction()
{
    // A series without readings has no chart: it shares no picture.
    if (!m_readings || m_readings->empty())
        m_viewImage = QImage();
    else if (m_subject.profile == ViewerSubject::Recording) {
        // The chart may not have been opened yet. It is made here and can be grabbed while the
        // curve view is hidden; if the header allows no chart, the image stays null.
        ensureChart();
        m_viewImage = m_chart ? m_chart->grab().toImage() : QImage();
    }
    else
        m_viewImage = ShareFlow::captureWindow(this);
    ShareFlow::showSheet(this, this, true);
}

void ZOVAHistoryDetailController::societyLoginInWithType(int code, const QString &)
{
    // Copying a QImage shares its pixels, so this costs little, and a later share that replaces
    // m_viewImage leaves this picture as it is.
    m_scrapImage = m_viewImage;
    switch (ShareFlow::viewerAction(code)) {
    case ShareFlow::Action::MailCsv:
    case ShareFlow::Action::SaveCsv:
        // The overlay stays up until the export calls the function passed last, which removes it.
        // Mail and save take the same route; `code` goes along to tell them apart.
        m_waitingView->showOver();
        // Readings this screen loaded or was handed are written from memory (the columns
        // keep every text exactly as stored); readings kept from an earlier opening, or
        // none yet, are read from the store again.
        CsvExportFlow::start(this, code, m_subject, m_readFromStore ? nullptr : m_readings, m_scrapImage,
                             m_header.chineseTimes, [this] { m_waitingView->remove(); });
        break;
    case ShareFlow::Action::Compose:
        ShareFlow::compose(this, code, m_scrapImage);
        break;
    default:
        break;
    }
}
