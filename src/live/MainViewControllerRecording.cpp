// The live screen's recording handlers: they forward to RecordingSession and make the
// widgets follow its state. The rules themselves live in the session.
#include "AppStyle.h"
#include "MainViewController.h"

#include "FittedFont.h"
#include "HeartbeatChartView.h"
#include "ImageButton.h"
#include "LiveLayout.h"
#include "LiveSupport.h"
#include "LocationService.h"
#include "OnScreenKeyboard.h"
#include "OutboxSafetyNotice.h"
#include "RecordKeyRule.h"
#include "Logging.h"
#include "RecordingSession.h"
#include "StoreReasonText.h"
#include "StoreService.h"
#include "ReverseGeocoder.h"
#include "SwipeGestureRecognizer.h"
#include "UnwritableFolders.h"
#include "ZOVAMainView.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QShortcut>

#include <algorithm>

namespace {
// The stored value under this key is itself a text: the screen is laid out as landscape only when
// it equals kLandscapeText. Any other value, or none stored, counts as portrait.
const QString kOrientation = QStringLiteral("Interface_Orientation_Mode");
const QString kLandscapeText = QStringLiteral("Interface_Landscape");
// bindRecording() schedules and cancels the start notification with this same key, so both calls
// must keep using the one constant or a cancelled start would still fire.
const QString kStartKey = QStringLiteral("tolv");

// "Did begin editing" of a text field: the platform's delegate call has no desktop event
// of its own, so focus-in stands for it.
class FocusInWatcher : public QObject
{
public:
    // The parent owns the watcher, so the callback may capture that parent. It must not be empty:
    // calling an empty std::function throws.
    FocusInWatcher(QObject *parent, std::function<void()> onFocusIn)
        : QObject(parent), m_onFocusIn(std::move(onFocusIn))
    {
    }
    // Only observes. The base class answers false, so the watched widget still receives its focus
    // event and handles it as usual.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn)
            m_onFocusIn();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onFocusIn;
};

// Reads the setting on each call instead of keeping a copy, so a handler that runs after a
// rotation was stored already lays out for the new orientation.
bool landscapeLayout()
{
    return LiveSupport::loadSetData(kOrientation).value_or(QString()) == kLandscapeText;
}

// An empty down name leaves the button's present highlighted image as it is; it does not remove
// it. Callers that swap only the normal picture rely on that.
void setButtonBackground(ImageButton *button, const QString &normal, const QString &down = {})
{
    button->setBackgroundImage(LiveSupport::image(normal), ImageButton::Normal);
    if (!down.isEmpty())
        button->setBackgroundImage(LiveSupport::image(down), ImageButton::Highlighted);
}
} // namespace

// Creates the session on first use, so callers need no set-up order. Code that reads m_recording
// directly must either run after this or test it for null, as applyRecordKeysEnabled() does.
RecordingSession &MainViewController::recording()
{
    if (!m_recording)
        bindRecording();
    return *m_recording;
}

// Builds the session, then connects its signals, the readings' and the store's to the widgets. It
// must run once per screen: a second run would connect detailDataArray and StoreService again, so
// their alerts would appear twice, and would add a second set of child widgets to the loading
// view.
void MainViewController::bindRecording()
{
    RecordingSession::Services services;
    services.timers = &m_timers;
    services.now = [this] { return now(); };
    services.setting = [](const QString &key) { return LiveSupport::loadSetData(key); };
    services.setSetting = [](const std::optional<QString> &value, const QString &key) {
        LiveSupport::saveSettringData(value, key);
    };
    services.scheduleStart = [this](const QDateTime &fire) { creatNotification(fire, kStartKey, kStartKey); };
    services.cancelStart = [this] { cancelNotificationWithKey(kStartKey); };
    // Read when the session asks, not when it is built, so it gets the latest reading.
    // lastReadingForgotten below empties this same source.
    services.lastReading = [this] { return m_reading.dataInfoDictionary; };
    services.cloudBackup = [this] { icloudBackupInBackground(); };
    // Owned by the screen, so a position source never outlives the application object.
    services.location = new LocationService(this);
    services.geocoder = new ReverseGeocoder(this);
    // The session works on the screen's own detailDataArray through the pointer, so both see the
    // same readings. m_recording is set before any signal is connected because the handlers
    // dereference it without a test.
    m_recording = new RecordingSession(std::move(services), &detailDataArray, this);
    RecordingSession *s = m_recording;

    connect(s, &RecordingSession::changed, this, [this] { applyRecordingState(); });
    // Gives the keys their state for the fresh session at once, without waiting for its first
    // changed signal.
    applyRecordKeysEnabled();
    // Here the message is a text key and is translated; alertTextRequested below carries finished
    // text and must not be looked up again. The tag is what alertView() uses to tell the unit
    // alert from others.
    connect(s, &RecordingSession::alertRequested, this, [this](const QString &message, int tag) {
        showAlert({tag, LiveSupport::text(QStringLiteral("Warning_Title")), LiveSupport::text(message),
                   {LiveSupport::text(QStringLiteral("Ok_Title"))}, 0});
    });
    connect(s, &RecordingSession::alertTextRequested, this, [this](const QString &message) {
        showAlert({0, LiveSupport::text(QStringLiteral("Warning_Title")), message,
                   {LiveSupport::text(QStringLiteral("Ok_Title"))}, 0});
    });
    // The address is filled in from what the session knows now; later finds arrive through
    // addressChanged. The view is placed before it is shown, since modifySaveView() may move it to
    // another parent.
    connect(s, &RecordingSession::dialogOpened, this, [this] {
        if (isMenuBarShow)
            closeTopMenu();
        modifySaveView(LiveSupport::loadSetData(kOrientation).value_or(QString()));
        _gpsValueLabel->setText(m_recording->addressLine());
        _addRecordView->show();
        _addRecordView->raise();
        // Ready for typing: the name is what the dialog asks for.
        _addRecordNameTextField->setFocus();
        addRecordViewShow = true;
    });
    connect(s, &RecordingSession::dialogClosed, this, [this] {
        _addRecordView->hide();
        _addRecordNameTextField->clearFocus();
        addRecordViewShow = false;
        // Started or cancelled, the next dialog starts empty: a name left over would be
        // prefixed to the next one.
        _addRecordNameTextField->clear();
        _gpsValueLabel->clear();
        // Any state but Idle means the dialog ended in a recording being set up, not in a cancel.
        // Only then does the screen leave its idle layout for the recording one.
        if (m_recording->state() != RecordingSession::State::Idle) {
            _modifyNameButton->hide();
            isMenuBarShow = false;
            naviTop4HorButtonAction();
        }
    });
    connect(s, &RecordingSession::addressChanged, _gpsValueLabel, &QLabel::setText);
    connect(s, &RecordingSession::chartsReset, this, [this] {
        mainView->setIsNewArray(true);
        mainView->resetHeartBeatView();
        heartBeatHorView->resetXoffset();
        heartBeatHorView->clearDataList();
        heartBeatHorView->update();
    });
    connect(s, &RecordingSession::readingStored, this,
            [this](const ZOVAHistoryDetailModel &reading, const QString &kind, int count) {
                RecordBarTexts texts;
                texts.count = QStringLiteral("%1(%2)").arg(LiveSupport::text(QStringLiteral("Record_Title"))).arg(count);
                // The session has moved its counter on before it sends this signal, so the number
                // is shown as it stands, without adding one.
                texts.number = QString::number(m_recording->currentRecordID());   // already counted
                texts.name = reading.valueName.value_or(QString());
                // Plus and minus 100000 stand for overload and are compared exactly, which works
                // because a float holds 100000 without rounding. Other values get four decimals:
                // 1.5 is shown as 1.5000.
                texts.value = reading.value == 100000.0f    ? QStringLiteral("OL")
                              : reading.value == -100000.0f ? QStringLiteral("-OL")
                                                            : QString::asprintf("%.4f", reading.value);
                texts.kind = kind;
                texts.unit = reading.valueUnit.value_or(QString());
                // A key press is answered at once; the sampling clock's readings join the digits.
                if (m_recording->state() == RecordingSession::State::RecordingAuto)
                    holdRecordBar(std::move(texts));
                else
                    showRecordBar(texts);
                showRenameWhenThereIsAReading();
            });
    // Sent for a manual key press. In landscape the Share button is turned into Save here as well,
    // with the same title and picture applyRecordingState() gives it.
    connect(s, &RecordingSession::manualReadingKey, this, [this](RecordingSession::Key key) {
        showRenameWhenThereIsAReading();
        if (key == RecordingSession::Key::Landscape) {
            _shareButton->setTitle(LiveSupport::text(QStringLiteral("Save_Title")));
            setButtonBackground(_shareButton, QStringLiteral("Button_Save"));
            _shareButton->show();
        }
    });
    // The loading view's box: what is happening, and that it is still going.
    auto *savingBox = new QWidget(_dataLoadingView);
    // The name lets the style rule match this box alone; a plain QWidget rule would also put the
    // background and border on the label and the bar inside it.
    savingBox->setObjectName(QStringLiteral("savingBox"));
    savingBox->setAttribute(Qt::WA_StyledBackground);
    savingBox->setStyleSheet(AppStyle::resolve(QStringLiteral("QWidget#savingBox { background: @raised; border: 1px solid @frame;"
                                            " border-radius: 14px; }")));
    // The children are centred by hand for this width: the label takes 10 + 200 + 10 = 220 and the
    // bar 24 + 172 + 24 = 220. Changing the width means changing both.
    savingBox->resize(220, 92);
    auto *savingLabel = new QLabel(LiveSupport::text(QStringLiteral("Main_Saving")), savingBox);
    savingLabel->setGeometry(10, 16, 200, 24);
    savingLabel->setAlignment(Qt::AlignCenter);
    savingLabel->setStyleSheet(AppStyle::resolve(QStringLiteral("color: @white; background: transparent; font-size: 15px;")));
    auto *busy = new QProgressBar(savingBox);
    busy->setGeometry(24, 54, 172, 8);
    // An empty range makes QProgressBar show a moving busy indicator, as the length of a save is
    // not known.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setStyleSheet(AppStyle::resolve(QStringLiteral("QProgressBar { background: @field; border: none; border-radius: 4px; }"
                                       " QProgressBar::chunk { background: @accent; border-radius: 4px; }")));
    // The landscape view's background rule reaches its children: the confirmation keeps
    // only its box.
    _saveSuccessView->setObjectName(QStringLiteral("saveSuccess"));
    _saveSuccessView->setStyleSheet(QStringLiteral("QWidget#saveSuccess { background: transparent; }"));
    // The confirmation's mark above its text.
    auto *mark = new QLabel(QStringLiteral("\u2713"), _saveSuccessBoxBgView);
    // As wide as the box in showSaveConfirmation(). The mark ends at 22 + 44 = 66, and the text
    // starts 72 below the box's top in both orientations (145 - 73 and 225 - 153), so the two do
    // not overlap.
    mark->setGeometry(0, 22, 267, 44);
    mark->setAlignment(Qt::AlignCenter);
    mark->setStyleSheet(AppStyle::resolve(QStringLiteral("color: @accent; background: transparent; font-size: 38px; font-weight: bold;")));

    connect(s, &RecordingSession::savingStarted, this, [this, savingBox] {
        // Over the whole window, whatever its orientation: nothing may be touched while saving.
        QWidget *top = window();
        // The parent changes first because the geometry that follows is in the window's
        // coordinates. setParent() also hides a widget, so the show() below is needed even if the
        // view was visible before.
        _dataLoadingView->setParent(top);
        _dataLoadingView->setGeometry(top->rect());
        // Centred for the window's size at this moment: in a window 320 wide the 220 wide box
        // lands at x = 50.
        savingBox->move((top->width() - savingBox->width()) / 2, (top->height() - savingBox->height()) / 2);
        _dataLoadingView->show();
        _dataLoadingView->raise();
    });
    // A save the store did not take is kept (held, then saved once the store takes it).
    const auto tellSaved = [this, s](bool ok) {
        // The same outcome is told in two ways: a short confirmation that fades by itself when the
        // store took the save, an alert to be answered when it was held.
        if (ok)
            showSaveConfirmation();
        else
            showAlert({0, LiveSupport::text(QStringLiteral("Warning_Title")),
                       LiveSupport::text(QStringLiteral("Main_Save_Held")),
                       {LiveSupport::text(QStringLiteral("Ok_Title"))}, 0});
    };
    connect(s, &RecordingSession::saveFinished, this, [this, tellSaved](bool ok) {
        // The loading view lies over the whole window, so it goes before the confirmation or alert
        // comes up. The record bar is reset last, once the saved recording no longer needs it.
        _dataLoadingView->hide();
        _shareButton->setEnabled(true);
        tellSaved(ok);
        mainView->refreshGraphicsView();
        resetRecordBar();
    });
    // The save is neither stored nor refused yet. The window is let go as after a finished save,
    // and waitedSaveFinished reports the end later.
    connect(s, &RecordingSession::saveWaiting, this, [this] {
        _dataLoadingView->hide();
        _shareButton->setEnabled(true);
        // Told by its true cause: where the store has no write-ahead log, this app's own
        // export or check holds saves too; a renewal of a damaged store holds them until it ends.
        Alert::Request notice{0, LiveSupport::text(QStringLiteral("Warning_Title")), StoreReasonText::waitingSave(),
                              {LiveSupport::text(QStringLiteral("Ok_Title"))}, 0};
        notice.letsWindowBeUsed = true; // as it says: the app can be used meanwhile
        const quint64 alert = showAlert(notice);
        // Its cause gone (the store took what waited), the alert goes by itself.
        auto *service = &StoreService::instance();
        // The slot has to disconnect itself, but its connection handle exists only after connect()
        // returns. The shared pointer is captured first and filled afterwards, so the first
        // storeFree dismisses this alert and later ones do not reach it.
        auto closes = std::make_shared<QMetaObject::Connection>();
        *closes = connect(service, &StoreService::storeFree, this, [alert, closes] {
            Alert::dismiss(alert);
            disconnect(*closes);
        });
        mainView->refreshGraphicsView();
        resetRecordBar();
    });
    // Held after all: the user was told when the window was let go, and hears again once it
    // is stored.
    connect(s, &RecordingSession::waitedSaveFinished, this, [this](bool ok) {
        // A failure stays silent here, because the alert from saveWaiting has already said that
        // the save is waiting.
        if (ok)
            showSaveConfirmation();
    });
    connect(s, &RecordingSession::lastReadingForgotten, this, [this] {
        // The reading is held in two places and both must be emptied. If the one in m_reading
        // stayed, the session's lastReading service would hand the forgotten reading back.
        m_reading.dataInfoDictionary.reset();
        dataInfoDictionary.reset();
    });
    // Whether the recording in progress is safe from a crash, told as it changes.
    auto notice = std::make_shared<OutboxSafetyNotice>();
    // Number of the last "not safe" alert, shared by the two handlers below so that the one for
    // safety regained can take down what the one for failure put up. It is 0 until such an alert
    // was shown.
    auto unsafeAlert = std::make_shared<quint64>(0);
    const auto tell = [this](const QString &text) {
        return showAlert({0, LiveSupport::text(QStringLiteral("Warning_Title")), text,
                          {LiveSupport::text(QStringLiteral("Ok_Title"))}, 0});
    };
    connect(&detailDataArray, &RecordingReadings::outboxFailed, this, [notice, unsafeAlert, tell](const QString &reason) {
        // The notice is told whether the folder for kept saves is already among the unwritable
        // ones, so that it can take an earlier warning into account. An empty text from it means
        // there is nothing to say.
        const bool toldAtStart = UnwritableFolders::covers(StoreService::keptSavesFolder());
        if (const QString text = notice->failed(reason, toldAtStart); !text.isEmpty())
            *unsafeAlert = tell(text);
    });
    connect(&detailDataArray, &RecordingReadings::outboxSafe, this, [notice, unsafeAlert, tell] {
        if (const QString text = notice->safeAgain(); !text.isEmpty()) {
            // The old warning goes before the new message comes, so the user never faces two
            // alerts that contradict each other.
            Alert::dismiss(*unsafeAlert);
            tell(text);
        }
    });
    connect(&detailDataArray, &RecordingReadings::outboxFileChanged, this,
            [notice, tell](bool removed, quint64 lost) {
                if (const QString text = notice->fileChanged(removed, lost); !text.isEmpty())
                    tell(text);
            });
    // A project deleted while one of its records was recorded: the recording is kept in
    // History, and the user is told where it went.
    connect(&StoreService::instance(), &StoreService::recordInHistoryInstead, this,
            [this](const QString &title, quint64 readings) {
                const QString count = readings == 1 ? LiveSupport::text(QStringLiteral("Record_Readings_One"))
                                                    : LiveSupport::text(QStringLiteral("Record_Readings")).arg(readings);
                // Both values go into one arg() call, which replaces the markers in a single pass.
                // With two chained calls a record title containing %1 or %2 would itself be filled
                // in.
                showAlert({0, LiveSupport::text(QStringLiteral("Warning_Title")),
                           LiveSupport::text(QStringLiteral("Record_In_History_Instead")).arg(title, count),
                           {LiveSupport::text(QStringLiteral("Ok_Title"))}, 0});
            });
    // A recording saved or thrown away: the next one is told afresh.
    connect(s, &RecordingSession::savingStarted, this, [notice] { notice->reset(); });
    connect(s, &RecordingSession::discarded, this, [notice] { notice->reset(); });
    // Puts the screen back after a recording was thrown away. cancelButtonAction() only calls
    // discard(); the clean-up hangs on this signal, so it also runs when the session discards for
    // another reason.
    connect(s, &RecordingSession::discarded, this, [this] {
        _addRecordNameTextField->clear();
        resetRecordBar();
        if (bluetoothConnect)
            mainView->showUnitAndAcDcForPortrail(graphyViewMode);
        mainView->showGraphyView(graphyViewMode);
        mainView->refreshGraphicsView();
        _graphPopView->hide();
    });

    // Escape closes the dialog as Cancel does, wherever the focus is inside it.
    auto *cancelDialog = new QShortcut(QKeySequence(Qt::Key_Escape), _addRecordView, nullptr, nullptr,
                                       Qt::WidgetWithChildrenShortcut);
    // Goes through the same handler as the Cancel button, so the session is told and the title is
    // put back; hiding the view alone would leave the session in its dialog state.
    connect(cancelDialog, &QShortcut::activated, this, [this] {
        if (!_addRecordView->isHidden())
            addViewCancelBtnAction();
    });

    // While typing on the smaller screen the dialog moves up out of an on-screen keyboard's
    // way.
    _addRecordNameTextField->installEventFilter(new FocusInWatcher(this, [this] { placeAddContainView(true); }));
    // The on-screen keyboard can appear or go while the focus stays put, which the focus watcher
    // does not notice. The field's focus then decides whether the dialog has to move.
    connect(&OnScreenKeyboard::instance(), &OnScreenKeyboard::visibleChanged, this,
            [this] { placeAddContainView(_addRecordNameTextField->hasFocus()); });
    // Return starts (see buildAddRecordDialog); a name that was refused stays in the field,
    // focused, to be corrected.
    connect(_addRecordNameTextField, &QLineEdit::returnPressed, this, [this] {
        // A hidden dialog means the start went through and there is nothing left to correct.
        // Otherwise the name was refused: the field gets the focus back and the dialog is placed
        // as when nobody is typing.
        if (_addRecordView->isHidden())
            return;
        _addRecordNameTextField->setFocus();
        placeAddContainView(false);
    });
}

// ----------------------------------------------------------------------------- observers

void MainViewController::engineerDataRecord(const std::any &object)
{
    // The pointer form of any_cast gives null for an empty object or another type, where the value
    // form would throw. The type must match exactly, so whoever posts the record has to wrap a
    // ZOVAEngineerRecordModel itself.
    const auto *record = std::any_cast<ZOVAEngineerRecordModel>(&object);
    if (!record) {
        qCWarning(lcLive, "engineer record notification without a record");
        return;
    }
    _cancelButton->hide();
    _naviTopCancelButton->hide();
    _graphySwitch4HBtn->setEnabled(true);
    recording().engineerRecordHandedOver(*record);
}

void MainViewController::startAutoRecord()
{
    recording().startNotification(bluetoothConnect);
}

void MainViewController::cancelNotification()
{
    recording().cancelNotification();
}

void MainViewController::saveDataEmergency()
{
    recording().saveDataEmergency();
}

void MainViewController::armEngineerRecord()
{
    recording().appear();
}

void MainViewController::fitNavigationTitle()
{
    // The title is centred over the whole bar, between the menu button and Share or Save.
    const int centre = _topNavigationBgBtn->width() / 2;
    // A centred title grows equally to both sides, so the narrower side counts twice, less 8 for a
    // margin. With a bar 320 wide, the menu button ending at 49 and Share starting at 250, the
    // centre is 160, the sides are 111 and 90, and the room is 2 * 90 - 8 = 172.
    const int room = 2 * std::min(centre - _topMenuButton->geometry().right(), _shareButton->x() - centre) - 8;
    const QFont f = fittedFont(_topNavigationBgBtn->font(), _topNavigationBgBtn->text(), 18, 11, room);
    _topNavigationBgBtn->setFont(f);
}

// Sets the rename bar, 31 high, directly on top of the keyboard. Each start value is the screen
// height less 31: 320 - 31 = 289, 568 - 31 = 537, 480 - 31 = 449. A keyboard 216 high on the 480
// screen puts the bar at 233, ending at 264 where the keyboard begins.
void MainViewController::keyboardWillShow(int keyboardHeight)
{
    keyboradHeight = keyboardHeight;
    if (landscapeLayout()) {
        _editKeyboardView->setGeometry(0, 289 - keyboardHeight, 480, 31);
        _editNameConfirmBtn->setGeometry(415, 0, 64, 30);
    } else {
        _editKeyboardView->setGeometry(0, (m_is568 ? 537 : 449) - keyboardHeight, 320, 31);
        _editNameConfirmBtn->setGeometry(255, 0, 64, 30);
    }
}

// ----------------------------------------------------------------------------- buttons

void MainViewController::stopRecordingAction()
{
    upSwipeGestureRecognizer->setEnabled(true);
    downSwipeGestureRecognizer->setEnabled(true);
    // Saved with no reading taken: nothing goes to History, and the user is told so rather
    // than left to look for it.
    const bool nothingTaken = recording().isRecording() && detailDataArray.empty();
    // Whether anything was taken is noted before stop(), since afterwards the session may have
    // ended and the readings may be gone.
    recording().stop();
    // Asked again because stop() need not end the recording; the message appears only when it
    // really did.
    if (nothingTaken && !recording().isRecording())
        showAlert({0, LiveSupport::text(QStringLiteral("Warning_Title")), LiveSupport::text(QStringLiteral("Record_Nothing_Taken")),
                   {LiveSupport::text(QStringLiteral("Ok_Title"))}, 0});
}

void MainViewController::cancelButtonAction()
{
    // No widget is touched here: the session answers with its discarded and changed signals, and
    // their handlers reset the screen.
    recording().discard();
}

void MainViewController::addViewCancelBtnAction()
{
    recording().dialogCancel();
    _topNavigationBgBtn->setTitle(LiveSupport::text(QStringLiteral("METER_BACK")));
}

void MainViewController::addViewSaveButtonAction()
{
    // The session judges the name. If it accepts, dialogClosed hides the dialog and clears the
    // field; if not, the dialog stays open with the text in it.
    recording().dialogSave(_addRecordNameTextField->text());
}

void MainViewController::recordUpAction()
{
    // Without a link the key press is still passed on and the session decides what to do with it,
    // but an open graph menu stays.
    if (bluetoothConnect)
        _graphPopView->hide();
    recording().recordKey(RecordingSession::Key::Landscape, bluetoothConnect);
}

void MainViewController::viewButtonClick(QAbstractButton *sender)
{
    // Several buttons may share this slot; only tag 11 is the portrait record key. A missing
    // sender is ignored too.
    if (!sender || sender->property("tag").toInt() != 11)
        return;
    recording().recordKey(RecordingSession::Key::Portrait, bluetoothConnect);
}

void MainViewController::alertView(int tag, int)
{
    // Only the unit alert needs an answer from the session. Which button was pressed makes no
    // difference, so the second argument has no name.
    if (tag == 3062)
        recording().unitAlertAnswered();
}

// ----------------------------------------------------------------------------- views

void MainViewController::modifySaveView(const QString &orientation)
{
    const bool landscape = orientation == kLandscapeText;
    QWidget *host = landscape ? _orientationView : static_cast<QWidget *>(this);
    if (_addRecordView->parentWidget() != host) {
        // setParent() hides the view, so whether it was shown is noted first and restored
        // afterwards. isHidden() is asked rather than isVisible(), which would also be false when
        // merely a parent is hidden.
        const bool shown = !_addRecordView->isHidden();
        _addRecordView->setParent(host);
        _addRecordView->setVisible(shown);
    }
    // Set after the parent, because the frame is relative to the host: the landscape view or the
    // screen itself.
    _addRecordView->setGeometry(LiveLayout::addRecordViewFrame(m_is568, landscape));
    placeAddContainView(_addRecordNameTextField->hasFocus());
}

void MainViewController::placeAddContainView(bool typing)
{
    const bool landscape = landscapeLayout();
    // Only the smaller screen lacks room above the keyboard.
    const bool up = !m_is568 && OnScreenKeyboard::instance().shouldShift(typing);
    // Starts from the layout's own frame each time, so repeated calls do not add up and a call
    // with nothing to avoid puts the dialog back. Moving up changes the top edge only and keeps
    // the size.
    QRect frame = LiveLayout::addContainViewFrame(m_is568, landscape);
    if (up)
        frame.moveTop(landscape ? 15 : 20);
    _addContainView->setGeometry(frame);
}

void MainViewController::showRecordBar(const RecordBarTexts &texts)
{
    // QLabel repaints only a text that changed.
    _recordChildLabel->setText(texts.count);
    // The count is written to the landscape label too, so it is right whichever orientation is
    // showing.
    _recordCount4HorLabel->setText(texts.count);
    _reEditNoLabel->setText(texts.number);
    _reEditNameLabel->setText(texts.name);
    _recordValueLabel->setText(texts.value);
    _unitKindLabel->setText(texts.kind);
    _unitLabel->setText(texts.unit);
}

void MainViewController::holdRecordBar(RecordBarTexts texts)
{
    // Example: sample 1 is held; if sample 2 comes while 1 still waits, 1 is dropped, 2 is shown
    // at once and nothing is held. The bar thus never falls more than one sample behind. Sample 3
    // is held again.
    if (m_heldRecordBar) {
        // No live reading came since the last sample: the link is slower than the sampling.
        m_heldRecordBar.reset();
        showRecordBar(texts);
        return;
    }
    m_heldRecordBar = std::move(texts);
    // One clock for the whole automatic recording rather than one timer a sample: what is
    // held at its tick shows then; it stops at the first tick after the recording.
    if (!m_recordBarWait)
        m_recordBarWait = m_timers.repeating(RecordBarWaitMs, [this] {
            // The clock ends itself only when nothing is held, so the last sample is still shown
            // by the flush below. Clearing the number to 0 lets the next automatic recording start
            // a new clock.
            if (!m_heldRecordBar && m_recording->state() != RecordingSession::State::RecordingAuto) {
                m_timers.cancel(m_recordBarWait);
                m_recordBarWait = 0;
            }
            flushRecordBar();
        });
}

void MainViewController::flushRecordBar()
{
    if (!m_heldRecordBar)
        return;
    const RecordBarTexts texts = std::move(*m_heldRecordBar);
    // Moving from an optional leaves it filled with a moved-from value, so without the reset the
    // next flush would show emptied texts.
    m_heldRecordBar.reset();
    showRecordBar(texts);
}

void MainViewController::resetRecordBar()
{
    flushRecordBar();   // nothing held may show over the reset texts
    _recordChildLabel->setText(QStringLiteral("%1(0)").arg(LiveSupport::text(QStringLiteral("Record_Title"))));
    _reEditNoLabel->setText(QStringLiteral("0"));
    _reEditNameLabel->setText(QString());
    // The cast gives the braced list one element type; without it the loop would not compile, as
    // the first label is of a different class.
    for (QLabel *label : {static_cast<QLabel *>(_recordValueLabel), _unitKindLabel, _unitLabel})
        label->clear();
}

void MainViewController::showSaveConfirmation()
{
    const bool landscape = landscapeLayout();
    const int h = m_is568 ? 568 : 480;
    QWidget *host = landscape ? _orientationView : static_cast<QWidget *>(this);
    if (_saveSuccessView->parentWidget() != host)
        _saveSuccessView->setParent(host);
    if (landscape) {
        // These are rounded centres for a box 267 wide: (568 - 267) / 2 = 150.5 gives 151, (480 -
        // 267) / 2 = 106.5 gives 107, and the 27 used in portrait comes from (320 - 267) / 2 =
        // 26.5.
        const int x = m_is568 ? 151 : 107;
        _saveSuccessView->setGeometry(0, 0, h, 320);
        _saveSuccessBoxBgView->setGeometry(x, 73, 267, 174);
        _saveMessageBoxTextLabel->setGeometry(x, 145, 267, 30);
    } else {
        _saveSuccessView->setGeometry(0, 0, 320, h);
        _saveSuccessBoxBgView->setGeometry(27, 153, 267, 174);
        _saveMessageBoxTextLabel->setGeometry(27, 225, 267, 30);
    }
    // Made transparent before it is shown, so no opaque frame flashes up ahead of the fade.
    setAlpha(_saveSuccessView, 0.0);
    _saveSuccessView->show();
    _saveSuccessView->raise();
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(_saveSuccessView->graphicsEffect());
    // If the view has no opacity effect there is nothing to animate; fade stays null and the view
    // is made opaque directly. The same branch serves when animations are off, and deleting a null
    // pointer does nothing.
    auto *fade = effect ? new QPropertyAnimation(effect, "opacity", _saveSuccessView) : nullptr;
    if (fade && animationsEnabled()) {
        fade->setDuration(300);
        fade->setStartValue(0.0);
        // Opaque at its height: the digits changing under it would show through.
        fade->setEndValue(1.0);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        delete fade;
        setAlpha(_saveSuccessView, 1.0);
    }
    // The timer may fire after the view is gone, so it holds a QPointer, which turns null when the
    // widget is destroyed. The 1500 ms include the 300 ms fade, leaving about 1200 fully opaque.
    QPointer<QWidget> view(_saveSuccessView);
    m_timers.singleShot(1500, [view] {
        if (view)
            setAlpha(view, 0.0);
    });
}

void MainViewController::showRenameWhenThereIsAReading()
{
    // Uses m_recording without a test, so the session must exist. It is called after each stored
    // reading and each state change, which keeps the button in step with the number of readings.
    _modifyNameButton->setVisible(
        PointRenamer::canRename(m_recording->isRecording(), int(m_recording->detailDataArray().size())));
}

void MainViewController::applyRecordKeysEnabled()
{
    // May be called while the screen is still being built, before the record keys exist.
    if (!mainView || !_record4HBtn)
        return;
    // Reads the pointer instead of calling recording(), so asking about the keys never creates the
    // session. With no session the last three answers are false and only the link has a say.
    const RecordingSession *s = m_recording;
    const bool keysEnabled = RecordKeyRule::enabled(
        {bluetoothConnect, s && s->isRecording(), s && s->state() == RecordingSession::State::Scheduled,
         s && s->unitAlertUp()});
    mainView->setRecordButtonEnable(keysEnabled);
    _record4HBtn->setEnabled(keysEnabled);
}

void MainViewController::applyShareEnabled()
{
    // While recording the recording's own steps set it (it saves then).
    if (isRecording || (m_recording && m_recording->isRecording()))
        return;
    // With no recording under way, sharing depends on the link alone. Both buttons get the same
    // state, and either may still be missing.
    const bool on = bluetoothConnect;
    for (QWidget *button : {static_cast<QWidget *>(_shareButton), static_cast<QWidget *>(_naviTop4SaveButton)})
        if (button)
            button->setEnabled(on);
}

void MainViewController::applyLinkedKeys()
{
    applyRecordKeysEnabled();
    applyShareEnabled();
}

void MainViewController::followShareRule()
{
    // Has to be called after bindRecording(), and once: each call adds another set of connections.
    // Qt runs slots in the order they were connected, so these get the last word on the Share
    // button.
    if (!m_recording)
        return;
    // After the save's own handlers, which turn Share on again.
    connect(m_recording, &RecordingSession::changed, this, [this] { applyShareEnabled(); });
    connect(m_recording, &RecordingSession::saveFinished, this, [this] { applyShareEnabled(); });
    connect(m_recording, &RecordingSession::saveWaiting, this, [this] { applyShareEnabled(); });
}

void MainViewController::applyRecordingState()
{
    using State = RecordingSession::State;
    const RecordingSession &s = *m_recording;
    const State state = s.state();
    // What the bar shows next follows every reading taken before this change.
    flushRecordBar();
    // The screen keeps its own copies of the session's values for code that reads the members.
    // They are taken before the early return below, so they are also right while the dialog is
    // open.
    isRecording = s.isRecording();
    savedName = s.savedName();
    isEngineerRecord = s.isEngineerRecord();
    engineerNeedRecord = s.engineerNeedRecord();
    historyModel = s.historyModel();
    engineerRecordModel = s.engineerRecordModel();
    changeUnitFlag = s.changeUnitFlag();
    currentRecordID = s.currentRecordID();
    autoRecordCurrentIndex = s.autoRecordCurrentIndex();
    sampleRateFloat = s.sampleRateFloat();
    sampleModelSize = s.sampleModelSize();
    countDown = s.countDown();
    timerUserLess = s.timerUserLess();
    lastRecordUnit = s.lastRecordUnit();

    // Armed covers everything from the accepted dialog to the end of the recording, including the
    // wait for a key or a scheduled time. It drives the layout; whether readings are being taken
    // is a narrower question, answered by running and manual.
    const bool armed = state == State::WaitingForKey || state == State::Scheduled || state == State::RecordingAuto ||
                       state == State::RecordingManual;
    if (state == State::DialogOpen)
        return;   // the dialog covers the screen; nothing below changes yet
    const bool portrait = !landscapeLayout();
    showRenameWhenThereIsAReading();
    upSwipeGestureRecognizer->setEnabled(!armed);
    downSwipeGestureRecognizer->setEnabled(!armed);
    mainView->setGeometry(LiveLayout::mainViewFrame(m_is568, armed));
    _tabView->setVisible(!armed);
    _topMenuButton->setEnabled(!armed);
    _recordEditView->setVisible(armed);
    _naviTop4HorView->setVisible(armed);
    const QString title = armed ? s.recordingName() : LiveSupport::text(QStringLiteral("METER_BACK"));
    _topNavigationBgBtn->setTitle(title);
    // Must follow setTitle(), because the font is fitted to the text the button holds at that
    // moment.
    fitNavigationTitle();
    _naviTopTitleLabel->setText(title);
    // The landscape count stays only while a recording has readings, so a number from the previous
    // recording does not stand beside the new title.
    if (!armed || s.detailDataArray().empty())
        _recordCount4HorLabel->clear();
    const QString bar = armed ? QStringLiteral("Home_Tab_Up_Bg2") : QStringLiteral("home_tab_up_bg");
    setButtonBackground(_topNavigationBgBtn, bar, bar);

    const bool running = state == State::RecordingAuto;
    applyRecordKeysEnabled();
    if (running) {
        mainView->setRecordButtonImage(QStringLiteral("Home_Meter_Button_Stop"), QStringLiteral("Home_Meter_Button_Stop_Down"));
        setButtonBackground(_record4HBtn, QStringLiteral("Home_Meter_H_Button_Stop"));
    } else {
        mainView->setRecordButtonImage(QStringLiteral("home_meter_button_record"),
                                       QStringLiteral("home_meter_button_record_down"));
        setButtonBackground(_record4HBtn, QStringLiteral("home_meter_h_button_record"));
    }
    // Only a start planned for later can be called off with these buttons; a running recording is
    // ended by the record key or by Save.
    _cancelButton->setVisible(state == State::Scheduled);
    _naviTopCancelButton->setVisible(state == State::Scheduled);

    const bool manual = state == State::RecordingManual;
    if (armed) {
        _shareButton->setTitle(LiveSupport::text(QStringLiteral("Save_Title")));
        setButtonBackground(_shareButton, QStringLiteral("Button_Save"));
        _shareButton->setVisible(manual);
        _naviTop4SaveButton->setVisible(manual);
        _graphModiButton->setEnabled(manual);
        _modifyNameButton->setEnabled(manual);
        // The hint is shown only until the first reading, after which the same label carries the
        // count. A scheduled start gets no hint here, and the label keeps its text.
        if (s.detailDataArray().empty()) {
            if (manual)
                _recordChildLabel->setText(LiveSupport::text(QStringLiteral("Main_Before_Record_tips_manual")));
            else if (state == State::WaitingForKey)
                _recordChildLabel->setText(LiveSupport::text(QStringLiteral("Main_Before_Record_tips_auto")));
        }
        if (manual) {
            mainView->setChatViewTouchable(false);
            heartBeatHorView->setTouchable(false);
        }
        if (portrait) {
            // The order matters: the last one raised lies on top, so the record bar ends up above
            // the main view.
            mainView->raise();
            _recordEditView->raise();
        }
    } else {
        _shareButton->setTitle(LiveSupport::text(QStringLiteral("Share_Title")));
        setButtonBackground(_shareButton, QStringLiteral("button_bg"));
        _shareButton->show();
        _naviTop4SaveButton->show();
        _graphPopView->hide();
        // viewPosition() is left out in landscape, where only the buttons and the menu are put
        // back.
        if (portrait)
            viewPosition();
    }
}
