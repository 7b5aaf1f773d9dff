/*
 * Places the keys and the meter panel, then passes traffic between them and the delegate. Display
 * calls go straight down to mainGraphicView, which the constructor creates. A key touch runs from
 * the button to its KeyPressMachine, whose request signal becomes viewSendRemoteData; the record
 * key has no machine and reports a plain click. Panel events come back through the
 * ZOVAMainGraphViewDelegate overrides and go on to m_delegate. While no delegate is set, requests
 * and events are dropped.
 */
#include "ZOVAMainView.h"

#include "ImageButton.h"
#include "ImageView.h"
#include "KeyPressMachine.h"
#include "LiveLayout.h"
#include "LiveSupport.h"
#include "ZOVAMainGraphView.h"
#include "ZOVAMainViewDelegate.h"

ZOVAMainView::ZOVAMainView(const QRect &frame, bool is568, TimerService &timers, QWidget *parent)
    : QWidget(parent)
{
    setGeometry(frame);
    // On the taller screen the key row moves down 50 and the bottom row 70.
    const int rowDy = is568 ? 50 : 0;
    // On the taller screen the mode key moves from y 290 to 360, and the peak key in the row above
    // from 235 to 285.
    const int bottomDy = is568 ? 70 : 0;

    // Created first, so it lies beneath the keys and the panel in the stacking order.
    bgView = new ImageView(this);
    if (is568) {
        bgView->setGeometry(0, 0, 320, 475);
        bgView->setImage(LiveSupport::image(QStringLiteral("home_meter_bg1-568h@2x")));
    } else {
        bgView->setGeometry(0, 0, 320, 381);
        bgView->setImage(LiveSupport::image(QStringLiteral("home_meter_bg1")));
    }
    // The background covers the whole view: said to be opaque, a repaint of the live digits
    // above it no longer paints the window, the screen and this view beneath it first.
    bgView->setAttribute(Qt::WA_OpaquePaintEvent, LiveSupport::whollyOpaque(bgView->image()));

    // The tags are a separate numbering from KeyCode: this key has tag 9 but code ModeKey (1). Use
    // the tag to recognise a button and the code to reach its machine.
    modeButton = makeKey({4, 290 + bottomDy, 66, 66}, 9, QStringLiteral("home_meter_button_mode"),
                         QStringLiteral("home_meter_button_mode_down"));
    recordButton = makeKey({85, 289 + bottomDy, 150, 69}, RecordButtonTag, QStringLiteral("home_meter_button_record"),
                           QStringLiteral("home_meter_button_record_down"));
    holdButton = makeKey({251, 290 + bottomDy, 65, 65}, 10, QStringLiteral("home_meter_button_hold"),
                         QStringLiteral("home_meter_button_hold_down"));
    _hzButton = makeKey({3, 235 + rowDy, 74, 49}, 5, QStringLiteral("Home_Meter_Button_Peak"),
                        QStringLiteral("Home_Meter_Button_Peak_Down"));
    _rangeButton = makeKey({83, 235 + rowDy, 74, 49}, 6, QStringLiteral("home_meter_button_range"),
                           QStringLiteral("home_meter_button_range_down"));
    _maxMixButton = makeKey({161, 235 + rowDy, 74, 49}, 7, QStringLiteral("home_meter_button_max"),
                            QStringLiteral("home_meter_button_max_down"));
    _relButton = makeKey({241, 235 + rowDy, 74, 49}, 8, QStringLiteral("home_meter_button_rel"),
                         QStringLiteral("home_meter_button_rel_down"));

    mainGraphicView = new ZOVAMainGraphView(LiveLayout::meterPanelFrame(is568), this);
    // Routes the panel's switch and rename events to the overrides at the end of this class.
    mainGraphicView->setDelegate(this);
    mainGraphicView->raise();

    // Covers each KeyCode from 1 to 6 exactly once. The accessors below use m_keys without a null
    // check, so a code added to the enum needs an entry here and a larger array.
    const std::pair<int, ImageButton *> keys[] = {{ModeKey, modeButton}, {RangeKey, _rangeButton},
                                                  {MaxMinKey, _maxMixButton}, {RelKey, _relButton},
                                                  {HzKey, _hzButton}, {HoldKey, holdButton}};
    for (const auto &[code, button] : keys) {
        auto *machine = new KeyPressMachine(code, timers, this);
        m_keys[code - 1] = machine;
        // The delegate is read when a request arrives, not when connecting, so it can be set or
        // replaced after construction.
        connect(machine, &KeyPressMachine::request, this, [this](int c, bool longPress) {
            if (m_delegate)
                m_delegate->viewSendRemoteData(c, longPress);
        });
        bindKey(button, machine);
    }
    // Reported only on a completed click, with no long-press handling.
    connect(recordButton, &QAbstractButton::clicked, this, [this] { buttonClick(recordButton); });
}

ZOVAMainView::~ZOVAMainView() = default;

// The view owns the button. The tag is stored as a dynamic property, so whoever receives the
// button as a sender can read it back with property("tag").
ImageButton *ZOVAMainView::makeKey(const QRect &frame, int tag, const QString &image, const QString &hlImage)
{
    auto *b = new ImageButton(this);
    b->setGeometry(frame);
    b->setProperty("tag", tag);
    b->setBackgroundImage(LiveSupport::image(image), ImageButton::Normal);
    b->setBackgroundImage(LiveSupport::image(hlImage), ImageButton::Highlighted);
    return b;
}

void ZOVAMainView::bindKey(ImageButton *button, KeyPressMachine *machine)
{
    connect(button, &QAbstractButton::pressed, machine, &KeyPressMachine::touchDown);
    // Qt emits clicked when the press is released over the button, so it serves as touch-up
    // inside; a release elsewhere needs ImageButton's own signal. Calling click() on an enabled
    // button emits pressed and then clicked, so it drives the machine through both steps.
    connect(button, &QAbstractButton::clicked, machine, &KeyPressMachine::touchUpInside);
    connect(button, &ImageButton::touchUpOutside, machine, &KeyPressMachine::touchUpOutside);
}

// Codes start at 1 while the array starts at 0, so HoldKey (6) is m_keys[5]. Codes such as 0 or 7
// give nullptr.
KeyPressMachine *ZOVAMainView::keyMachine(int code) const
{
    return code >= 1 && code <= 6 ? m_keys[code - 1] : nullptr;
}

bool ZOVAMainView::isModeLongPress() const { return m_keys[ModeKey - 1]->isLongPress(); }
bool ZOVAMainView::isRangeLongPress() const { return m_keys[RangeKey - 1]->isLongPress(); }
// MAX and MIN share one key, so this reads the MaxMinKey machine.
bool ZOVAMainView::isMinLongPress() const { return m_keys[MaxMinKey - 1]->isLongPress(); }
bool ZOVAMainView::isRelLongPress() const { return m_keys[RelKey - 1]->isLongPress(); }
bool ZOVAMainView::isHzLongPress() const { return m_keys[HzKey - 1]->isLongPress(); }
bool ZOVAMainView::isHoldLongPress() const { return m_keys[HoldKey - 1]->isLongPress(); }

// The action methods feed the machines directly, by the same slots the buttons use, but leave the
// button's pressed look alone. Call the down action before its up action, as a real touch would.
void ZOVAMainView::modeButtonDownAction() { m_keys[ModeKey - 1]->touchDown(); }
void ZOVAMainView::modeButtonUpAction() { m_keys[ModeKey - 1]->touchUpInside(); }
void ZOVAMainView::rangeDownAction() { m_keys[RangeKey - 1]->touchDown(); }
void ZOVAMainView::rangeUpAction() { m_keys[RangeKey - 1]->touchUpInside(); }
void ZOVAMainView::maxDownAction() { m_keys[MaxMinKey - 1]->touchDown(); }
void ZOVAMainView::maxUpAction() { m_keys[MaxMinKey - 1]->touchUpInside(); }
void ZOVAMainView::relDownAction() { m_keys[RelKey - 1]->touchDown(); }
void ZOVAMainView::relUpAction() { m_keys[RelKey - 1]->touchUpInside(); }
void ZOVAMainView::hzButtonDownAction() { m_keys[HzKey - 1]->touchDown(); }
void ZOVAMainView::hzButtonUpAction() { m_keys[HzKey - 1]->touchUpInside(); }
void ZOVAMainView::holdButtonDownAction() { m_keys[HoldKey - 1]->touchDown(); }
void ZOVAMainView::holdButtonUpAction() { m_keys[HoldKey - 1]->touchUpInside(); }

// The recording flag is accepted but not used; the other values reach the panel unchanged.
void ZOVAMainView::setDigitalValueAndUnitDCMaxValueIsRecorDingIsHold(const QString &value, const QString &unit,
                                                                     const QString &dc, int maxValue, bool,
                                                                     bool hold)
{
    mainGraphicView->setDigitalValueAndUnitDCMaxValueAndHold(value, unit, dc, maxValue, hold);
}

void ZOVAMainView::setDigitalValue(const QString &value) { mainGraphicView->setDigitalValue(value); }
void ZOVAMainView::setAutoSignal(bool on) { mainGraphicView->setAutoSignal(on); }
void ZOVAMainView::setAutoOrPeak(const QString &text) { mainGraphicView->setAutoOrPeak(text); }
void ZOVAMainView::setPeak(bool on) { mainGraphicView->setPeak(on); }
void ZOVAMainView::setBuzzView(bool buzzer, bool diode) { mainGraphicView->setBuzzView(buzzer, diode); }
void ZOVAMainView::showWarnLightning(bool on) { mainGraphicView->showWarnLightning(on); }
// True means hide, here and in showAcDcForPortrail.
void ZOVAMainView::showUnitAndAcDcForPortrail(bool hidden) { mainGraphicView->showUnitAndAcDcForPortrail(hidden); }
void ZOVAMainView::showAcDcForPortrail(bool hidden, const QString &text)
{
    mainGraphicView->showAcDcForPortrail(hidden, text);
}
// Switching this way does not come back through graphySwitchButtonAction; only the panel's own
// button does that.
void ZOVAMainView::showGraphyView(bool curve) { mainGraphicView->showGraphyView(curve); }
void ZOVAMainView::addPointToHearView(const ZOVAHistoryDetailModel &point) { mainGraphicView->addPointToView(point); }
void ZOVAMainView::setTime4PorView(const QString &text) { mainGraphicView->setTime4Por(text); }
// The panel ignores the value, so passing false empties the graph as well.
void ZOVAMainView::setIsNewArray(bool isNew) { mainGraphicView->setIsNewArray(isNew); }
void ZOVAMainView::resetHeartBeatView() { mainGraphicView->resetHeartBeatView(); }
void ZOVAMainView::refreshGraphicsView() { mainGraphicView->refreshTheGraphics(); }
void ZOVAMainView::clearAll() { mainGraphicView->clearAll(); }
void ZOVAMainView::setWidgetAllHidden() { mainGraphicView->setWidgetAllHidden(); }
void ZOVAMainView::setChatViewTouchable(bool touchable) { mainGraphicView->setCharViewTouchable(touchable); }

// The record key is left out on purpose of the list and stays visible. The panel follows the same
// flag, growing from 203 to 263 points when the keys go and shrinking when they return.
void ZOVAMainView::setHiddenForButton(bool hidden)
{
    for (ImageButton *b : {modeButton, _rangeButton, _maxMixButton, _relButton, _hzButton, holdButton})
        b->setHidden(hidden);
    mainGraphicView->setChangeFrame(hidden);
}

// A disabled button emits no clicked signal, so touches stop reaching the delegate, though a
// direct buttonClick call still does.
void ZOVAMainView::setRecordButtonEnable(bool enabled)
{
    recordButton->setEnabled(enabled);
}

// Both pictures are replaced together, so the pressed look always belongs to the same state as the
// normal one.
void ZOVAMainView::setRecordButtonImage(const QString &image, const QString &hlImage)
{
    recordButton->setBackgroundImage(LiveSupport::image(image), ImageButton::Normal);
    recordButton->setBackgroundImage(LiveSupport::image(hlImage), ImageButton::Highlighted);
}

void ZOVAMainView::buttonClick(QAbstractButton *sender)
{
    if (m_delegate)
        m_delegate->viewButtonClick(sender);
}

void ZOVAMainView::graphySwitchButtonAction(QAbstractButton *button, bool mode)
{
    if (m_delegate)
        m_delegate->graphySwitchButtonAction(button, mode);
}

// Passes this view in place of the panel, so the delegate sees the main view as the source.
// popView can be nullptr, because the panel looks it up at the time of the tap.
void ZOVAMainView::popViewRenameBtnAction(QAbstractButton *button, QWidget *, ZOVAPopView *popView, int modelIndex)
{
    if (m_delegate)
        m_delegate->popViewRenameBtnAction(button, this, popView, modelIndex);
}
