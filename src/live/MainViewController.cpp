/*
 * Runs the live meter screen. Loading finishes the widgets and then subscribes to notifications; a
 * reading arriving that way is judged by m_reading, and the outcome is applied to the portrait
 * panel or the landscape view. Link changes go through m_link, which decides whether its notice
 * shows. Unit, hold state, link state and alarm list are also held here as copies, which have to
 * be refreshed after the models change. Timers come from one TimerService and their callbacks
 * capture the screen, so they are cancelled before it goes.
 */
#include "MainViewController.h"

#include "AlarmNoticeStacking.h"
#include "DeviceType.h"
#include "FitLabel.h"
#include "FrameAnimator.h"
#include "HeartbeatChartView.h"
#include "ImageButton.h"
#include "ImageView.h"
#include "KeyPressMachine.h"
#include "LiveLayout.h"
#include "LiveSupport.h"
#include "Logging.h"
#include "MainScreen.h"
#include "NotificationNames.h"
#include "RecordingSession.h"
#include "SoundAlarmOutput.h"
#include "SwipeGestureRecognizer.h"
#include "ZOVAMainGraphView.h"
#include "ZOVAMainView.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>

namespace {
// A function-local static, made on first use and shared by every instance of the screen. It is
// empty until setDebugScreenFactory fills it.
std::function<HostedScreen *()> &debugScreenFactory()
{
    static std::function<HostedScreen *()> factory;
    return factory;
}

const QString kMeterBack = QStringLiteral("METER_BACK");
// The orientation setting's key and the two values it is compared with. While the setting is
// absent or holds something else, isPortraitMode() is false and addPopView() still refuses its pop
// view, so neither test is simply the opposite of the other.
const QString kOrientationKey = QStringLiteral("Interface_Orientation_Mode");
const QString kPortrail = QStringLiteral("Interface_Portrail");
const QString kLandscape = QStringLiteral("Interface_Landscape");

QString formatNow(const QDateTime &t, const char *format)
{
    return t.toString(QLatin1String(format)); // numeric patterns only: locale-neutral
}
} // namespace

// m_link is built from m_timers, so the class has to declare m_timers first: members initialise in
// declaration order, not in the order written here.
MainViewController::MainViewController(const QString &nibName, QWidget *parent)
    : ZOVARootController(nibName, parent), m_timers(TimerService::qtTimers()), m_is568(MainScreen::is568()),
      m_link(m_timers)
{
    m_link.setChangedHandler([this] { applyLinkNotice(); });
}

MainViewController::MainViewController(TimerService &timers, QWidget *parent)
    : ZOVARootController(QStringLiteral("MainViewController"), parent), m_timers(timers),
      m_is568(MainScreen::is568()), m_link(m_timers)
{
    m_link.setChangedHandler([this] { applyLinkNotice(); });
}

// The observers' handlers and the timers' callbacks capture `this`, so they are dropped before the
// members they use are destroyed. A handle of 0 means that no timer is pending.
MainViewController::~MainViewController()
{
    m_observers.clear();
    if (autoRecordTimer)
        m_timers.cancel(autoRecordTimer);
    if (m_clockTimer)
        m_timers.cancel(m_clockTimer);
    if (m_recordBarWait)
        m_timers.cancel(m_recordBarWait);
}

void MainViewController::setAnimationsEnabled(bool enabled) { FrameAnimator::setEnabled(enabled); }
bool MainViewController::animationsEnabled() { return FrameAnimator::enabled(); }
void MainViewController::animateFrames(const QList<QPair<QWidget *, QRect>> &moves, const std::function<void()> &done)
{
    FrameAnimator::moveTo(moves, done);
}
void MainViewController::setAlpha(QWidget *widget, qreal value) { FrameAnimator::setAlpha(widget, value); }
qreal MainViewController::alpha(QWidget *widget) { return FrameAnimator::alpha(widget); }

// Goes by the stored setting, not by the window's shape or by which view is visible.
bool MainViewController::isPortraitMode() const
{
    return LiveSupport::loadSetData(kOrientationKey).value_or(QString()) == kPortrail;
}

// ----------------------------------------------------------------------------- lifecycle

void MainViewController::viewDidLoad()
{
    // The views the app has not made in turns before (buildNextBatch), with the meter panel (4)
    // and the landscape graph (14).
    while (buildNextBatch()) {
    }

    // 1-2
    ZOVARootController::viewDidLoad();
    setTrackedViewName(QStringLiteral("MainController"));
    // 3
    LiveSupport::keepSetting(QStringLiteral("0"), QStringLiteral("bluetoothStatus"));
    // 5
    _tabView->setGeometry(LiveLayout::tabViewFrame(m_is568));
    // 6
    auto &nc = NotificationCenter::defaultCenter();
    // Each handle is kept in m_observers, which the destructor clears. Subscribing comes after the
    // views are built, because the handlers touch widgets without checking that they exist.
    auto observe = [&](const QString &name, std::function<void(const std::any &)> handler) {
        m_observers.emplace_back(nc.addObserver(name, std::move(handler)));
    };
    observe(Notifications::MainReceiveName, [this](const std::any &o) { receiveDataFromAppDelegate(o); });
    observe(Notifications::EngineerRecord, [this](const std::any &o) { engineerDataRecord(o); });
    observe(Notifications::StartAutoRecord, [this](const std::any &) { startAutoRecord(); });
    observe(Notifications::Cancel, [this](const std::any &) { cancelNotification(); });
    observe(Notifications::UpdateAlarms, [this](const std::any &o) {
        // The Tools tab posts the list it holds; anyone else makes the screen ask the store.
        if (const auto *presets = std::any_cast<std::vector<ZOVAToolModel>>(&o)) {
            // The checker's list and the screen's copy are replaced together; readings are checked
            // against the former, so setting just the copy would leave the old presets in force.
            m_reading.alarms().setAlarmModelArray(*presets);
            alarmModelArray = *presets;
        } else {
            updateAlarmModelArray();
        }
    });
    observe(Notifications::BluetoothConnected, [this](const std::any &) { setBluetoothButtonHL(); });
    observe(Notifications::BluetoothDisconnected, [this](const std::any &) { setBluetoothButtonUnHL(); });
    observe(QStringLiteral("UIKeyboardWillShowNotification"), [this](const std::any &o) {
        // A payload that is not an int counts as height 0 instead of raising an error.
        const int *height = std::any_cast<int>(&o);
        keyboardWillShow(height ? *height : 0);
    });
    observe(Notifications::SaveData, [this](const std::any &) { saveDataEmergency(); });
    // 7
    ImageButton *landscapeKeys[] = {_mode4HBtn, _range4HBtn, _minMax4HBtn, _hold4HBtn};
    // Keys, codes and machines share one index: 0 mode, 1 range, 2 max/min, 3 hold. The touch and
    // long-press methods at the end of the file use the same indices, so a reordering has to cover
    // them too.
    const int landscapeCodes[] = {1, 2, 3, 6};
    for (int i = 0; i < 4; ++i) {
        auto *machine = new KeyPressMachine(landscapeCodes[i], m_timers, this);
        m_landscapeKeys[i] = machine;
        connect(machine, &KeyPressMachine::request, this,
                [this](int code, bool longPress) { sendRemoteData(code, longPress); });
        connect(landscapeKeys[i], &QAbstractButton::pressed, machine, &KeyPressMachine::touchDown);
        // Qt emits clicked only for a release inside the button. A finger or pointer that slides
        // off needs the separate outside signal, or the machine would not learn that the press has
        // ended.
        connect(landscapeKeys[i], &QAbstractButton::clicked, machine, &KeyPressMachine::touchUpInside);
        connect(landscapeKeys[i], &ImageButton::touchUpOutside, machine, &KeyPressMachine::touchUpOutside);
    }
    connect(_record4HBtn, &QAbstractButton::clicked, this, [this] { recordUpAction(); });
    connect(_graphModiButton, &QAbstractButton::clicked, this, [this] { modifyNameBtnAction(); });
    // 8
    mainView->show();
    // 9
    initSettingData();
    // 10
    _addRecordNameTextField->setProperty("tag", 23);
    // 11: positions come from the location service when a recording asks for one.
    // 12
    connect(_graphySwitch4HBtn, &QAbstractButton::clicked, this, [this] { graphySwitch4HBtnAction(); });
    _graphySwitch4HBtn->setEnabled(true);
    // 13
    unRecordHistoryModel = ZOVAHistoryModel{};
    unRecordDetailArray.clear();
    // 15
    _topNavigationBgBtn->setTitle(LiveSupport::text(kMeterBack));
    _naviTop4HorView->hide();
    _naviTopTitleLabel->setText(LiveSupport::text(kMeterBack));
    _shareButton->setTitle(LiveSupport::text(QStringLiteral("Share_Title")));
    _cancelButton->setTitle(LiveSupport::text(QStringLiteral("Cancel_Title")));
    // The highlighted picture of these two buttons stands for a link that is up, not for a press.
    // The first button's state is also read back as linkButtonLit for each reading, so changing it
    // affects the rules as well as the look.
    for (ImageButton *b : {_bluetoothButton, _outsideBlueBtn}) {
        b->setImage(LiveSupport::localizedImage(QStringLiteral("Home_Meter_Menu_Icon_Blue")));
        b->setImage(LiveSupport::localizedImage(QStringLiteral("Home_Meter_Menu_Icon_Blue_Down")),
                    ImageButton::Highlighted);
    }
    _alarmButton->setBackgroundImage(LiveSupport::localizedImage(QStringLiteral("Home_Meter_Menu_Icon_Alarm")));
    // This button shows a lasting on/off state, so its second picture belongs to Selected;
    // viewWillAppear() sets that state from ZOVA_SINGLE_ALARM.
    _alarmButton->setBackgroundImage(LiveSupport::localizedImage(QStringLiteral("Home_Meter_Menu_Icon_Alarm_Down")),
                                     ImageButton::Selected);
    _voiceButton->setImage(LiveSupport::localizedImage(QStringLiteral("Home_Meter_Menu_Icon_Voice")));
    _voiceButton->setImage(LiveSupport::localizedImage(QStringLiteral("Home_Meter_Menu_Icon_Voice_Down")),
                           ImageButton::Highlighted);
    _settingButton->setImage(LiveSupport::localizedImage(QStringLiteral("Home_Meter_Menu_Icon_Setting")));
    _settingButton->setImage(LiveSupport::localizedImage(QStringLiteral("Home_Meter_Menu_Icon_Setting_Down")),
                             ImageButton::Highlighted);
    _bluetoothStatusBtn->setBackgroundImage(LiveSupport::localizedImage(QStringLiteral("Home_Ment_Bluttooth")));
    _bellStatusBtn->setBackgroundImage(LiveSupport::localizedImage(QStringLiteral("Home_Ment_Bell")));
    const std::pair<ImageButton *, QString> tabs[] = {{_tabHistoryBtn, QStringLiteral("Home_Ment_History_Bg")},
                                                      {_tabEngineerBtn, QStringLiteral("Home_Ment_Engineer_Bg")},
                                                      {_tabToolBtn, QStringLiteral("Home_Ment_Tool_Bg")},
                                                      {_tabMoreBtn, QStringLiteral("Home_Ment_More_Bg")}};
    for (const auto &[button, key] : tabs) {
        button->setImage(LiveSupport::localizedImage(key));
        // The pressed picture has a text key of its own, for example Home_Ment_Tool_Bg_Down, so a
        // language can name a different picture for it.
        button->setImage(LiveSupport::localizedImage(key + QStringLiteral("_Down")), ImageButton::Highlighted);
    }
    const QString prompts[] = {QStringLiteral("METER_TAB_RANGE"), QStringLiteral("METER_TAB_TIP"),
                               QStringLiteral("METER_TAB_ATTENTION"), QStringLiteral("METER_TAB_INFO")};
    QLabel *portraitPrompt[] = {_unitChangeViewRangeLabel, _unitChangeViewTipsLabel, _unitChangeViewAttentionLabel,
                                _unitChangeViewInfoLabel};
    QLabel *landscapePrompt[] = {_unitChangeLandscapeViewRangeLabel, _unitChangeLandscapeViewTipsLabel,
                                 _unitChangeLandscapeViewAttentionLabel, _unitChangeLandscapeViewInfoLabel};
    for (int i = 0; i < 4; ++i) {
        portraitPrompt[i]->setText(LiveSupport::text(prompts[i]));
        landscapePrompt[i]->setText(LiveSupport::text(prompts[i]));
    }
    _saveMessageBoxTextLabel->setText(LiveSupport::text(QStringLiteral("Main_Save_Success")));
    // 16
    viewPosition();
    // 17
    LiveSupport::keepSetting(LiveSupport::text(QStringLiteral("Main_Warning_Info")), QStringLiteral("Last_Unit"));
    // 18
    connect(_naviTopButton4Hor, &QAbstractButton::clicked, this, [this] { naviTop4HorButtonAction(); });
    connect(_naviTopCancelButton, &QAbstractButton::clicked, this, [this] { cancelButtonAction(); });
    connect(_naviTop4SaveButton, &QAbstractButton::clicked, this, [this] { shareButtonAction(); });
    // 19: the mains notice greets every run until its button takes it away
    _warnViewInfoTextLabel->setText(LiveSupport::text(QStringLiteral("Main_Warning_Info")));
    _warningView->setVisible(m_reading.mains().noticeVisible());
    applyLinkedKeys();
    followShareRule();
    // 20
    _saveSuccessView->setGeometry(LiveLayout::saveSuccessFrame(m_is568));
    _saveSuccessView->raise();
    // The view is left in place at the top of the stack but fully transparent, so showing it later
    // is a matter of alpha alone.
    setAlpha(_saveSuccessView, 0.0);
    // 21
    _addRecordNameTextField->setPlaceholderText(LiveSupport::text(QStringLiteral("Main_record_name")));
    // 22
    addGestureToMainView();
    // 23
    checkBluetoothDevAndChangeView();
    // 24
    shouldAutorotateToInterfaceOrientation(1);
    // 25
    _bluetoothStatusBtn->setGeometry(LiveLayout::bluetoothStatusFrame(m_is568, false));
    _bellStatusBtn->setGeometry(LiveLayout::bellStatusFrame(m_is568, false));
    // 26
    _testBtn->hide();
    _protocolBtn->hide();
    _testBtn->raise();
}

void MainViewController::viewWillAppear(bool animated)
{
    // 1
    ZOVARootController::viewWillAppear(animated);
    // 2
    updateAlarmModelArray();
    // 3
    _alarmButton->setSelected(LiveSupport::settingIsTrue(QStringLiteral("ZOVA_SINGLE_ALARM")));
    // 4
    if (m_clockTimer)
        m_timers.cancel(m_clockTimer);
    // Runs until viewWillDisappear(). The cancel above keeps two clocks from running when the
    // screen appears twice without disappearing in between.
    m_clockTimer = m_timers.repeating(1000, [this] { updateTimeLabel(); });
    // 5
    _bellStatusBtn->setEnabled(LiveSupport::settingIsTrue(QStringLiteral("ZOVA_ALARM_ON")));
    // 6
    if (isMenuBarShow)
        closeTopMenu();
    // 7
    if (!_unitChangeAlertView->isHidden())
        _unitChangeAlertView->hide();
    // 8
    if (!isRecording) {
        // A running recording keeps its time base across appearances, since moving the base would
        // shift its later points against the earlier ones. Otherwise the trend restarts now, and
        // the unrecorded model's date has to follow the new base.
        m_reading.trend().resetTimeBase(now());
        unRecordHistoryModel.recordDate = m_reading.trend().timeBase();
        mainView->showGraphyView(graphyViewMode);
        if (bluetoothConnect)
            mainView->showUnitAndAcDcForPortrail(graphyViewMode);
    }
    // 9
    if (isEngineerRecord && engineerNeedRecord)
        armEngineerRecord();
    // 10
    const int orientation = m_orientationSource ? m_orientationSource() : 1;
    // Without an orientation source the value is 1, the same one viewDidLoad() uses.
    willAnimateRotationToInterfaceOrientation(orientation, 1.0);
    if (!m_is568) {
        qCDebug(lcLive, "[[UIDevice currentDevice]orientation]:%d", orientation);
        shouldAutorotateToInterfaceOrientation(orientation);
    }
}

void MainViewController::viewWillDisappear(bool animated)
{
    ZOVARootController::viewWillDisappear(animated);
    if (m_clockTimer) {
        m_timers.cancel(m_clockTimer);
        // Cleared so that neither the next appearance nor the destructor cancels a handle that is
        // no longer in use.
        m_clockTimer = 0;
    }
    // isVisibleTo() asks whether the graph would show if the landscape view did. Plain isVisible()
    // would be false whenever that view itself is hidden, whatever the graph's own state.
    if (heartBeatHorView->isVisibleTo(_orientationView)) {
        heartBeatHorView->hide();
        _acdc4HorLabel->hide();
        _unit4HorLabel->hide();
    } else {
        _acdc4HorLabel->show();
        _unit4HorLabel->show();
    }
}

// ----------------------------------------------------------------------------- handlers

void MainViewController::lightAlarmNotice(bool lit)
{
    if (!lit) {
        _alarmNoticeView->hide();
        return;
    }
    // Over whichever panel shows the reading: the landscape digits or the portrait meter.
    const bool landscape = _orientationView && !_orientationView->isHidden();
    // The choice follows the landscape view's own hidden flag, not the orientation setting. Panel
    // and host have to be chosen together, because the notice is placed over the one within the
    // other.
    QWidget *panel = landscape ? static_cast<QWidget *>(_orientationValueLabel) : mainView->mainGraphicView;
    QWidget *host = landscape ? _orientationView : static_cast<QWidget *>(this);
    AlarmNoticeStacking::lift(_alarmNoticeView, panel, host,
                              {_unitChangeAlertView, _unitChangeLandscapeAlertView, _warningView, _bluetoothAlartView,
                               _addRecordView, _saveSuccessView, _dataLoadingView});
}

// The output is held by plain pointer and stays the caller's. With none set, the next reading
// creates a SoundAlarmOutput in its place.
void MainViewController::setAlarmOutput(AlarmOutput *output)
{
    m_reading.alarms().setOutput(output);
}

void MainViewController::setAccessoryNamesSource(LinkStateModel::NamesSource source)
{
    m_link.setNamesSource(std::move(source));
}

// Takes one reading through the screen: unpack the payload, gather the context, let the rules
// decide, then apply the outcome. A dropped reading still updates dataInfoDictionary and flushes
// the record bar, but leaves digits, graphs, link state and alarm notice as they were.
void MainViewController::receiveDataFromAppDelegate(const std::any &object)
{
    ReadingRecord record;
    // The pointer form of any_cast gives null on a type mismatch instead of throwing, so the two
    // accepted payloads can be tried in turn.
    if (const auto *r = std::any_cast<ReadingRecord>(&object)) {
        record = *r;
    } else if (const auto *map = std::any_cast<QVariantMap>(&object)) {
        record = ReadingRecord::fromVariantMap(*map);
    } else {
        qCWarning(lcLive) << "reading notification without a reading record; ignored";
        return;
    }
    // Made on the first reading that finds no output, so one set earlier through setAlarmOutput()
    // is kept. m_soundAlarm owns the object, as the checker gets only its raw pointer.
    if (!m_reading.alarms().output()) {
        m_soundAlarm = std::make_unique<SoundAlarmOutput>();
        m_reading.alarms().setOutput(m_soundAlarm.get());
    }
    LiveReadingModel::Context context;
    // The context has to be read before the outcome is applied: the link step below lights this
    // very button, and the rules need to know how it stood when the reading came.
    context.linkButtonLit = _bluetoothButton->isHighlighted();
    context.isRecording = isRecording;
    context.sampleCount = int(detailDataArray.size());
    context.graphyViewMode = graphyViewMode;
    // isHidden() looks at the graph's own flag, so it does not depend on whether its parent is on
    // screen.
    context.landscapeGraphVisible = !heartBeatHorView->isHidden();
    context.now = now();
    // 1-3, 5-7 and the trend point are worked out by the rules; the views follow in order.
    const LiveReadingModel::Outcome out = m_reading.onReading(record, context);
    dataInfoDictionary = m_reading.dataInfoDictionary;
    // A sample's record bar is set in this turn too: one repaint for the bar and the digits.
    flushRecordBar();
    if (out.dropped)
        return;
    // Seen as well as heard: the sound may be missing, and there is no vibration here.
    m_alarmNotice->reading(out.alarmPlays > 0);
    // 4
    if (out.markLinkUp) {
        _bluetoothButton->setHighlighted(true);
        _outsideBlueBtn->setHighlighted(true);
        // The status marker is lit while the link is up, also when the link's own report
        // came before this screen listened (a meter already there at start).
        _bluetoothStatusBtn->setEnabled(true);
        m_link.markUpByReading();
        bluetoothConnect = true;
        applyLinkedKeys();
    }
    // 5
    isHold = m_reading.isHold;
    if (out.landscapeHoldLabel)
        _hold4HorLabel->setVisible(out.hold);
    // 7
    if (out.mainsIcon) {
        mainView->showWarnLightning(*out.mainsIcon);
        _warnLightning4hView->setVisible(*out.mainsIcon);
    }
    // 8
    lastUnit = m_reading.lastUnit;
    if (out.unitChanged) {
        if (out.stopRecording) {
            // Ends and saves the recording while it still holds only samples from before the
            // change; the clearing below comes after.
            cancelNotification();
            shareButtonAction();
        }
        // Both graphs are emptied before the display step further down. The other way round, this
        // reading's own trend point would be plotted and wiped at once; as it is, it becomes the
        // first point in the new unit.
        mainView->clearAll();
        heartBeatHorView->clearDataList();
        if (out.prompt)
            showUnitChangePrompt(*out.prompt);
    }
    // 9-11
    if (out.portrait)
        showReadingPortrait(out);
    else
        showReadingLandscape(out);
    // The trend may have started a new time base while taking this reading, so both copies are
    // refreshed each time.
    lastXSec = m_reading.trend().lastXSec();
    unRecordHistoryModel.recordDate = m_reading.trend().timeBase();
}

// Applies an outcome to the portrait panel. The steps build on one another: the coupling goes in
// with the digits, and an override may replace it at the end.
void MainViewController::showReadingPortrait(const LiveReadingModel::Outcome &out)
{
    mainView->setAutoOrPeak(out.range.text);
    mainView->setAutoSignal(out.range.visible);
    mainView->setPeak(out.peak);
    if (!graphyViewMode)
        mainView->showUnitAndAcDcForPortrail(false);
    mainView->setDigitalValueAndUnitDCMaxValueIsRecorDingIsHold(out.valueText, out.unit, out.panelCoupling,
                                                                 out.maxMinCode, isRecording, isHold);
    mainView->setBuzzView(out.buzzer, out.diode);
    if (out.plotPoint)
        plotTrendPoint(*out.plotPoint);
    // Has to stay after the digits, which set the coupling from panelCoupling; placed earlier, the
    // override would be overwritten.
    if (out.acdcOverride)
        mainView->showAcDcForPortrail(false, *out.acdcOverride);
}

// Applies an outcome to the landscape labels. No separate override step is needed, since
// landscapeCoupling already takes "DataACDC" into account.
void MainViewController::showReadingLandscape(const LiveReadingModel::Outcome &out)
{
    _auto4HorLabel->setText(out.range.text);
    _auto4HorLabel->setVisible(out.range.visible);
    _peakFlag4HorLabel->setVisible(out.peak);
    if (out.plotPoint)
        plotTrendPoint(*out.plotPoint);
    _orientationValueLabel->setText(out.valueText);
    _buzzImageView->setVisible(out.buzzer);
    _doideImageView->setVisible(out.diode);
    _unit4HorLabel->setText(out.unit);
    _acdc4HorLabel->setText(out.landscapeCoupling);
    // Code 1 lights MAX, 2 lights MIN and 3 lights both; any other code turns both off.
    _max4HorLabel->setVisible(out.maxMinCode == 1 || out.maxMinCode == 3);
    _min4HorLabel->setVisible(out.maxMinCode == 2 || out.maxMinCode == 3);
}

// Both graphs get the point whichever of them is on view, so turning the window shows the same
// curve.
void MainViewController::plotTrendPoint(const ZOVAHistoryDetailModel &point)
{
    mainView->addPointToHearView(point);
    mainView->refreshGraphicsView();
    heartBeatHorView->addPoint(point);
    heartBeatHorView->update();
}

void MainViewController::showUnitChangePrompt(const UnitChangePrompt &prompt)
{
    // The screen is 320 points wide and 568 or 480 high; in landscape the two sides change places.
    const int h = m_is568 ? 568 : 480;
    if (isPortraitMode()) {
        _unitChangeAlertView->setGeometry(0, 0, 320, h);
        _unitChangeAlertView->show();
        _unitChangeAlertView->raise();
    } else {
        _unitChangeLandscapeAlertView->setGeometry(0, 0, h, 320);
        _unitChangeLandscapeAlertView->show();
        _unitChangeLandscapeAlertView->raise();
    }
    // A label carries either a key to look up or a text to show as it stands, and its flag tells
    // which.
    auto text = [](const UnitChangePrompt::Label &label) {
        return label.localised ? LiveSupport::text(label.text) : label.text;
    };
    // With a known unit the texts go to both orientations, so either alert is filled in. With an
    // unknown one both alerts are hidden, including the one just shown, and the AC, DC and picture
    // fields keep their former contents.
    if (prompt.known) {
        _unitChangeViewACLabel->setText(text(prompt.acPortrait));
        _unitChangeViewDCLabel->setText(text(prompt.dcPortrait));
        _unitChangeLandscapeViewACLabel->setText(text(prompt.acLandscape));
        _unitChangeLandscapeViewDCLabel->setText(text(prompt.dcLandscape));
    } else {
        _unitChangeAlertView->hide();
        _unitChangeLandscapeAlertView->hide();
    }
    _unitChangeViewLabel->setText(prompt.family);
    _unitChangeLandscapeViewLabel->setText(prompt.family);
    if (prompt.known) {
        const QPixmap image = LiveSupport::image(prompt.image);
        _unitChangeViewImage->setImage(image);
        _unitChangeLandscapeViewImage->setImage(image);
    }
}

void MainViewController::updateAlarmModelArray()
{
    // The screen's copy is taken inside the callback handed to the checker, not straight after the
    // call, so it follows the checker's own update.
    m_reading.alarms().updateAlarmModelArray([this] { alarmModelArray = m_reading.alarms().alarmModelArray(); });
}

// Sets geometry only; applyLinkNotice() decides visibility. It is called again for each link
// change because the orientation setting may differ from the last time. In portrait the 37-point
// circle at x 142 has its centre at 160.5, the middle of the 320-point width.
void MainViewController::layoutLinkNotice()
{
    const int h = m_is568 ? 568 : 480;
    if (isPortraitMode()) {
        _bluetoothAlartView->setGeometry(0, 0, 320, h);
        _blueWhiteCircleView->setGeometry(142, 221, 37, 37);
        _bluetoothAlarmLabel->setGeometry(0, 181, 320, 21);
    } else {
        _bluetoothAlartView->setGeometry(0, 0, h, 320);
        _bluetoothAlarmLabel->setGeometry(0, 116, h, 21);
        _blueWhiteCircleView->setGeometry(222, 151, 37, 37);
    }
}

void MainViewController::applyLinkNotice()
{
    // The link model gets its handler in the constructor, before the views are built, so the
    // notice view may not exist yet.
    if (!_bluetoothAlartView)
        return;
    if (m_link.noticeVisible()) {
        _bluetoothAlartView->show();
        _bluetoothAlartView->raise();
    } else {
        _bluetoothAlartView->hide();
    }
}

void MainViewController::applyKeysShown(bool shown)
{
    // The panel takes a hidden flag while this method takes a shown one, hence the negation.
    mainView->setHiddenForButton(!shown);
    for (ImageButton *key : {_mode4HBtn, _minMax4HBtn, _hold4HBtn, _range4HBtn})
        key->setVisible(shown);
}

// Link-up path: light the buttons, prepare the notice, move the link model to its new state, then
// copy that state and adjust the keys. The digits end up blank until a reading arrives.
void MainViewController::setBluetoothButtonHL()
{
    // 1-3
    mainView->resetHeartBeatView();
    mainView->showUnitAndAcDcForPortrail(true);
    _acdc4HorLabel->show();
    _unit4HorLabel->show();
    _bluetoothButton->setHighlighted(true);
    _bluetoothStatusBtn->setEnabled(true);
    _outsideBlueBtn->setHighlighted(true);
    _auto4HorLabel->show();
    // 4-7: state, notice text, model detection
    layoutLinkNotice();
    _bluetoothAlarmLabel->setText(LiveSupport::text(QStringLiteral("BLUETOOTH_SUCCESS")));
    // Frame and text are ready before the model changes state, because its change handler may
    // bring the notice up straight away.
    m_link.setBluetoothButtonHL();
    bluetoothConnect = m_link.bluetoothConnect();
    applyLinkedKeys();
    applyKeysShown(m_link.keysShown());
    // 8-9: the model removes the notice after 2 s
    applyLinkNotice();
    mainView->setDigitalValue(QString());
    _orientationValueLabel->setText(QString());
}

// Link-down path: silence the alarm notice, empty graphs and panel, unlight the buttons, then let
// the link model run the rest in its order. The unlit button also makes the next reading arrive
// with linkButtonLit false.
void MainViewController::setBluetoothButtonUnHL()
{
    m_alarmNotice->stop();
    // 1
    heartBeatHorView->clearDataList();
    mainView->clearAll();
    mainView->setWidgetAllHidden();
    // The panel has just hidden its widgets, so the mains rule is told that its icon is gone too.
    m_reading.mains().hidePanelIcon();
    mainView->setDigitalValue(QString());
    // 2
    _bluetoothButton->setHighlighted(false);
    _bluetoothStatusBtn->setEnabled(false);
    _outsideBlueBtn->setHighlighted(false);
    // 3-8: state first, then a running recording is saved, then the notice
    m_link.setBluetoothButtonUnHL([this] {
        bluetoothConnect = false;
        _orientationValueLabel->setText(QString());
        _acdc4HorLabel->hide();
        _unit4HorLabel->hide();
        _auto4HorLabel->hide();
        // The samples collected so far are kept: the recording is stopped first and then saved,
        // the same pair of calls as on a change of unit.
        if (isRecording) {
            cancelNotification();
            shareButtonAction();
        }
        layoutLinkNotice();
        _bluetoothAlarmLabel->setText(LiveSupport::text(QStringLiteral("BLUETOOTH_FAIL")));
        applyShareEnabled();
    });
    applyLinkedKeys();
    // The keys return whatever the last meter allowed; the next link-up applies m_link.keysShown()
    // afresh.
    applyKeysShown(true);
    applyLinkNotice();
}

void MainViewController::checkBluetoothDevAndChangeView()
{
    m_link.checkBluetoothDevAndChangeView();
    applyKeysShown(m_link.keysShown());
}

void MainViewController::bluetoothBtnAction()
{
    m_link.bluetoothBtnAction();
}

void MainViewController::alarmBtnAction()
{
    _alarmButton->setSelected(AlarmChecker::alarmBtnAction());
}

void MainViewController::_220warningButtonAction()
{
    m_reading.mains().dismissNotice();
    _warningView->hide();
}

// Confirms a rename. The renamer receives the typed text, the samples and the current tag and ID,
// and reports which labels show the renamed point; only those are changed here.
void MainViewController::editKeyboardOKBtnAction()
{
    const QString text = _editKeyboardTextField->text();
    // The session counts readings as they come; the screen's copy follows only state changes.
    if (m_recording)
        currentRecordID = m_recording->currentRecordID();
    m_renamer.setModifyTag(modifyTag);
    const PointRenamer::Outcome out =
        m_renamer.confirm(text, detailDataArray, currentRecordID, isRecording, !renamePopView.isNull());
    if (out.newestLabel)
        _reEditNameLabel->setText(text);
    // The pop view may have gone while the edit was open, so the pointer is tested again before
    // use.
    if (out.popViewLabel && renamePopView)
        renamePopView->nameLabel()->setText(text);
    if (out.graphNameLabel)
        _graphNameLabel->setText(text);
    // The bar is hidden before the focus is dropped. Losing focus can end the edit a second time,
    // and renameFieldShouldReturn() then finds the bar hidden and does not rename again.
    _editKeyboardView->hide();
    _editKeyboardTextField->clearFocus();
    _editKeyboardTextField->clear();
}

void MainViewController::renameFieldShouldReturn()
{
    // Return, or anything else that ends an open edit, renames like OK: typed text is never
    // dropped without the person asking (Escape).
    if (_editKeyboardView->isHidden())
        return;
    editKeyboardOKBtnAction();
}

void MainViewController::modifyNameBtnAction()
{
    if (m_recording)
        currentRecordID = m_recording->currentRecordID();
    const bool opens = m_renamer.start(currentRecordID, isRecording, int(detailDataArray.size()));
    // The renamer picks the point to rename; its tag is copied back because
    // editKeyboardOKBtnAction() hands modifyTag to it again on confirmation. This happens even
    // when the editor does not open.
    modifyTag = m_renamer.modifyTag();
    if (!opens)
        return;
    // No soft keyboard on the desktop: the bar sits at the bottom, above any keyboard height.
    const bool portrait = isPortraitMode();
    QWidget *host = portrait ? static_cast<QWidget *>(this) : _orientationView;
    // Moved only when the host differs: setParent() hides a widget, which is also why show() has
    // to come afterwards.
    if (_editKeyboardView->parentWidget() != host)
        _editKeyboardView->setParent(host);
    const int hostHeight = portrait ? (m_is568 ? 568 : 480) : 320;
    // The bar is 31 points high and sits at the bottom of its host: at height 568 with a keyboard
    // height of 0 its top is at 537.
    _editKeyboardView->setGeometry(0, hostHeight - 31 - keyboradHeight, host->width(), 31);
    // For a host 320 wide the field covers x 5 to 250 and the button x 255 to 319, so they do not
    // overlap.
    _editKeyboardTextField->setGeometry(5, 1, host->width() - 75, 29);
    _editNameConfirmBtn->setGeometry(host->width() - 65, 0, 64, 30);
    _editKeyboardView->show();
    _editKeyboardView->raise();
    _editKeyboardTextField->setFocus();
}

void MainViewController::graphySwitchButtonAction(QAbstractButton *, bool)
{
    // The panel has already switched itself; the landscape switch follows, so that turning
    // the window shows the picture of the mode it opens in.
    graphyViewMode = !graphyViewMode;
    showGraphySwitchPicture();
    if (!isRecording) {
        if (bluetoothConnect)
            mainView->showUnitAndAcDcForPortrail(graphyViewMode);
        mainView->showGraphyView(graphyViewMode);
        return;
    }
    // During a recording the panel is not told to change its graph view here; the record edit view
    // is shown instead.
    _recordEditView->show();
    if (bluetoothConnect)
        mainView->showUnitAndAcDcForPortrail(graphyViewMode);
}

void MainViewController::popViewRenameBtnAction(QAbstractButton *, QWidget *, ZOVAPopView *popView, int modelIndex)
{
    modifyTag = modelIndex;
    modifyNameBtnAction();
    renamePopView = popView;
}

void MainViewController::addPopView(HeartbeatChartView *, ZOVAHistoryDetailModel &, int modelIndex,
                                    QPointF touchGlobal, ZOVAPopView *popView)
{
    if (!popView)
        return;
    // The pop view belongs to landscape only. In any other mode it is deleted here, as no one else
    // takes it over; deleteLater() waits until the event that brought it has been handled.
    if (LiveSupport::loadSetData(kOrientationKey).value_or(QString()) != kLandscape) {
        popView->deleteLater();
        return;
    }
    const QPoint at = _orientationView->mapFromGlobal(touchGlobal).toPoint();
    renamePopView = popView;
    // The orientation view becomes its parent and so its owner. The frame is set after this
    // because its coordinates are relative to the parent.
    popView->setParent(_orientationView);
    // Puts the bottom edge at the touch, so the box stands above the finger: a touch at (200, 150)
    // gives a box from (170, 91), 82 wide and 59 high.
    popView->setFrame(QRect(at.x() - 30, at.y() - 59, 82, 59));
    popView->setTag(1234);
    popView->setDelegate(this);
    modifyTag = modelIndex;
    popView->show();
    popView->raise();
}

void MainViewController::renameButtonActionInDelegate(QAbstractButton *)
{
    modifyNameBtnAction();
}

void MainViewController::initSettingData()
{
    // The alarm is switched on by default only when the setting is absent, so a choice stored
    // earlier survives the start.
    if (!LiveSupport::loadSetData(QStringLiteral("ZOVA_ALARM_ON")))
        LiveSupport::saveSettringData(QStringLiteral("1"), QStringLiteral("ZOVA_ALARM_ON"));
    _addViewTitleLabel->setText(LiveSupport::text(QStringLiteral("MAIN_ADD_VIEW_TITLE")));
    _canceladdViewButton->setTitle(LiveSupport::text(QStringLiteral("MAIN_ADD_VIEW_CANCEL")));
    _doneAddViewButton->setTitle(LiveSupport::text(QStringLiteral("MAIN_ADD_VIEW_ADD")));
    _addNameI18Label->setText(LiveSupport::text(QStringLiteral("MAIN_ADD_VIEW_NAME")));
    _gpsI18Label->setText(LiveSupport::text(QStringLiteral("MAIN_ADD_VIEW_GPS")));
    _naviTop4SaveButton->setTitle(LiveSupport::text(QStringLiteral("Save_Title")));
    _naviTopCancelButton->setTitle(LiveSupport::text(QStringLiteral("Cancel_Title")));
    _warn220ComBtn->setTitle(LiveSupport::text(QStringLiteral("Ok_Title")));
}

void MainViewController::updateTimeLabel()
{
    // One text feeds both orientations, so the two clocks agree when the window turns.
    const QString text = formatNow(now(), "HH:mm:ss");
    _time4HorizonalLabel->setText(text);
    mainView->setTime4PorView(text);
}

void MainViewController::setDebugScreenFactory(std::function<HostedScreen *()> factory)
{
    debugScreenFactory() = std::move(factory);
}

void MainViewController::debugButtonAction()
{
    // Nothing happens without a factory, or when the factory returns no screen.
    if (!debugScreenFactory())
        return;
    if (HostedScreen *screen = debugScreenFactory()())
        presentScreen(screen, true);
}

void MainViewController::unitChangeButtonAction()
{
    // Both alerts are hidden, since the orientation may have changed after the prompt was shown.
    _unitChangeAlertView->hide();
    _unitChangeLandscapeAlertView->hide();
}

// These methods drive the same machines as the landscape buttons' signals, by the indices set in
// viewDidLoad(). They may be called only after it has run, because the machines do not exist
// before.
void MainViewController::modeButtonDownAction() { m_landscapeKeys[0]->touchDown(); }
void MainViewController::modeButtonUpAction() { m_landscapeKeys[0]->touchUpInside(); }
void MainViewController::rangeDownAction() { m_landscapeKeys[1]->touchDown(); }
void MainViewController::rangeUpAction() { m_landscapeKeys[1]->touchUpInside(); }
void MainViewController::maxDownAction() { m_landscapeKeys[2]->touchDown(); }
void MainViewController::maxUpAction() { m_landscapeKeys[2]->touchUpInside(); }
void MainViewController::holdButtonDownAction() { m_landscapeKeys[3]->touchDown(); }
void MainViewController::holdButtonUpAction() { m_landscapeKeys[3]->touchUpInside(); }
bool MainViewController::isModeLongPress() const { return m_landscapeKeys[0]->isLongPress(); }
bool MainViewController::isRangeLongPress() const { return m_landscapeKeys[1]->isLongPress(); }
bool MainViewController::isMinLongPress() const { return m_landscapeKeys[2]->isLongPress(); }
bool MainViewController::isHoldLongPress() const { return m_landscapeKeys[3]->isLongPress(); }

void MainViewController::viewSendRemoteData(int code, bool isLongPress)
{
    // Requests that come with their long-press flag already decided join those of the landscape
    // keys here, so both take one path to the meter.
    sendRemoteData(code, isLongPress);
}

