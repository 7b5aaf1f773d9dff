/*
 * Hosts the line view in a scroll area with a background picture behind it and connects the two.
 * Scrolling, a new content width and dropped markers all end in syncMarkers(), which tells the
 * line view what strip is in sight. A marker press comes back through pointTouchEvent(), which
 * looks the reading up in this object's own copy of the series and fills the pop-up. The pop-up is
 * a child of the line view, so it scrolls with the curve.
 */
#include "MultiScrollView.h"

#include "MutiLineView.h"
#include "SettingManager.h"
#include "UIImageVSExtensions.h"
#include "ZOVAPopView.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

MultiScrollView::MultiScrollView(const QRect &frame, const MultiLineSeries &series, const QStringList &colors,
                                 const QStringList &images, double max, double min, double xTime, QWidget *parent)
    : QWidget(parent)
    , m_modelPeakArray(series)
    , m_isEngineerIndex(series.modelType != 0 ? 1 : 0)
{
    setGeometry(frame);
    const int w = frame.width();
    const int h = frame.height();
    m_maxXCoordinate = MultiLineGeometry::initialContentWidth(series.counts(), xTime, w);

    m_bgView = new QLabel(this);
    m_bgView->setGeometry(-1, 0, w, h - int(MultiLineGeometry::kLabelBand));
    m_bgView->setScaledContents(true);
    m_bgView->setPixmap(QPixmap::fromImage(UIImageVSExtensions::imageNamed(QStringLiteral("char_bg"), QStringLiteral("png"))));

    m_scroll = new QScrollArea(this);
    m_scroll->setGeometry(0, 0, w, h);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(false);
    m_scroll->setStyleSheet(QStringLiteral("background: transparent"));
    m_lineView = new MutiLineView(QRect(0, 0, int(m_maxXCoordinate), h), series, colors, images);
    m_lineView->setStyleSheet(QString());
    m_scroll->setWidget(m_lineView);
    // Runs before the signals are connected, so the marker drop it announces goes unheard here;
    // the syncMarkers() call that ends the constructor places the first markers.
    m_lineView->setLineViewMinValueMaxValueXTime(min, max, xTime);
    m_lineView->setDelegate(this);

    connect(m_lineView, &MutiLineView::contentWidthChanged, this, &MultiScrollView::setScrollViewSize);
    connect(m_lineView, &MutiLineView::markersInvalidated, this, [this] {
        // After the pass that dropped them, once the content has its new size.
        QTimer::singleShot(0, this, [this] { syncMarkers(); });
    });
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { syncMarkers(); });
    syncMarkers();
}

void MultiScrollView::syncMarkers()
{
    // The scroll value is the content x at the viewport's left edge: at 540 with a viewport 270
    // wide, the strip runs from 540 to 810.
    const int x = m_scroll->horizontalScrollBar()->value();
    m_lineView->syncMarkers(QRectF(x, 0, m_scroll->viewport()->width(), height()));
    // Markers and pop-up share a parent, and a marker made later would be stacked above the
    // pop-up.
    if (m_popView)
        m_popView->raise();
}

void MultiScrollView::setScrollViewSize(const MultiLineGeometry::WidthPass &pass)
{
    // The marker it points at is about to move.
    if (m_popView)
        m_popView->hide();
    const MultiLineGeometry::Content c = MultiLineGeometry::content(pass);
    if (c.resize) {
        // Resize first: the scroll bar's range follows the content width, and an offset beyond the
        // old range would be cut to it.
        m_lineView->resize(int(c.width), height());
        m_scroll->horizontalScrollBar()->setValue(int(c.offset));
    }
    // Needed even after setValue(), which sends no valueChanged when the offset stays the same.
    syncMarkers();
}

void MultiScrollView::setLineColorArrayAndLineImageArray(const QStringList &colors, const QStringList &images)
{
    m_lineView->setLineColorArrayAndLineImageArray(colors, images);
}

void MultiScrollView::graphicsRefresh()
{
    m_lineView->update();
}

void MultiScrollView::pointTouchEvent(MutiLineView *, const QString &circleId, QPointF touch)
{
    // "2 15" means series 2, reading 15. Text without exactly two numbers, or numbers outside the
    // series, leaves the pop-up and the stored id untouched.
    const QStringList parts = circleId.split(QLatin1Char(' '));
    bool okSeries = false;
    bool okIndex = false;
    const long long series = parts.size() == 2 ? parts[0].toLongLong(&okSeries) : -1;
    const long long index = parts.size() == 2 ? parts[1].toLongLong(&okIndex) : -1;
    const ZOVAHistoryDetailModel *reading = okSeries && okIndex ? m_modelPeakArray.reading(series, index) : nullptr;
    if (!reading)
        return;

    const QString key(SettingKeys::LastPoint);
    bool show = true;
    // A new pop-up is shown even if the stored id already names this marker.
    if (!m_popView) {
        m_popView = ZOVAPopView::initWithFrame(QRect(0, 0, 82, 59), m_lineView);
    } else if (SettingManager::loadSetData(key) == circleId) {
        show = m_popView->isHidden();
    }
    SettingManager::saveSettringData(circleId, key);

    const QRect f = m_popView->frame();
    // Puts the touch point a third of the way along the bottom edge: with an 82 x 59 frame, a
    // touch at (100, 80) gives the top left corner (72, 21).
    m_popView->setFrame(QRect(int(touch.x() - f.width() / 3.0), int(touch.y() - f.height()), f.width(), f.height()));
    m_popView->nameLabel()->setText(reading->valueName.value_or(QString()));
    m_popView->valueLabel()->setText(QString::asprintf("%f", double(reading->value)));
    if (show) {
        m_popView->show();
        m_popView->raise();
        // Starting a running timer begins its interval again, so a pop-up moved to another marker
        // gets the full time.
        if (QTimer *t = m_popView->autoCloseTimer())
            t->start();
    } else {
        m_popView->hide();
    }
}
