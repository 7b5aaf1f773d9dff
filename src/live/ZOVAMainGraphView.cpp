/*
 * Lays out the meter panel's widgets at fixed positions, then changes their text, visibility or
 * picture as the setters are called. Text and visibility are mostly set by separate calls, so a
 * new unit or coupling text stays unseen until its label is shown. Digits and curve share the same
 * area, and m_isSwitchGraphics records which one is up. The graph hands its pop-up to addPopView,
 * which adopts it and remembers the point's index; a rename tap then sends that index to the
 * delegate. No pointer to the pop-up is kept: it is found by its tag among the children.
 */
#include "ZOVAMainGraphView.h"

#include "AppStyle.h"

#include "DigitsLabel.h"
#include "FitLabel.h"
#include "ImageButton.h"
#include "ImageView.h"
#include "LiveSupport.h"
#include "Logging.h"
#include "ZOVAHistoryDetailModel.h"
#include "ZOVAMainGraphViewDelegate.h"

#include <QLabel>
#include <QPainter>

namespace {

// The panel picture made taller by stretching only the plain band below the flag rows,
// so the bezel, the corners and the divider line under the flags keep their places.
QPixmap tallerPanel(const QPixmap &source, int height)
{
    // Sizes are compared in points, not pixels, so a double-density picture is judged by its
    // layout height. A null picture, or a height no greater than the source's, returns the source
    // untouched.
    const QSizeF size = source.deviceIndependentSize();
    if (source.isNull() || size.height() <= 0 || height <= size.height())
        return source;
    constexpr qreal bandTop = 100, bandBottom = 170; // points, inside the 203-point picture
    const qreal dpr = source.devicePixelRatio();
    // For a 203-point picture and a height of 263, extra is 60: the 70-point band is drawn 130
    // tall, and the bottom 33 points move from 170 down to 230.
    const qreal extra = height - size.height();
    QPixmap out(QSize(qRound(size.width() * dpr), qRound(height * dpr)));
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Target rectangles are in points because the painter scales by the ratio set on the output,
    // while source rectangles are in the picture's own pixels, hence the multiplication by dpr.
    auto part = [&](qreal from, qreal to, qreal targetTop, qreal targetHeight) {
        p.drawPixmap(QRectF(0, targetTop, size.width(), targetHeight), source,
                     QRectF(0, from * dpr, size.width() * dpr, (to - from) * dpr));
    };
    part(0, bandTop, 0, bandTop);
    part(bandTop, bandBottom, bandTop, bandBottom - bandTop + extra);
    part(bandBottom, size.height(), bandBottom + extra, size.height() - bandBottom);
    return out;
}
} // namespace

ZOVAMainGraphView::ZOVAMainGraphView(const QRect &frame, QWidget *parent) : QWidget(parent)
{
    setGeometry(frame);
    setAttribute(Qt::WA_TranslucentBackground);

    bgView = new ImageView(LiveSupport::image(QStringLiteral("home_meter_bg")), this);
    bgView->setGeometry(0, 0, 320, 203);

    digitalView = new QWidget(this);
    digitalView->setGeometry(16, 22, 282, 159);
    // The container spans most of the panel, so it must let touches through to whatever lies
    // beneath it.
    digitalView->setAttribute(Qt::WA_TransparentForMouseEvents);
    digitsLabel = new DigitsLabel(65, digitalView);
    digitsLabel->setObjectName(QStringLiteral("digits"));
    digitsLabel->setProperty("tag", DigitsTag);
    digitsLabel->setGeometry(4, 87, 245, 65);
    digitsLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    AppStyle::setTextColour(digitsLabel, AppStyle::Reading);
    digitsLabel->setBackdrop(bgView);

    unitImageView = new ImageView(this);
    unitImageView->setGeometry(264, 130, 28, 23);

    holdLabel = makeLabel({159, 48, 48, 21}, QStringLiteral("HOLD"));
    acdcLabel = new FitLabel(17, true, this);
    acdcLabel->setGeometry(24, 77, 24, 30);
    AppStyle::setTextColour(acdcLabel, AppStyle::Reading);
    maxLabel = makeLabel({77, 48, 37, 21}, QStringLiteral("MAX"));
    minLabel = makeLabel({120, 48, 32, 21}, QStringLiteral("MIN"));
    buzzerImageView = new ImageView(LiveSupport::image(QStringLiteral("Meter_Buzzer")), this);
    buzzerImageView->setGeometry(208, 47, 24, 23);
    doideImageView = new ImageView(LiveSupport::image(QStringLiteral("Meter_Diode")), this);
    doideImageView->setGeometry(233, 47, 28, 23);
    autoLabel = makeLabel({24, 48, 148, 21}, QStringLiteral("AUTO"));
    unitLabel = new PictureLabel<FitLabel>(17, true, this);
    unitLabel->setGeometry(260, 149, 32, 21);
    unitLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    AppStyle::setTextColour(unitLabel, AppStyle::Reading);
    time4PorLabel = makeLabel({25, 27, 100, 21}, QString());
    warnLightningView = new ImageView(LiveSupport::image(QStringLiteral("Meter_Lightning")), this);
    warnLightningView->setGeometry(271, 106, 24, 23);
    peakFlagLabel = makeLabel({120, 27, 50, 21}, QStringLiteral("PEAK"));

    // Must come after all the flags are created, since it uses each pointer. The clock, the digits
    // and unitImageView are not among the widgets it hides.
    setWidgetAllHidden();

    graphySwitchButton = new ImageButton(this);
    graphySwitchButton->setGeometry(262, 56, 36, 36);
    graphySwitchButton->setBackgroundImage(LiveSupport::image(QStringLiteral("home_meter_button_curve")));
    connect(graphySwitchButton, &QAbstractButton::clicked, this, [this] { graphyBtnAction(); });

    hearBeatPorView = new HeartbeatChartView(QRect(28, 79, 270, 95), this);
    hearBeatPorView->setChartType(1);
    hearBeatPorView->setBorder(1, 270, 10, 95);
    hearBeatPorView->setDelegate(this);
    hearBeatPorView->setAttribute(Qt::WA_TranslucentBackground);
    // Starts hidden to match m_isSwitchGraphics, which begins false with the digits showing.
    hearBeatPorView->hide();
    hearBeatPorView->raise();
}

ZOVAMainGraphView::~ZOVAMainGraphView() = default;

FitLabel *ZOVAMainGraphView::makeLabel(const QRect &frame, const QString &text)
{
    // The flag frames are narrow: a font wider than the phone's shrinks instead of losing
    // its last letter.
    auto *label = new FitLabel(17, true, this);
    label->setGeometry(frame);
    AppStyle::setTextColour(label, AppStyle::Reading);
    label->setText(text);
    return label;
}

void ZOVAMainGraphView::setDigitalValue(const QString &value)
{
    digitsLabel->setText(value);
}

// Changes texts only; showUnitAndAcDcForPortrail decides whether the unit is seen.
void ZOVAMainGraphView::setDigitalValueAndUnit(const QString &value, const QString &unit)
{
    setDigitalValue(value);
    unitLabel->setText(unit);
}

// The match is exact and case-sensitive: anything but "DC" or "AC" blanks the coupling label, so
// an old coupling never stays beside a new reading.
void ZOVAMainGraphView::setDigitalValueAndUnitDC(const QString &value, const QString &unit, const QString &dc)
{
    setDigitalValueAndUnit(value, unit);
    if (dc == QLatin1String("DC"))
        acdcLabel->setText(QStringLiteral("DC"));
    else if (dc == QLatin1String("AC"))
        acdcLabel->setText(QStringLiteral("AC"));
    else
        acdcLabel->setText(QStringLiteral("  "));
}

void ZOVAMainGraphView::setDigitalValueAndUnitDCMaxValueAndHold(const QString &value, const QString &unit,
                                                                const QString &dc, int maxValue, bool hold)
{
    setDigitalValueAndUnitDC(value, unit, dc);
    holdLabel->setVisible(hold);
    // maxValue works as a pair of flags: 1 lights MAX, 2 lights MIN, 3 lights both, and any other
    // value clears both.
    maxLabel->setVisible(maxValue == 1 || maxValue == 3);
    minLabel->setVisible(maxValue == 2 || maxValue == 3);
}

void ZOVAMainGraphView::setAutoSignal(bool on)
{
    autoLabel->setVisible(on);
}

// Replaces the wording in the AUTO label without showing it; setAutoSignal controls its
// visibility.
void ZOVAMainGraphView::setAutoOrPeak(const QString &text)
{
    autoLabel->setText(text);
}

void ZOVAMainGraphView::setPeak(bool on)
{
    peakFlagLabel->setVisible(on);
}

void ZOVAMainGraphView::setBuzzView(bool buzzer, bool diode)
{
    buzzerImageView->setVisible(buzzer);
    doideImageView->setVisible(diode);
}

void ZOVAMainGraphView::showWarnLightning(bool on)
{
    warnLightningView->setVisible(on);
}

// The argument is inverted compared with the other switches: true hides both labels.
void ZOVAMainGraphView::showUnitAndAcDcForPortrail(bool hidden)
{
    unitLabel->setHidden(hidden);
    acdcLabel->setHidden(hidden);
}

void ZOVAMainGraphView::showAcDcForPortrail(bool hidden, const QString &text)
{
    acdcLabel->setHidden(hidden);
    acdcLabel->setText(text);
}

void ZOVAMainGraphView::setTime4Por(const QString &text)
{
    time4PorLabel->setText(text);
}

// Texts are kept, so a flag shown again later still carries its last wording.
void ZOVAMainGraphView::setWidgetAllHidden()
{
    peakFlagLabel->hide();
    holdLabel->hide();
    acdcLabel->hide();
    maxLabel->hide();
    minLabel->hide();
    buzzerImageView->hide();
    doideImageView->hide();
    autoLabel->hide();
    unitLabel->hide();
    warnLightningView->hide();
}

// Called directly, this neither closes an open pop-up nor tells the delegate; graphyBtnAction adds
// both.
void ZOVAMainGraphView::showGraphyView(bool curve)
{
    m_isSwitchGraphics = curve;
    if (curve) {
        // The button pictures the view a tap leads to, not the one now showing.
        graphySwitchButton->setBackgroundImage(LiveSupport::image(QStringLiteral("home_meter_button_digital")));
        digitalView->hide(); // taken out of the panel while the graph shows
        hearBeatPorView->show();
    } else {
        graphySwitchButton->setBackgroundImage(LiveSupport::image(QStringLiteral("home_meter_button_curve")));
        hearBeatPorView->hide();
        digitalView->show();
        // The button (y 56 to 92) lies within the digits container's area (y 22 to 181), so it is
        // put back on top.
        graphySwitchButton->raise();
    }
}

void ZOVAMainGraphView::setChangeFrame(bool keysHidden)
{
    const int height = keysHidden ? 263 : 203;
    bgView->setGeometry(0, 0, 320, height);
    // Starts from the original picture each time, so repeated switching never stretches an already
    // stretched one; at 203 it comes back unchanged.
    bgView->setImage(tallerPanel(LiveSupport::image(QStringLiteral("home_meter_bg")), height));
    // Children are clipped to their parent here, so the panel grows with its background
    // (it is transparent and the keys below it are hidden then).
    resize(width(), height);
}

void ZOVAMainGraphView::addPointToView(const ZOVAHistoryDetailModel &model)
{
    hearBeatPorView->addPoint(model);
}

void ZOVAMainGraphView::clearAll()
{
    hearBeatPorView->clearDataList();
}

// The flag is ignored: true and false both empty the graph and request a repaint.
void ZOVAMainGraphView::setIsNewArray(bool)
{
    hearBeatPorView->clearDataList();
    hearBeatPorView->update();
}

void ZOVAMainGraphView::resetHeartBeatView()
{
    hearBeatPorView->resetXoffset();
}

void ZOVAMainGraphView::refreshTheGraphics()
{
    hearBeatPorView->update();
}

void ZOVAMainGraphView::setCharViewTouchable(bool touchable)
{
    hearBeatPorView->setTouchable(touchable);
}

// Returns the first direct child carrying PopViewTag, or nullptr when no pop-up is open.
ZOVAPopView *ZOVAMainGraphView::popView() const
{
    for (QObject *child : children()) {
        auto *pop = qobject_cast<ZOVAPopView *>(child);
        if (pop && pop->tag() == PopViewTag)
            return pop;
    }
    return nullptr;
}

void ZOVAMainGraphView::graphyBtnAction()
{
    if (ZOVAPopView *pop = popView()) {
        // deleteLater leaves the object a child until the event loop runs, so the tag is cleared
        // first; otherwise popView() would still find the dismissed pop-up, for instance from the
        // delegate call below.
        pop->setTag(0);
        pop->hide();
        pop->deleteLater();
    }
    showGraphyView(!m_isSwitchGraphics);
    // The delegate is told after the switch, so it receives the new state: true when the curve has
    // just appeared.
    if (m_delegate)
        m_delegate->graphySwitchButtonAction(graphySwitchButton, m_isSwitchGraphics);
}

void ZOVAMainGraphView::addPopView(HeartbeatChartView *, ZOVAHistoryDetailModel &, int modelIndex,
                                   QPointF touchGlobal, ZOVAPopView *popView)
{
    // Without a pop-up nothing changes, and m_renameIndex keeps its earlier value.
    if (!popView)
        return;
    const QPointF at = mapFromGlobal(touchGlobal);
    // The panel becomes the owner. Reparenting also hides a widget in Qt, which is why show()
    // follows.
    popView->setParent(this);
    // The bottom edge sits at the touch height and the left edge 30 to its left: a touch at (100,
    // 150) gives a frame at (70, 91), 82 wide and 59 high.
    popView->setFrame(QRect(int(at.x()) - 30, int(at.y()) - 59, 82, 59));
    popView->setTag(PopViewTag);
    popView->setDelegate(this);
    // Kept because the rename callback brings only the button, not the point it belongs to.
    m_renameIndex = modelIndex;
    popView->show();
    popView->raise();
}

void ZOVAMainGraphView::renameButtonActionInDelegate(QAbstractButton *button)
{
    qCDebug(lcLive) << "delegate rename";
    // popView() is looked up at this moment, so the delegate receives nullptr if no tagged pop-up
    // remains.
    if (m_delegate)
        m_delegate->popViewRenameBtnAction(button, this, popView(), m_renameIndex);
}
