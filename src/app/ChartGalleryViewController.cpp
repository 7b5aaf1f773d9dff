/*
 * Shows each chart on its own page of a stack, with a combo box to choose between them.
 * viewDidLoad() builds the frame and a waiting text, then asks for the samples; showSamples()
 * receives them and builds the pages. The samples stay in m_samples, from which the delegate
 * methods answer the statistics chart. Page order matters, because the Page enum, the combo box
 * entries and the stack share the same indexes.
 */
#include "ChartGalleryViewController.h"

#include "AppStyle.h"
#include "DragCurveView.h"
#include "MultLineStatisView.h"
#include "ZOVAStatisticsView.h"

#ifdef ZOVA_HAVE_LIVE_SCREEN
#include "TaskRunner.h"
#else
#include "StoreService.h"
#endif
#include "ZOVADBManager.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

ChartGalleryViewController::ChartGalleryViewController(QWidget *parent)
#ifdef ZOVA_HAVE_LIVE_SCREEN
    : ChartGalleryBase(QString(), parent)
#else
    : ChartGalleryBase(parent)
#endif
{
    setObjectName(QStringLiteral("ChartGalleryViewController"));
}

ChartGalleryViewController::~ChartGalleryViewController() = default;

// Adds the page to the stack at once, so the order of calls fixes the page indexes. The caption
// starts at y = 240, below the charts, the tallest of which ends at 235. The stack owns the
// returned page.
QWidget *ChartGalleryViewController::makePage(const QString &caption, const QColor &background)
{
    auto *page = new QWidget;
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, background);
    page->setPalette(pal);
    auto *label = new QLabel(caption, page);
    label->setGeometry(8, 240, 304, 60);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette lp = label->palette();
    // Lightness runs from 0 to 255; backgrounds above 128 take the OnPaper text colour, the others
    // Body.
    lp.setColor(QPalette::WindowText, background.lightness() > 128 ? AppStyle::color(AppStyle::OnPaper) : AppStyle::color(AppStyle::Body));
    label->setPalette(lp);
    m_stack->addWidget(page);
    return page;
}

void ChartGalleryViewController::viewDidLoad()
{
    ChartGalleryBase::viewDidLoad();
    setAutoFillBackground(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    auto *top = new QHBoxLayout;
    top->setContentsMargins(8, 0, 8, 0);
    auto *back = new QPushButton(QStringLiteral("Back"), this);
    back->setObjectName(QStringLiteral("backButton"));
    connect(back, &QPushButton::clicked, this, [this] { dismissScreen(true); });
    m_pages = new QComboBox(this);
    m_pages->addItems({QStringLiteral("Drag curve view"), QStringLiteral("Statistics line chart"),
                       QStringLiteral("Multi-line statistics chart"), QStringLiteral("Point marker")});
    top->addWidget(back);
    top->addWidget(m_pages, 1);
    layout->addLayout(top);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack, 1);
    // Off until showSamples() has built the pages that its entries stand for.
    m_pages->setEnabled(false);
    // Holds index 0 while the read is under way; showSamples() deletes it.
    m_stack->addWidget(new QLabel(QStringLiteral("Reading the newest recordings from the store…")));

    // The store may be busy (an export, the check): the window does not wait for it.
#ifdef ZOVA_HAVE_LIVE_SCREEN
    TaskRunner::read<ChartGallerySamples>(
        this, [](ZOVADBManager &db) { return ChartGallerySamples::fromStore(db); },
        [this](ChartGallerySamples samples) { showSamples(std::move(samples)); });
#else
    // Both builds ask for the same work, fromStore() and then showSamples(); only the service that
    // runs the read differs.
    StoreService::instance().read<ChartGallerySamples>(
        this, [](ZOVADBManager &db) { return ChartGallerySamples::fromStore(db); },
        [this](ChartGallerySamples samples) { showSamples(std::move(samples)); });
#endif
}

// Must run once, after viewDidLoad(): a second call would delete the drag curve page as if it were
// the waiting text.
void ChartGalleryViewController::showSamples(ChartGallerySamples samples)
{
    // Stored before any chart is built, because the charts are made from m_samples and the
    // delegate methods read it.
    m_samples = std::move(samples);
    // Deleting a widget also takes it out of the stack, so the drag page added next gets index 0,
    // as DragCurvePage expects.
    delete m_stack->widget(0);
    m_pages->setEnabled(true);
    const QString source = m_samples.generated
        ? QStringLiteral("A generated series: the store holds no readings.")
        : QStringLiteral("%1: %2").arg(m_samples.lines.modelType == 0 ? QStringLiteral("Newest recordings")
                                                                      : QStringLiteral("Newest project records"),
                                       m_samples.titles.join(QStringLiteral(", ")));

    QWidget *drag = makePage(QStringLiteral("Drag to move, pinch or Ctrl+wheel to zoom, tap a point.\n") + source,
                             AppStyle::color(AppStyle::White));
    m_drag = new DragCurveView(QRect(0, 0, 320, 230), m_samples.lines, m_samples.colors, m_samples.lines.modelType,
                               drag);

    QWidget *stats = makePage(QStringLiteral("Time axis: pinch or Ctrl+wheel. ") + m_samples.titles.value(0),
                              AppStyle::color(AppStyle::Bar));
    // Leaves a tenth of the range free above and below the curve. For readings from 2 to 8 the
    // spread is 6, so the axis runs from 1.4 to 8.6. When all readings are equal both limits are
    // that value.
    const double spread = m_samples.max - m_samples.min;
    m_statistics = new ZOVAStatisticsView(QRect(0, 0, 320, 235), m_samples.max + spread * 0.1,
                                          m_samples.min - spread * 0.1, 30, false, stats);
    // Set before confirmViewWidth() below, so that the view has a source for its readings by then.
    m_statistics->setDelegate(this);
    m_statistics->setNeedCircleNeedXCoordinateNeedYCoordinate(false, true, true);

    QWidget *multi = makePage(QStringLiteral("Tap a marker; pinch or Ctrl+wheel.\n") + source, AppStyle::color(AppStyle::White));
    m_multi = new MultLineStatisView(QRect(0, 0, 320, 225), m_samples.lines, m_samples.colors, m_samples.images,
                                     m_samples.max, m_samples.min, 10, multi);

    QWidget *markers = makePage(QStringLiteral("Markers report a press, not a release."), AppStyle::color(AppStyle::Bar));
    // Places the markers at x = 40, 90, 140, 190 and 240, each 6 higher than the last. The tag set
    // here is the viewTag that pointCircle() reports.
    for (int i = 0; i < 5; ++i) {
        auto *m = new StatisticsPointCircle(QRectF(40 + i * 50, 80 - 6 * i, 19, 19), AppStyle::color(AppStyle::Hit), this, markers);
        m->setTag(i);
        m->setCircleID(QStringLiteral("0 %1").arg(i));
    }
    // pointCircle() writes to this label without a null check, so it has to exist before a marker
    // can be pressed.
    m_markerStatus = new QLabel(QStringLiteral("No marker pressed yet."), markers);
    m_markerStatus->setGeometry(8, 150, 304, 24);
    QPalette sp = m_markerStatus->palette();
    sp.setColor(QPalette::WindowText, AppStyle::color(AppStyle::Body));
    m_markerStatus->setPalette(sp);

    // Connected once the pages are in place; the combo box index is used directly as the stack
    // index.
    connect(m_pages, &QComboBox::currentIndexChanged, m_stack, &QStackedWidget::setCurrentIndex);
    // The width pass once the readings are there, as a screen would after handing them over.
    m_statistics->confirmViewWidth();
}

// Moves the combo box, and its signal then switches the stack, so the two stay in step. Does
// nothing before viewDidLoad() or for an index outside the Page values.
void ChartGalleryViewController::showPage(int index)
{
    if (m_pages && index >= 0 && index < PageCount)
        m_pages->setCurrentIndex(index);
}

// Gives -1 before viewDidLoad(). While the samples are awaited it gives 0 for the waiting text, so
// isReady() is what tells that apart from the drag page.
int ChartGalleryViewController::currentPage() const
{
    return m_stack ? m_stack->currentIndex() : -1;
}

QWidget *ChartGalleryViewController::page(int index) const
{
    return m_stack ? m_stack->widget(index) : nullptr;
}

// A negative index or one past the end gives no value; the sign is tested first because the cast
// would turn -1 into a huge number.
std::optional<ZOVAHistoryDetailModel> ChartGalleryViewController::statisticsViewGetValueAtIndex(ZOVAStatisticsView *,
                                                                                               int index)
{
    const auto &list = m_samples.firstSeries();
    if (index < 0 || size_t(index) >= list.size())
        return std::nullopt;
    return list[size_t(index)];
}

// Never null: without readings it points to an empty static list. Otherwise it points into
// m_samples and holds as long as that is unchanged.
const std::vector<ZOVAHistoryDetailModel> *ChartGalleryViewController::getDotArray(ZOVAStatisticsView *)
{
    return &m_samples.firstSeries();
}

// The fourth marker has tag 3 and id "0 3", which reads: Marker 3 pressed (id "0 3").
void ChartGalleryViewController::pointCircle(StatisticsPointCircle *circle, QPointF, int viewTag)
{
    m_markerStatus->setText(QStringLiteral("Marker %1 pressed (id \"%2\").").arg(viewTag).arg(circle->circleID()));
}
