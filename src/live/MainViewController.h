#pragma once

#include "AlarmNotice.h"
#include "HeartbeatChartViewDelegate.h"
#include "LinkStateModel.h"
#include "LiveReadingModel.h"
#include "LocalClock.h"
#include "NotificationCenter.h"
#include "PointRenamer.h"
#include "MailComposer.h"
#include "ReadingRecord.h"
#include "RecordBarLabel.h"
#include "ShareSheetDelegate.h"
#include "TimerService.h"
#include "ZOVAEngineerRecordModel.h"
#include "ZOVAHistoryDetailModel.h"
#include "ZOVAHistoryModel.h"
#include "ZOVAMainViewDelegate.h"
#include "ZOVAPopView.h"
#include "ZOVARootController.h"
#include "ZOVAToolModel.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QRect>

#include <any>
#include <memory>
#include <functional>
#include <optional>
#include <vector>

class AlarmOutput;
class FitLabel;
class HeartbeatChartView;
class ImageButton;
class ImageView;
class KeyPressMachine;
class NavigationStack;
class QFrame;
class QLabel;
class QLineEdit;
class RecordingSession;
class SwipeGestureRecognizer;
class ZOVAMainView;

// The live measurement screen, the app's root for the whole run. It builds its views once
// (viewDidLoad), registers its nine observers, runs the clock while it is shown, and lays
// itself out on each appearance. Every other screen is presented over it.
//
// The reading intake, alarms, link state, trend, recording and layout handlers are the
// named methods below; those whose work belongs to other parts of the screen keep minimal
// bodies here and are filled in there.
class MainViewController : public ZOVARootController,
                           public ZOVAMainViewDelegate,
                           public HeartbeatChartViewDelegate,
                           public ZOVAPopViewDelegate,
                           public ShareSheetDelegate
{
    Q_OBJECT
public:
    // Orientation values: 1 portrait, 2 upside down, 3 and 4 landscape, others none.
    using OrientationSource = std::function<int()>;
    using Clock = std::function<QDateTime()>;

    explicit MainViewController(const QString &nibName = QStringLiteral("MainViewController"),
                                QWidget *parent = nullptr);
    // Tests pass virtual time.
    MainViewController(TimerService &timers, QWidget *parent = nullptr);
    ~MainViewController() override;

    // Where the device orientation comes from (default: always portrait) and what "now" is.
    void setDeviceOrientationSource(OrientationSource source) { m_orientationSource = std::move(source); }
    void setClock(Clock clock) { m_clock = std::move(clock); }
    // What the developer action presents (the app sets its link-test screen; none: nothing).
    static void setDebugScreenFactory(std::function<HostedScreen *()> factory);
    // Where alarms sound (default: the bundle's alarm sound); tests pass a counting output.
    void setAlarmOutput(AlarmOutput *output);
    // Where the connected accessories' names come from for the model detection.
    void setAccessoryNamesSource(LinkStateModel::NamesSource source);
    // The screen's rules, for tests.
    LiveReadingModel &readingModel() { return m_reading; }
    LinkStateModel &linkState() { return m_link; }
    // Layout moves animate over 0.5 s unless switched off (tests).
    static void setAnimationsEnabled(bool enabled);
    static bool animationsEnabled();

    // Lifecycle.
    // Makes the next batch of the screen's views (none is shown before the screen is), in the
    // order viewDidLoad makes them; false once all are made. The app makes them a batch a turn
    // of the event loop, so that none holds it long; viewDidLoad makes whatever is left.
    bool buildNextBatch();
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(int orientation) override;
    void willAnimateRotationToInterfaceOrientation(int orientation, double duration);

    // Observer handlers, in registration order.
    void receiveDataFromAppDelegate(const std::any &object);
    void engineerDataRecord(const std::any &object);
    void startAutoRecord();
    void cancelNotification();
    void updateAlarmModelArray();
    void setBluetoothButtonHL();
    void setBluetoothButtonUnHL();
    void keyboardWillShow(int keyboardHeight);
    void saveDataEmergency();

    // Set-up helpers.
    void initSettingData();
    void viewPosition();
    void addGestureToMainView();
    void swipeAction(bool up);
    void checkBluetoothDevAndChangeView();
    void updateTimeLabel();

    // Top menu and landscape bar.
    void topMenuButtonAction();
    void openTopMenu();
    void closeTopMenu();
    void naviTop4HorButtonAction();
    void graphySwitch4HBtnAction();
    // The landscape switch's picture for the mode shown now.
    void showGraphySwitchPicture();
    void voiceBtnAction() {}
    void viewOrientation4HBtnAction() {}

    // Buttons wired by the screen's layout.
    void historyButtonAction();
    void engineerButtonAction();
    void toolButtonAction();
    void moreButtonAction();
    void jumpToTabBarControllerWithIndex(int index);
    // Four new navigation stacks, one per tab in index order, each with a new root screen.
    QList<NavigationStack *> initControllers() const;
    // The share button's stop branch while recording (the recording rules own it).
    void stopRecordingAction();
    void settingBtnAction();
    void debugButtonAction();
    void sqliteDebugButtonAction() {}
    void bluetoothBtnAction();
    void alarmBtnAction();
    void _220warningButtonAction();
    void shareButtonAction();
    // ShareSheetDelegate: the share target chosen (0 mail, 1-3 the share composer).
    void societyLoginInWithType(int code, const QString &name) override;
    // The mail composer's answer: a sent mail is confirmed, nothing else is.
    void mailComposeController(MailComposer::Result result, const QString &error);
    // The picture that is shared: the meter panel as shown, 320 x 260 (LiveSharePicture).
    QImage shareScreenshot();
    // Where that picture is taken from, in this screen's points: around the panel shown,
    // the portrait meter or the landscape display.
    QRect shareRegion() const;
    void cancelButtonAction();
    void unitChangeButtonAction();
    void editKeyboardOKBtnAction();
    void addViewCancelBtnAction();
    void addViewSaveButtonAction();
    void recordUpAction();
    void modifyNameBtnAction();
    void renameFieldShouldReturn();
    // Draws the portrait title smaller when it would run under the buttons beside it.
    void fitNavigationTitle();
    // Places the add-record dialog for an orientation text ("Interface_Landscape" or portrait).
    void modifySaveView(const QString &orientation);
    // The recording's rules (made on first use).
    RecordingSession &recording();

    // Landscape meter keys (the portrait ones live on mainView).
    void modeButtonDownAction();
    void modeButtonUpAction();
    void rangeDownAction();
    void rangeUpAction();
    void maxDownAction();
    void maxUpAction();
    void holdButtonDownAction();
    void holdButtonUpAction();
    bool isModeLongPress() const;
    bool isRangeLongPress() const;
    bool isMinLongPress() const;
    bool isHoldLongPress() const;

    // ZOVAMainViewDelegate.
    void viewButtonClick(QAbstractButton *sender) override;
    void viewSendRemoteData(int code, bool isLongPress) override;
    void graphySwitchButtonAction(QAbstractButton *button, bool mode) override;
    void popViewRenameBtnAction(QAbstractButton *button, QWidget *view, ZOVAPopView *popView,
                                int modelIndex) override;
    // HeartbeatChartViewDelegate (landscape graph) and ZOVAPopViewDelegate.
    void addPopView(HeartbeatChartView *graph, ZOVAHistoryDetailModel &model, int modelIndex,
                    QPointF touchGlobal, ZOVAPopView *popView) override;
    void renameButtonActionInDelegate(QAbstractButton *button) override;
    // The live screen answers only its unit-change alert (tag 3062).
    void alertView(int tag, int buttonIndex) override;

    bool is568() const { return m_is568; }
    bool isPortraitMode() const;
    bool clockRunning() const { return m_clockTimer != 0; }
    // Asked with every reading: the wall clock without a time-zone lookup each time.
    QDateTime now() const { return m_clock ? m_clock() : LocalClock::currentDateTime(); }
    TimerService &timers() const { return m_timers; }

    // ---- State (all start as 0, NO or nil).
    std::optional<ReadingRecord> dataInfoDictionary;
    bool bluetoothConnect = false;
    bool isHold = false;
    std::optional<QString> lastUnit;
    float lastXSec = 0.0f;
    std::vector<ZOVAToolModel> alarmModelArray;
    bool graphyViewMode = false;
    bool isMenuBarShow = false;
    bool isHorNaviBarShow = false;
    bool isRecording = false;
    bool savedName = false;
    bool addRecordViewShow = false;
    bool changeUnitFlag = false;
    ZOVAHistoryModel historyModel;
    RecordingReadings detailDataArray;
    ZOVAHistoryDetailModel currentDetailModel;
    int currentRecordID = 0;
    int autoRecordCurrentIndex = 0;
    float sampleRateFloat = 0.0f;
    int sampleModelSize = 0;
    int countDown = 0;
    bool timerUserLess = false;
    TimerService::Id autoRecordTimer = 0;
    std::optional<QString> lastRecordUnit;
    bool isEngineerRecord = false;
    bool engineerNeedRecord = false;
    ZOVAEngineerRecordModel engineerRecordModel;
    int keyboradHeight = 0;
    int modifyTag = 0;
    QPointer<ZOVAPopView> renamePopView;
    ZOVAHistoryModel unRecordHistoryModel;
    std::vector<ZOVAHistoryDetailModel> unRecordDetailArray;

    // ---- Views made once in viewDidLoad.
    ZOVAMainView *mainView = nullptr;
    HeartbeatChartView *heartBeatHorView = nullptr;
    SwipeGestureRecognizer *upSwipeGestureRecognizer = nullptr;
    SwipeGestureRecognizer *downSwipeGestureRecognizer = nullptr;

    // ---- Outlets of the screen's layout.
    // Top bar.
    ImageButton *_topNavigationBgBtn = nullptr;
    ImageButton *_shareButton = nullptr;
    ImageButton *_cancelButton = nullptr;
    ImageButton *_topMenuButton = nullptr;
    ImageButton *_bluetoothStatusBtn = nullptr;
    ImageButton *_bellStatusBtn = nullptr;
    ImageButton *_outsideBlueBtn = nullptr;
    ImageButton *_invisibleBtn4Blue = nullptr;
    // Top menu.
    QWidget *_topMenuView = nullptr;
    ImageButton *_bluetoothButton = nullptr;
    ImageButton *_voiceButton = nullptr;
    ImageButton *_alarmButton = nullptr;
    ImageButton *_settingButton = nullptr;
    // Tab strip.
    QWidget *_tabView = nullptr;
    ImageView *_tabBarBgView = nullptr;
    ImageButton *_tabHistoryBtn = nullptr;
    ImageButton *_tabEngineerBtn = nullptr;
    ImageButton *_tabToolBtn = nullptr;
    ImageButton *_tabMoreBtn = nullptr;
    // Record bar and renaming.
    // The longest a sample's texts wait for the next live reading before the bar shows them.
    static constexpr int RecordBarWaitMs = 250;
    QWidget *_recordEditView = nullptr;
    RecordBarLabel *_recordChildLabel = nullptr;
    RecordBarLabel *_reEditNoLabel = nullptr;
    FitLabel *_reEditNameLabel = nullptr;
    ImageButton *_modifyNameButton = nullptr;
    QLabel *_unitKindLabel = nullptr;
    RecordBarLabel *_recordValueLabel = nullptr;
    QLabel *_unitLabel = nullptr;
    QWidget *_editKeyboardView = nullptr;
    QLineEdit *_editKeyboardTextField = nullptr;
    ImageButton *_editNameConfirmBtn = nullptr;
    // Add-record dialog.
    QWidget *_addRecordView = nullptr;
    QWidget *_addContainView = nullptr;
    QLineEdit *_addRecordNameTextField = nullptr;
    QLabel *_gpsValueLabel = nullptr;
    QLabel *_addViewTitleLabel = nullptr;
    QLabel *_addNameI18Label = nullptr;
    QLabel *_gpsI18Label = nullptr;
    ImageButton *_canceladdViewButton = nullptr;
    ImageButton *_doneAddViewButton = nullptr;
    // Landscape view.
    QWidget *_orientationView = nullptr;
    ImageView *_orientationMonitorImage = nullptr;
    FitLabel *_orientationValueLabel = nullptr; // shrinks to fit: a long value stays whole
    QLabel *_unit4HorLabel = nullptr;
    QLabel *_acdc4HorLabel = nullptr;
    QLabel *_auto4HorLabel = nullptr;
    QLabel *_max4HorLabel = nullptr;
    QLabel *_min4HorLabel = nullptr;
    QLabel *_hold4HorLabel = nullptr;
    QLabel *_peakFlag4HorLabel = nullptr;
    ImageView *_buzzImageView = nullptr;
    ImageView *_doideImageView = nullptr;
    ImageView *_warnLightning4hView = nullptr;
    QLabel *_time4HorizonalLabel = nullptr;
    QWidget *_graphPopView = nullptr;
    FitLabel *_graphNameLabel = nullptr;
    QLabel *_graphValueLabel = nullptr;
    ImageButton *_graphModiButton = nullptr;
    ImageButton *_graphySwitch4HBtn = nullptr;
    ImageButton *_mode4HBtn = nullptr;
    ImageButton *_minMax4HBtn = nullptr;
    ImageButton *_range4HBtn = nullptr;
    ImageButton *_hold4HBtn = nullptr;
    ImageButton *_record4HBtn = nullptr;
    QWidget *_naviTop4HorView = nullptr;
    ImageButton *_naviTopButton4Hor = nullptr;
    QLabel *_naviTopTitleLabel = nullptr;
    QLabel *_recordCount4HorLabel = nullptr;
    ImageButton *_naviTopCancelButton = nullptr;
    ImageButton *_naviTop4SaveButton = nullptr;
    // Unit-change prompts.
    QWidget *_unitChangeAlertView = nullptr;
    QLabel *_unitChangeViewLabel = nullptr;
    QLabel *_unitChangeViewACLabel = nullptr;
    QLabel *_unitChangeViewDCLabel = nullptr;
    ImageView *_unitChangeViewImage = nullptr;
    QLabel *_unitChangeViewTipsLabel = nullptr;
    QLabel *_unitChangeViewRangeLabel = nullptr;
    QLabel *_unitChangeViewAttentionLabel = nullptr;
    QLabel *_unitChangeViewInfoLabel = nullptr;
    QWidget *_unitChangeLandscapeAlertView = nullptr;
    QLabel *_unitChangeLandscapeViewLabel = nullptr;
    QLabel *_unitChangeLandscapeViewACLabel = nullptr;
    QLabel *_unitChangeLandscapeViewDCLabel = nullptr;
    ImageView *_unitChangeLandscapeViewImage = nullptr;
    QLabel *_unitChangeLandscapeViewTipsLabel = nullptr;
    QLabel *_unitChangeLandscapeViewRangeLabel = nullptr;
    QLabel *_unitChangeLandscapeViewAttentionLabel = nullptr;
    QLabel *_unitChangeLandscapeViewInfoLabel = nullptr;
    // Overlays.
    QWidget *_saveSuccessView = nullptr;
    QWidget *_saveSuccessBoxBgView = nullptr;
    QLabel *_saveMessageBoxTextLabel = nullptr;
    QWidget *_dataLoadingView = nullptr;
    QWidget *_warningView = nullptr;
    QLabel *_warnViewInfoTextLabel = nullptr;
    ImageButton *_warn220ComBtn = nullptr;
    QWidget *_bluetoothAlartView = nullptr;
    QLabel *_bluetoothAlarmLabel = nullptr;
    // Lies over the shown meter panel and flashes while a reading crosses an alarm limit;
    // the label is its banner along the top edge, clear of the digits.
    QFrame *_alarmNoticeView = nullptr;
    QLabel *_alarmNoticeLabel = nullptr;
    AlarmNotice *alarmNotice() const { return m_alarmNotice.get(); }
    QWidget *_blueWhiteCircleView = nullptr;
    // Developer entries.
    ImageButton *_testBtn = nullptr;
    ImageButton *_protocolBtn = nullptr;

    // Moves widgets to frames, animated over 0.5 s (ease in-out) unless animations are off;
    // `done` runs once they are there.
    static void animateFrames(const QList<QPair<QWidget *, QRect>> &moves, const std::function<void()> &done = {});
    // A widget's opacity (the platform's alpha); 0 also lets touches through.
    static void setAlpha(QWidget *widget, qreal alpha);
    static qreal alpha(QWidget *widget);

private:
    void buildTopBar();
    void buildTabStrip();
    void buildRecordBar();
    void buildAddRecordDialog();
    void buildLandscapeView();
    void buildPrompts();
    void buildOverlays();
    void buildLandscapeGraph();
    void armEngineerRecord();
    void layoutForOrientation(int orientation, bool olderPath);
    // Places the open add-record dialog for the stored layout and keeps it in front.
    void relayoutAddRecordDialog();
    void showUnitChangePrompt(const UnitChangePrompt &prompt);
    void showReadingPortrait(const LiveReadingModel::Outcome &out);
    void showReadingLandscape(const LiveReadingModel::Outcome &out);
    void plotTrendPoint(const ZOVAHistoryDetailModel &point);
    void layoutLinkNotice();
    void applyLinkNotice();
    void applyKeysShown(bool shown);
    void widenMonitorImage();
    void bindRecording();
    void applyRecordingState();
    void showRenameWhenThereIsAReading();
    void resetRecordBar();
    // The record bar's texts for one reading taken. A sample taken on the sampling clock is
    // shown with the next live reading, so that the bar and the digits repaint in one pass;
    // it waits at most RecordBarWaitMs.
    struct RecordBarTexts
    {
        QString count, number, name, value, kind, unit;
    };
    void showRecordBar(const RecordBarTexts &texts);
    void holdRecordBar(RecordBarTexts texts);
    void flushRecordBar();
    void placeAddContainView(bool typing);
    void showSaveConfirmation();
    void buildAlarmNotice();
    void lightAlarmNotice(bool lit);
    void applyRecordKeysEnabled();
    // Share is off without a meter, as REC and New record are: a picture of no reading is
    // nothing to share. While recording the recording's steps set it (it saves then).
    void applyShareEnabled();
    // The record keys and Share, which follow the meter's link.
    void applyLinkedKeys();
    void followShareRule();

    TimerService &m_timers;
    bool m_is568;
    TimerService::Id m_clockTimer = 0;
    std::vector<ObserverToken> m_observers;
    KeyPressMachine *m_landscapeKeys[4] = {}; // MODE, RANGE, MAX/MIN, HOLD
    OrientationSource m_orientationSource;
    Clock m_clock;
    std::unique_ptr<AlarmOutput> m_soundAlarm; // made on first alarm unless a test set one
    LiveReadingModel m_reading;
    std::unique_ptr<AlarmNotice> m_alarmNotice;
    LinkStateModel m_link;
    PointRenamer m_renamer;
    RecordingSession *m_recording = nullptr;
    std::optional<RecordBarTexts> m_heldRecordBar;
    TimerService::Id m_recordBarWait = 0;
    int m_batchesBuilt = 0;
};
