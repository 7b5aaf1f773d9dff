/*
 * Draws several recordings over one another on one chart and lets the user recolour, zoom and
 * share them. viewDidLoad builds the views, covers them with a busy overlay and starts the read;
 * updateUI fills chart and legend from the answer, and graphsisShow uncovers them after the hold
 * time. A recording's position i links its legend row, tagged 50 + i, with entry i of
 * m_colorArray. m_compareView exists only once a read has given a chart, so the actions test it
 * for null. The colour picker is built on first use and belongs to the window, not to this screen.
 */
#include "ZOVAHistoryCompareControllerViewController.h"

#include "BackgroundRelease.h"
#include "BrowseStyle.h"
#include "BrowseText.h"
#include "BusyOverlay.h"
#include "CompareChartView.h"
#include "CsvExportFlow.h"
#include "ImageButton.h"
#include "LiveSupport.h"
#include "Logging.h"
#include "ShareFlow.h"
#include "StoreService.h"
#include "TaskRunner.h"
#include "ZOVADBManager.h"
#include "ZOVAHistoryChangeColorView.h"
#include "ZOVANavigationBar.h"

#include <QLabel>
#include <QScrollArea>
#include <QTimer>

namespace {
// One value for all instances, returned by reference so that setHoldMilliseconds can write it.
// updateUI reads it when the data arrives, so a change also counts for a screen that is still
// loading.
int &holdMs()
{
    static int ms = 5000;
    return ms;
}

// The unit label's 20 pixels plus the chart's 228. updateUI places the chart with the same two
// numbers, so they have to change together.
constexpr int kChartAreaHeight = 20 + 228;
constexpr int kButtonsHeight = 44;
} // namespace

ZOVAHistoryCompareControllerViewController::ZOVAHistoryCompareControllerViewController(
    std::vector<ZOVAHistoryModel> historyModelArray, QWidget *parent)
    : ZOVARootController(QStringLiteral("ZOVAHistoryCompareControllerViewController"), parent),
      m_historyModelArray(std::move(historyModelArray)), m_colorArray(CompareData::initialColors())
{
    setTitle(localized("Compare_Title_Upper"));
}

ZOVAHistoryCompareControllerViewController::~ZOVAHistoryCompareControllerViewController()
{
    // The picker's parent is the window, so it would stay there after this screen is gone. It is
    // null if no colour button was ever pressed, which delete accepts.
    delete m_selectColorView;
    // The chart shares the readings: it goes first, so they are freed off the main thread.
    delete m_compareView;
    BackgroundRelease::release(m_data.readings);
    BackgroundRelease::release(m_data.recordings);
}

void ZOVAHistoryCompareControllerViewController::setHoldMilliseconds(int ms)
{
    holdMs() = ms;
}

bool ZOVAHistoryCompareControllerViewController::shouldAutorotateToInterfaceOrientation(int orientation)
{
    return orientation == 1; // portrait only
}

// Builds all views first and starts the read last, because updateUI needs the chart container, the
// legend content and the overlay to be there when the answer comes.
void ZOVAHistoryCompareControllerViewController::viewDidLoad()
{
    setStyleSheet(AppStyle::resolve(QStringLiteral("ZOVAHistoryCompareControllerViewController { background: @page; }")));
    setAttribute(Qt::WA_StyledBackground);
    initLeftButtonItem(localized("Back_Title"), [this] { backToMain(); });
    initRightButtonItem(localized("Share_Title"), [this] { shareButtonAction(); });
    navigationBar()->setTitle(title());

    m_compareCurveView = new QWidget(this);
    m_compareCurveView->setObjectName(QStringLiteral("compareCurveView"));
    // Stays hidden while the overlay is up; graphsisShow brings it out together with the finished
    // chart.
    m_compareCurveView->hide();
    m_curveUnitLabel = new QLabel(m_compareCurveView);
    m_curveUnitLabel->setGeometry(10, 0, 300, 20);

    m_buttons = new QWidget(this);
    m_buttons->setObjectName(QStringLiteral("chartButtons"));
    // The order has to match the branches on i below: dots, zoom in, zoom out, restore.
    const char *images[] = {"Button_Cure_Icon2", "Button_Zoom_In", "Button_Zoom_Out", "Button_Zoom_Restore"};
    for (int i = 0; i < 4; ++i) {
        auto *b = new ImageButton(m_buttons);
        b->setObjectName(QStringLiteral("compareButton%1").arg(i));
        b->setBackgroundImage(LiveSupport::image(QString::fromLatin1(images[i])));
        b->setGeometry(10 + i * 50, 6, 40, 32);
        if (i == 0) {
            m_pointButton = b;
            b->setBackgroundImage(LiveSupport::image(QStringLiteral("Button_Cure_Icon2_Down")), ImageButton::Highlighted);
            connect(b, &QAbstractButton::clicked, this, [this] { pointButtonAction(); });
        } else if (i == 1) {
            connect(b, &QAbstractButton::clicked, this, [this] { zoomInAction(); });
        } else if (i == 2) {
            connect(b, &QAbstractButton::clicked, this, [this] { zoomOutAction(); });
        } else {
            connect(b, &QAbstractButton::clicked, this, [this] { restoreAction(); });
        }
    }

    m_colorTitleButton = new QLabel(this);
    m_colorTitleButton->setObjectName(QStringLiteral("colorTitleButton"));
    m_colorTitleButton->setText(localized("Color_Selector"));
    m_colorTitleButton->setStyleSheet(AppStyle::resolve(QStringLiteral("color: @caption; background: @row; padding-left: 17px; font-weight: bold;")));

    m_colorScrollview = new QScrollArea(this);
    m_colorScrollview->setObjectName(QStringLiteral("colorScrollview"));
    m_colorScrollview->setFrameShape(QFrame::NoFrame);
    m_colorScrollview->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_colorScrollview->setStyleSheet(
        AppStyle::resolve(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: @page; }")) + slimScrollBars());
    // The scroll area does not resize its content by itself, so this starts at the height for no
    // rows and updateUI sets the real one after adding them.
    m_legendContent = new QWidget;
    m_legendContent->resize(320, CompareData::legendContentHeight(0));
    m_colorScrollview->setWidget(m_legendContent);

    m_waittingView = new BusyOverlay(this);
    layoutViews();
    m_waittingView->showOver();

    // Only the ids go to the store worker, copied into the lambda, so the worker does not touch
    // this screen's members while the main thread uses them.
    std::vector<int32_t> ids;
    for (const ZOVAHistoryModel &m : m_historyModelArray)
        ids.push_back(m.historyRecordID);
    TaskRunner::read<CompareData>(
        this,
        [ids](ZOVADBManager &store) {
            // Both vectors gain one entry per id in the same pass, so entry i of each belongs to
            // the same recording when prepare gets them.
            std::vector<ZOVAHistoryModel> headers;
            std::vector<ReadingColumns> readings;
            for (int32_t id : ids) {
                headers.push_back(store.getHistoryHeaderByHistoryRecordID(id));
                readings.push_back(store.readingColumnsByRecordId(id));
            }
            return CompareData::prepare(std::move(headers), std::move(readings));
        },
        [this](CompareData data) { updateUI(std::move(data)); },
        [this](const QString &reason) {
            // A failed read takes the overlay away without the hold time; no chart and no legend
            // rows are made.
            m_waittingView->remove();
            StoreService::tellReadFailure(reason);
        });
}

void ZOVAHistoryCompareControllerViewController::resizeEvent(QResizeEvent *event)
{
    ZOVARootController::resizeEvent(event);
    layoutViews();
}

// Stacks the parts below the navigation bar. Counted from the bar's lower edge, the chart area
// takes 0 to 248, the buttons 248 to 292, the colour title 292 to 318, and the legend gets the
// rest from 322 on. On a very low window the legend height stops at 0 instead of going negative.
void ZOVAHistoryCompareControllerViewController::layoutViews()
{
    // A resize can come before viewDidLoad has made the views; there is nothing to place then.
    if (!m_compareCurveView)
        return;
    navigationBar()->setGeometry(0, 0, width(), ZOVANavigationBar::Height);
    int y = ZOVANavigationBar::Height;
    m_compareCurveView->setGeometry(0, y, width(), kChartAreaHeight);
    y += kChartAreaHeight;
    m_buttons->setGeometry(0, y, width(), kButtonsHeight);
    y += kButtonsHeight;
    m_colorTitleButton->setGeometry(0, y, width(), 26);
    y += 30;
    m_colorScrollview->setGeometry(0, y, width(), qMax(0, height() - y));
    if (m_selectColorView && m_selectColorView->parentWidget())
        m_selectColorView->setGeometry(m_selectColorView->parentWidget()->rect());
}

// Takes over the prepared data while the overlay still covers the screen. It appends to m_legend
// and creates a chart without removing earlier ones, so it relies on running once per screen, as
// the single read in viewDidLoad ensures.
void ZOVAHistoryCompareControllerViewController::updateUI(CompareData data)
{
    m_data = std::move(data);
    m_curveUnitLabel->clear();
    // Without a chart m_compareView stays null, but the legend rows below are still made.
    if (m_data.hasChart) {
        m_compareView = new CompareChartView(QRect(0, 20, 320, 228), m_compareCurveView);
        m_compareView->setTouchable(true);
        m_compareView->setSelectedColors(m_colorArray);
        // The chart and m_data now hold the same set of readings, which is why the destructor
        // deletes the chart before it releases them.
        m_compareView->setSelectedReadings(m_data.readings);
        m_compareView->setMaxMin(m_data.max, m_data.min);
        m_compareView->initCompareData();
        m_compareView->show();
    }
    int i = 0;
    for (const ZOVAHistoryModel &m : *m_data.recordings) {
        // Recording 2, for example, gets its row at y 60 and the tag 52.
        auto *row = new ZOVAHistoryChangeColorView(QRect(0, 30 * i, 320, 26), i, m_legendContent);
        row->nameLabel()->setText(m.recordName.value_or(QString()));
        row->colorButton()->setBackgroundImage(LiveSupport::image(CompareData::paletteImage(i)));
        // The handler keeps a copy of the number and not the row pointer; colorChangeButtonAction
        // needs no more than the tag.
        const int tag = row->tag();
        connect(row->colorButton(), &QAbstractButton::clicked, this, [this, tag] { colorChangeButtonAction(tag); });
        row->dateLabel()->setText(CompareData::legendDate(m.recordDate));
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        row->show();
        m_legend << row;
        ++i;
    }
    // Rows sit 30 apart; the content keeps its old height rule, so the last row stays reachable.
    m_legendContent->resize(320, qMax(CompareData::legendContentHeight(i), 30 * i));
    // Zero or less uncovers the chart within this call, without a trip through the event loop.
    if (holdMs() <= 0) {
        graphsisShow();
        return;
    }
    // This screen is the timer's context object, so the call is dropped if the user leaves and the
    // screen is deleted during the hold.
    QTimer::singleShot(holdMs(), this, [this] { graphsisShow(); });
}

void ZOVAHistoryCompareControllerViewController::graphsisShow()
{
    m_waittingView->remove();
    m_compareCurveView->show();
}

bool ZOVAHistoryCompareControllerViewController::isWaiting() const
{
    return m_waittingView && m_waittingView->isShowing();
}

bool ZOVAHistoryCompareControllerViewController::isPickerShown() const
{
    return m_selectColorView && m_selectColorView->isVisible();
}

// Remembers which legend row asked, then shows the palette over the whole window. The picker is
// built once and kept; size, position and stacking are set again at each opening, since the window
// may have changed in between.
void ZOVAHistoryCompareControllerViewController::colorChangeButtonAction(int tag)
{
    m_currentButtonTag = tag;
    QWidget *cover = window();
    if (!m_selectColorView) {
        m_selectColorView = new QWidget(cover);
        m_selectColorView->setObjectName(QStringLiteral("selectColorView"));
        m_selectColorView->setAttribute(Qt::WA_StyledBackground);
        m_selectColorView->setStyleSheet(QStringLiteral("QWidget#selectColorView { background: %1; }").arg(AppStyle::css(AppStyle::Scrim, 120)));
        // The background button is made before the panel and so lies under it: a click beside the
        // panel closes the picker, a click on a colour reaches the colour button.
        auto *bg = new ImageButton(m_selectColorView);
        bg->setObjectName(QStringLiteral("colorSelectBg"));
        connect(bg, &QAbstractButton::clicked, this, [this] { colorSelectBgBtnAction(); });
        auto *panel = new QWidget(m_selectColorView);
        panel->setObjectName(QStringLiteral("palettePanel"));
        panel->setAttribute(Qt::WA_StyledBackground);
        panel->setStyleSheet(AppStyle::resolve(QStringLiteral("QWidget#palettePanel { background: @raised; border: 1px solid @edge; border-radius: 10px; }")));
        panel->setGeometry(20, 0, 280, 120);
        for (int k = 0; k < CompareData::PaletteSize; ++k) {
            auto *b = new ImageButton(panel);
            b->setObjectName(QStringLiteral("palette%1").arg(k));
            b->setBackgroundImage(LiveSupport::image(CompareData::paletteImage(k)));
            // Five colours to a row, 50 pixels apart: colour 7 is in column 2 of row 1, at x 120
            // and y 70.
            b->setGeometry(20 + (k % 5) * 50, 20 + (k / 5) * 50, 40, 40);
            connect(b, &QAbstractButton::clicked, this, [this, k] { selectedButtonAction(k); });
        }
        // Later openings find the two children again through these properties, as there are no
        // members for them.
        m_selectColorView->setProperty("panel", QVariant::fromValue<QObject *>(panel));
        m_selectColorView->setProperty("bg", QVariant::fromValue<QObject *>(bg));
    }
    // The screen may sit in another window than at the last opening. setParent hides a widget, so
    // the show() below has to come after it.
    if (m_selectColorView->parentWidget() != cover)
        m_selectColorView->setParent(cover);
    m_selectColorView->setGeometry(cover->rect());
    if (auto *bg = qobject_cast<QWidget *>(m_selectColorView->property("bg").value<QObject *>()))
        bg->setGeometry(m_selectColorView->rect());
    // Centres the panel of 280 x 120: in a window of 320 x 568 it goes to x 20, y 224.
    if (auto *panel = qobject_cast<QWidget *>(m_selectColorView->property("panel").value<QObject *>()))
        panel->move((cover->width() - panel->width()) / 2, (cover->height() - panel->height()) / 2);
    m_selectColorView->raise();
    m_selectColorView->show();
}

// Gives the chosen colour to the recording whose button opened the picker, both in the legend and
// on the chart. The picker is hidden first, so it closes even when the tag turns out to be
// unusable.
void ZOVAHistoryCompareControllerViewController::selectedButtonAction(int paletteIndex)
{
    if (m_selectColorView)
        m_selectColorView->hide();
    // Tag 52 gives index 2. Before any colour button was pressed the tag is -1, which gives -51
    // and ends here; only 0 to 4 go on to the colour list.
    const int i = m_currentButtonTag - 50;
    if (i < 0 || i >= 5)
        return;
    for (ZOVAHistoryChangeColorView *row : m_legend) {
        if (row->tag() == m_currentButtonTag)
            row->colorButton()->setBackgroundImage(LiveSupport::image(CompareData::paletteImage(paletteIndex)));
    }
    m_colorArray[i] = CompareData::paletteColor(paletteIndex);
    if (m_compareView) {
        m_compareView->setSelectedColors(m_colorArray);
        m_compareView->requestRedraw();
    }
}

void ZOVAHistoryCompareControllerViewController::colorSelectBgBtnAction()
{
    if (m_selectColorView)
        m_selectColorView->hide();
}

void ZOVAHistoryCompareControllerViewController::pointButtonAction()
{
    m_compareCurveView->show();
    if (!m_compareView)
        return;
    // circleStatus is read before the toggle at the end, so the picture is chosen from the state
    // being left: true gives Icon1, false gives Icon2. Toggling first would swap the two.
    const QString base = m_compareView->circleStatus() ? QStringLiteral("Button_Cure_Icon1")
                                                       : QStringLiteral("Button_Cure_Icon2");
    m_pointButton->setBackgroundImage(LiveSupport::image(base));
    m_pointButton->setBackgroundImage(LiveSupport::image(base + QStringLiteral("_Down")), ImageButton::Highlighted);
    m_compareView->toggleCircleAction();
}

void ZOVAHistoryCompareControllerViewController::zoomInAction()
{
    if (m_compareView)
        m_compareView->zoomInAction();
}

void ZOVAHistoryCompareControllerViewController::zoomOutAction()
{
    if (m_compareView)
        m_compareView->zoomOutAction();
}

void ZOVAHistoryCompareControllerViewController::restoreAction()
{
    if (m_compareView)
        m_compareView->restoreAction();
}

void ZOVAHistoryCompareControllerViewController::backToMain()
{
    popViewController();
}

void ZOVAHistoryCompareControllerViewController::shareButtonAction()
{
    // The picture is taken before the sheet opens, so the sheet is not in it. It is kept in
    // m_viewImage for societyLoginInWithType, which runs once a target is chosen.
    m_viewImage = ShareFlow::captureWindow(this);
    ShareFlow::showSheet(this, this, false);
}

// Takes the chosen share target and sends the picture that shareButtonAction stored, by mail or
// through the composer. A code that maps to any other action does nothing.
void ZOVAHistoryCompareControllerViewController::societyLoginInWithType(int code, const QString &name)
{
    qCDebug(lcBrowse).noquote() << "compare share target" << code << name;
    switch (ShareFlow::compareAction(code)) {
    case ShareFlow::Action::MailImage:
        CsvExportFlow::openMail(this, {CsvExportFlow::pngOf(m_viewImage), QString(), QString()});
        break;
    case ShareFlow::Action::Compose:
        ShareFlow::compose(this, code, m_viewImage);
        break;
    default:
        break;
    }
}
