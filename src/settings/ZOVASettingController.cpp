/*
 * Builds a scrolling settings page from hand-placed rows and keeps it in step with two models.
 * viewDidLoad makes the views, wires them and then loads the stored state, so the other methods
 * rely on it having run; resizeEvent alone checks for that. A press on a value row opens a wheel
 * picker, a moved wheel goes to the model through select, and the model's answer returns to wheels
 * and labels. Apart from the new-alarm switch, which closes the page, the switches store their
 * value as they flip, and two of them also shift the rows below through layoutPage.
 */
#include "ZOVASettingController.h"

#include "Alert.h"
#include "I18NDriver.h"
#include "ImageView.h"
#include "SettingManager.h"
#include "UISwitch.h"
#include "WheelPicker.h"
#include "ZOVANavigationBar.h"
#include "DarkLook.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace {
QString tr18(const char *key)
{
    return I18NDriver::defaultDriver().getString(QString::fromLatin1(key));
}

constexpr int PageWidth = 320;
constexpr int PageHeight = 1000;
constexpr int PickerHeight = 216;

// The label lets presses through, so a caption lying over a row's button does not swallow the
// click.
QLabel *caption(QWidget *parent, const QRect &frame, const QString &text, int pixels = 15)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(frame);
    QFont f = label->font();
    f.setPixelSize(pixels);
    f.setBold(true);
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(DarkLook::Caption));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

QWidget *panel(QWidget *parent, const QRect &frame)
{
    auto *w = new QWidget(parent);
    w->setGeometry(frame);
    // A plain QWidget needs this attribute to paint the background and border given by a style
    // sheet.
    w->setAttribute(Qt::WA_StyledBackground);
    // These rules carry no selector, so they also reach the child widgets; that is why makeRow
    // clears background and border on the value label and the button.
    w->setStyleSheet(QStringLiteral("background: %1; border-bottom: 1px solid %2;").arg(DarkLook::Row, DarkLook::Line));
    return w;
}
} // namespace

ZOVASettingController::ZOVASettingController(bool tall, QWidget *parent)
    : ZOVARootController(tall ? QStringLiteral("ZOVASettingController568h") : QStringLiteral("ZOVASettingController"), parent)
    , m_tall(tall)
{
}

// Builds a panel with the caption on the left, the value on the right and one button over the
// whole row. In a 320 wide row the value runs from x 150 for 320 - 164 = 156 pixels, ending at
// 306, which leaves the same 14 pixel margin as the caption. The label and button are handed back
// through the two pointers, which must not be null.
QWidget *ZOVASettingController::makeRow(QWidget *parent, const QRect &frame, const char *captionKey, QLabel **value,
                                        QPushButton **button)
{
    QWidget *row = panel(parent, frame);
    caption(row, QRect(14, 0, 150, frame.height()), tr18(captionKey));
    *value = new QLabel(row);
    (*value)->setGeometry(150, 0, frame.width() - 164, frame.height());
    (*value)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont f = (*value)->font();
    f.setPixelSize(15);
    (*value)->setFont(f);
    (*value)->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(DarkLook::Accent));
    (*value)->setAttribute(Qt::WA_TransparentForMouseEvents);
    *button = new QPushButton(row);
    (*button)->setGeometry(0, 0, frame.width(), frame.height());
    (*button)->setFlat(true);
    (*button)->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"
                                            "QPushButton:pressed { background: %1; }"
                                            "QPushButton:disabled { background: %2; }")
                                 .arg(AppStyle::css(AppStyle::Accent, 40), AppStyle::css(AppStyle::Page, 160)));
    (*button)->lower();
    return row;
}

// The caption and the switch become direct children of the parent, with no row widget between, so
// the frame is in the parent's coordinates. QRect::right() is x + width - 1, so a 320 wide row
// puts the switch at 319 - 90 = 229, and a height of 53 puts it (53 - 27) / 2 = 13 below the row's
// top.
UISwitch *ZOVASettingController::makeSwitchRow(QWidget *parent, const QRect &frame, const char *captionKey)
{
    caption(parent, QRect(frame.x() + 14, frame.y(), 200, frame.height()), tr18(captionKey));
    auto *sw = new UISwitch(parent);
    sw->setGeometry(frame.right() - 90, frame.y() + (frame.height() - 27) / 2, 79, 27);
    return sw;
}

void ZOVASettingController::viewDidLoad()
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, DarkLook::colour(DarkLook::Page));
    setPalette(pal);

    setTitle(tr18("Setting_title"));
    initLeftButtonItem(tr18("Cancel_Title"), [this] { cancelButtonAction(); });
    initRightButtonItem(tr18("Done_Title"), [this] { doneButtonAction(); });

    m_mainScrollView = new QScrollArea(this);
    m_mainScrollView->setFrameShape(QFrame::NoFrame);
    m_mainScrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_mainScrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The page keeps its own 320 x 1000 size whatever the window's, and the scroll area moves over
    // it.
    m_mainScrollView->setWidgetResizable(false);
    m_page = new QWidget;
    m_page->setObjectName(QStringLiteral("settingsPage"));
    // The id selector keeps this background from spreading to the widgets on the page.
    m_page->setStyleSheet(QStringLiteral("#settingsPage { background: %1; }").arg(DarkLook::Page));
    m_page->resize(PageWidth, PageHeight);
    m_mainScrollView->setWidget(m_page);

    auto *normalTitle = new ImageView(QPixmap::fromImage(I18NDriver::defaultDriver().getImage("Setting_normail_title_image")), m_page);
    normalTitle->setGeometry(0, 0, PageWidth, 30);

    // Recording: the auto-record row, and under it (while on) the four parameter rows.
    m_autoRecordBgButton = panel(m_page, QRect(0, 33, PageWidth, 53));
    // Two versions of the recording block share the top at y 33: the bare panel for off, and this
    // view for on, whose first 53 pixels repeat that panel above four rows of 46. The switch sits
    // in a third view over both, so it stays put while layoutPage swaps what lies beneath.
    m_autoRecordOnView = new QWidget(m_page);
    m_autoRecordOnView->setGeometry(0, 33, PageWidth, 240);
    QPushButton *sampleRateButton = nullptr;
    QPushButton *startRecordButton = nullptr;
    QPushButton *recordTimeButton = nullptr;
    panel(m_autoRecordOnView, QRect(0, 0, PageWidth, 53));
    makeRow(m_autoRecordOnView, QRect(0, 53, PageWidth, 46), "Setting_sample_rate_title", &m_sampleRateLabel, &sampleRateButton);
    makeRow(m_autoRecordOnView, QRect(0, 99, PageWidth, 46), "Setting_sample_size_title", &m_sampleSizeLabel, &m_sampleSizeButton);
    makeRow(m_autoRecordOnView, QRect(0, 145, PageWidth, 46), "Setting_start_record_title", &m_startRecordLabel, &startRecordButton);
    makeRow(m_autoRecordOnView, QRect(0, 191, PageWidth, 46), "Setting_record_time_title", &m_recordTimeLabel, &recordTimeButton);
    m_autoRecordView = new QWidget(m_page);
    m_autoRecordView->setGeometry(0, 33, PageWidth, 53);
    m_autoRecordSwitch = makeSwitchRow(m_autoRecordView, QRect(0, 0, PageWidth, 53), "Setting_auto_record_title");

    // Voice report with its interval, and GPS.
    m_voiceView = new QWidget(m_page);
    m_voiceView->resize(PageWidth, 166);
    // The voice block follows the same pattern: a bare panel for off, a panel with the interval
    // row for on, and the switch row made after both so that it lies on top.
    m_recordSingeView = panel(m_voiceView, QRect(0, 4, PageWidth, 55));
    m_voiceReportView = new QWidget(m_voiceView);
    m_voiceReportView->setGeometry(0, 4, PageWidth, 105);
    panel(m_voiceReportView, QRect(0, 0, PageWidth, 55));
    QPushButton *intervalButton = nullptr;
    makeRow(m_voiceReportView, QRect(0, 55, PageWidth, 46), "Setting_report_interval_title", &m_reportIntevalLabel, &intervalButton);
    auto *voiceRow = new QWidget(m_voiceView);
    voiceRow->setGeometry(0, 4, PageWidth, 55);
    m_voiceReporSwitch = makeSwitchRow(voiceRow, QRect(0, 0, PageWidth, 55), "Setting_voice_report_title");
    m_gpsView = panel(m_voiceView, QRect(0, 103, PageWidth, 59));
    m_gpsSwitch = makeSwitchRow(m_gpsView, QRect(0, 0, PageWidth, 59), "Setting_gps_title");

    m_unitChangeAlarmView = panel(m_page, QRect(0, 0, PageWidth, 59));
    m_unitChangeSwitch = makeSwitchRow(m_unitChangeAlarmView, QRect(0, 0, PageWidth, 59), "Setting_unitChange_title");

    // The single alarm.
    m_alarmView = new QWidget(m_page);
    m_alarmView->resize(PageWidth, 160);
    auto *warnTitle = new ImageView(QPixmap::fromImage(I18NDriver::defaultDriver().getImage("Setting_warn_title_image")), m_alarmView);
    warnTitle->setGeometry(0, 0, PageWidth, 30);
    QPushButton *typeButton = nullptr;
    QPushButton *maxValueButton = nullptr;
    QPushButton *minValueButton = nullptr;
    makeRow(m_alarmView, QRect(0, 30, PageWidth, 26), "Alarm_type", &m_typeUnitLabel, &typeButton);
    makeRow(m_alarmView, QRect(0, 56, PageWidth, 26), "Alarm_max", &m_maxAlarmValueLabel, &maxValueButton);
    makeRow(m_alarmView, QRect(0, 82, PageWidth, 26), "Alarm_min", &m_minAlarmValueLabel, &minValueButton);
    panel(m_alarmView, QRect(0, 108, PageWidth, 52));
    m_singleAlarmSwitch = makeSwitchRow(m_alarmView, QRect(0, 108, PageWidth, 26), "Setting_single_alarm_title");
    m_newAlarmSwitch = makeSwitchRow(m_alarmView, QRect(0, 134, PageWidth, 26), "Setting_new_alarm_title");
    // These rows are only 26 high, so the switches shrink to 57 x 22. Moving x from 229 to 251
    // keeps the right edge in line with the larger ones: 251 + 57 = 308 = 229 + 79.
    for (UISwitch *sw : {m_singleAlarmSwitch, m_newAlarmSwitch})
        sw->setGeometry(sw->x() + 22, sw->y() + 2, 57, 22);

    // The pickers are children of the controller, not of the page, so they stay at the bottom
    // while the page scrolls. They are hidden explicitly because the open methods test isHidden.
    m_valuePicker = new WheelPicker(this);
    m_valuePicker->hide();
    m_valuePickerView = new WheelPicker(this);
    m_valuePickerView->hide();
    connect(m_valuePicker, &WheelPicker::rowSelected, this, &ZOVASettingController::valuePickerMoved);
    connect(m_valuePickerView, &WheelPicker::rowSelected, this, &ZOVASettingController::alarmPickerMoved);
    // A press anywhere else closes the wheels and still acts on what it hit (a switch flips);
    // closing the alarm wheels checks the limits. The row buttons keep their own rule.
    connect(m_valuePicker, &WheelPicker::pressedOutside, this, [this](QWidget *target) {
        // Closing here on a row button would leave both pickers hidden by the time its click
        // arrives, and the click would open the wheels again instead of closing them.
        if (!m_rowButtons.contains(target))
            m_valuePicker->hide();
    });
    connect(m_valuePickerView, &WheelPicker::pressedOutside, this, [this](QWidget *target) {
        if (!m_rowButtons.contains(target))
            hidePicker();
    });

    // Every button that opens wheels must be in this list, or a second press on it would not
    // simply close them.
    m_rowButtons = {intervalButton, sampleRateButton, m_sampleSizeButton, startRecordButton, recordTimeButton,
                    typeButton, minValueButton, maxValueButton};
    connect(intervalButton, &QPushButton::clicked, this, [this] { openWheelSet(RecordingSettingsModel::ReportInterval); });
    connect(sampleRateButton, &QPushButton::clicked, this, [this] { openWheelSet(RecordingSettingsModel::SampleRate); });
    connect(m_sampleSizeButton, &QPushButton::clicked, this, [this] { openWheelSet(RecordingSettingsModel::SampleSize); });
    connect(startRecordButton, &QPushButton::clicked, this, [this] { openWheelSet(RecordingSettingsModel::StartRecord); });
    connect(recordTimeButton, &QPushButton::clicked, this, [this] { openWheelSet(RecordingSettingsModel::RecordTime); });
    connect(typeButton, &QPushButton::clicked, this, [this] { alarmButtonAction(SingleAlarmModel::Type); });
    connect(minValueButton, &QPushButton::clicked, this, [this] { alarmButtonAction(SingleAlarmModel::Lower); });
    connect(maxValueButton, &QPushButton::clicked, this, [this] { alarmButtonAction(SingleAlarmModel::Upper); });

    connect(m_autoRecordSwitch, &UISwitch::valueChanged, this, [this](bool on) {
        layoutPage();
        SettingManager::setAutoRecord(on);
    });
    connect(m_voiceReporSwitch, &UISwitch::valueChanged, this, [this](bool on) {
        SettingManager::setVoiceReporting(on);
        layoutPage();
    });
    connect(m_gpsSwitch, &UISwitch::valueChanged, this, [](bool on) { SettingManager::setGPS(on); });
    connect(m_unitChangeSwitch, &UISwitch::valueChanged, this, [](bool on) { SettingManager::setUnitChange(on); });
    connect(m_singleAlarmSwitch, &UISwitch::valueChanged, this, [](bool on) { SingleAlarmModel::singleAlarmValueChange(on); });
    // This switch stores nothing: turning it on leaves the page, without the checks that Done
    // makes.
    connect(m_newAlarmSwitch, &UISwitch::valueChanged, this, [this](bool on) {
        if (on)
            dismissController();
    });

    // The switches take their stored state before layoutPage, which reads two of them to place the
    // rows.
    m_autoRecordSwitch->setOn(SettingManager::isAutoRecord());
    m_voiceReporSwitch->setOn(SettingManager::isVoiceReporting());
    m_gpsSwitch->setOn(SettingManager::isGPS());
    m_unitChangeSwitch->setOn(SettingManager::isUnitChange());

    // Both models must be loaded before refreshLabels copies their texts.
    m_recording.load();
    m_alarm.load();
    m_singleAlarmSwitch->setOn(SingleAlarmModel::singleAlarmOn());
    layoutPage();
    refreshLabels();
}

void ZOVASettingController::resizeEvent(QResizeEvent *event)
{
    ZOVARootController::resizeEvent(event);
    if (hasNavigationBar())
        navigationBar()->setGeometry(0, 0, width(), ZOVANavigationBar::Height);
    // A resize can arrive before viewDidLoad has made the views; this one test also covers the
    // pickers, which are made in the same run.
    if (!m_mainScrollView)
        return;
    m_mainScrollView->setGeometry(0, ZOVANavigationBar::Height, width(), height() - ZOVANavigationBar::Height);
    for (WheelPicker *picker : {m_valuePicker, m_valuePickerView})
        picker->setGeometry(0, height() - PickerHeight, width(), PickerHeight);
}

// Places the blocks from the top down, each from the position of the one above, so the order of
// the moves matters. With both switches off the voice block is at 86, the unit row at 86 + 166 -
// 45 = 207 and the alarm at 207 + 59 = 266. With both on they are at 263, 429 and 488.
void ZOVASettingController::layoutPage()
{
    const bool autoOn = m_autoRecordSwitch->isOn();
    m_autoRecordBgButton->setVisible(!autoOn);
    m_autoRecordOnView->setVisible(autoOn);
    m_autoRecordView->raise();
    m_voiceView->move(0, autoOn ? 263 : 86);

    const bool voiceOn = m_voiceReporSwitch->isOn();
    m_recordSingeView->setVisible(!voiceOn);
    m_voiceReportView->setVisible(voiceOn);
    const int voiceBottom = m_voiceView->y() + m_voiceView->height();
    // The GPS row lies inside the voice block and moves up 40 when the interval row is gone.
    m_gpsView->move(0, voiceOn ? 103 : 63);
    // The voice block keeps its height of 166 even with the interval row hidden, so the unit row
    // moves up over its empty end. It was created later than the voice block and therefore lies
    // above it and gets the presses there.
    m_unitChangeAlarmView->move(0, voiceOn ? voiceBottom : voiceBottom - 45);
    m_alarmView->move(0, m_unitChangeAlarmView->y() + m_unitChangeAlarmView->height());
    m_page->resize(PageWidth, PageHeight);
}

// Copies the models' texts to the labels and recomputes whether the sample size row may be
// pressed; call it after anything that changes either model.
void ZOVASettingController::refreshLabels()
{
    const auto &l = m_recording.labels();
    m_reportIntevalLabel->setText(l.reportInterval);
    m_sampleRateLabel->setText(l.sampleRate);
    m_sampleSizeLabel->setText(l.sampleSize);
    m_startRecordLabel->setText(l.startRecord);
    m_recordTimeLabel->setText(l.recordTime);
    setRowEnabled(m_sampleSizeButton, l.sampleSizeEnabled);
    m_typeUnitLabel->setText(m_alarm.typeUnitText());
    m_maxAlarmValueLabel->setText(m_alarm.maxText());
    m_minAlarmValueLabel->setText(m_alarm.minText());
}

void ZOVASettingController::setRowEnabled(QPushButton *button, bool enabled)
{
    button->setEnabled(enabled);
    // A row that ignores clicks looks it: caption and value at half opacity.
    QWidget *row = button->parentWidget();
    if (enabled) {
        // Setting a null effect also deletes the old one, which the row owns.
        row->setGraphicsEffect(nullptr);
    } else if (!row->graphicsEffect()) {
        // Made only when the row has no effect yet, so repeated refreshes do not keep replacing
        // it.
        auto *dim = new QGraphicsOpacityEffect(row);
        dim->setOpacity(DisabledRowOpacity);
        row->setGraphicsEffect(dim);
    }
}

// Rebuilds the picker from a wheel set: the number of wheels first, then each wheel's rows, then
// its selection. A wheel without an entry in selected falls back to row 0, the default of
// QList::value.
void ZOVASettingController::showWheels(WheelPicker *picker, const WheelSet &wheels)
{
    picker->setNumberOfComponents(wheels.count());
    for (int c = 0; c < wheels.count(); ++c) {
        picker->setRows(c, wheels.rows[c]);
        picker->selectRow(wheels.selected.value(c), c, true);
    }
}

QList<int> ZOVASettingController::selectedRows(const WheelPicker *picker)
{
    QList<int> rows;
    for (int c = 0; c < picker->numberOfComponents(); ++c)
        rows << picker->selectedRowInComponent(c);
    return rows;
}

void ZOVASettingController::scrollTo(int offset)
{
    // The bar is never shown, but its value still moves the page. With a viewport 500 high the
    // maximum is 1000 - 500 = 500, so an offset of 600 stops at 500.
    QScrollBar *bar = m_mainScrollView->verticalScrollBar();
    bar->setValue(qMin(offset, bar->maximum()));
}

void ZOVASettingController::openWheelSet(int set)
{
    // isHidden looks at the picker's own state, so the test also holds while the page itself is
    // not on screen.
    if (m_valuePicker->isHidden() && m_valuePickerView->isHidden()) {
        showWheels(m_valuePicker, m_recording.open(set));
        // The sets share this picker, so the weights are given anew at each opening; otherwise the
        // 3 to 2 split of the report interval would carry over to the next set.
        m_valuePicker->setComponentWeights(set == RecordingSettingsModel::ReportInterval ? QList<int>{3, 2} : QList<int>{});
        m_valuePicker->show();
        m_valuePicker->raise();
    } else {
        // A second press only closes the wheels (the alarm wheels' page button stays).
        m_valuePickerView->hide();
        m_valuePicker->hide();
    }
}

// The signal's row is ignored: the model gets the selected rows of all the wheels plus the one
// that moved, and the set it returns is put back on the picker.
void ZOVASettingController::valuePickerMoved(int, int component)
{
    showWheels(m_valuePicker, m_recording.select(component, selectedRows(m_valuePicker)));
    refreshLabels();
}

void ZOVASettingController::alarmButtonAction(SingleAlarmModel::Fun fun)
{
    // The model must learn which alarm field was pressed before open() is asked for its wheels.
    // This and the scrolling happen even when the press only closes a picker.
    m_alarm.alarmButtonPressed(fun);
    scrollTo(SingleAlarmModel::scrollOffset(fun, m_tall));
    if (m_valuePicker->isHidden() && m_valuePickerView->isHidden()) {
        const WheelSet wheels = m_alarm.open();
        showWheels(m_valuePickerView, wheels);
        // A set of two wheels is split 3 to 2; another count gets an empty list, so an earlier
        // split is not kept.
        m_valuePickerView->setComponentWeights(wheels.count() == 2 ? QList<int>{3, 2} : QList<int>{});
        m_valuePickerView->show();
        m_valuePickerView->raise();
    } else {
        m_valuePicker->hide();
        m_valuePickerView->hide();
    }
}

void ZOVASettingController::alarmPickerMoved(int, int component)
{
    showWheels(m_valuePickerView, m_alarm.select(component, selectedRows(m_valuePickerView)));
    refreshLabels();
}

void ZOVASettingController::hidePicker()
{
    // The wheels close whatever the limits are; a failed check only shows the warning and leaves
    // the values as they are.
    m_valuePickerView->hide();
    if (!m_alarm.validateMaxMinValue())
        Alert::alert(tr18("Warning_Title"), tr18("ALARM_MAX_L_MIN_MSG"), tr18("Ok_Title"));
}

// The record time is checked first, so only one alert appears even if both checks fail. Either
// failure keeps the page open.
void ZOVASettingController::doneButtonAction()
{
    if (RecordingSettingsModel::recordTimeIsZero()) {
        Alert::alert(QString(), tr18("Record_Time_Cant_Be_0"), tr18("Ok_Title"));
        return;
    }
    if (!m_alarm.validateMaxMinValue()) {
        Alert::alert(tr18("Warning_Title"), tr18("ALARM_MAX_L_MIN_MSG"), tr18("Ok_Title"));
        return;
    }
    dismissController();
}

// Leaves without the checks of doneButtonAction, so the page can be closed whatever the values
// are.
void ZOVASettingController::cancelButtonAction()
{
    dismissController();
}
