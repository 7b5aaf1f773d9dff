/*
 * Declares a page of fixed size that scrolls under a navigation bar, with two wheel pickers laid
 * over its bottom edge. Each picker has its own model: a press fills the wheels from it, and a
 * moved wheel passes the selected rows back, after which the labels are read afresh. The view
 * pointers are null until viewDidLoad has run, so the accessors and actions are of use only after
 * it.
 */
#pragma once

#include "RecordingSettingsModel.h"
#include "SingleAlarmModel.h"
#include "ZOVARootController.h"

// Only pointers to these appear here, so declarations are enough; the two models are held by value
// and need their full headers.
class ImageView;
class QLabel;
class QPushButton;
class QScrollArea;
class UISwitch;
class WheelPicker;

// The modal settings page (320 x 1000, scrolling): recording switches and their five wheel
// sets on one picker, the voice report, GPS and unit-change switches, and the single alarm's
// type and limits on a second picker. Rows come and go with the auto-record and voice
// switches. The rules live in RecordingSettingsModel and SingleAlarmModel.
class ZOVASettingController : public ZOVARootController
{
    Q_OBJECT
public:
    static constexpr qreal DisabledRowOpacity = 0.5;

    explicit ZOVASettingController(bool tall = true, QWidget *parent = nullptr);

    void viewDidLoad() override;

    const RecordingSettingsModel &recording() const { return m_recording; }
    const SingleAlarmModel &alarm() const { return m_alarm; }

    // Views the tests reach.
    QScrollArea *mainScrollView() const { return m_mainScrollView; }
    // This picker serves the recording wheel sets, the next one only the alarm's type and limits.
    WheelPicker *valuePicker() const { return m_valuePicker; }
    WheelPicker *valuePickerView() const { return m_valuePickerView; }
    UISwitch *autoRecordSwitch() const { return m_autoRecordSwitch; }
    UISwitch *voiceReporSwitch() const { return m_voiceReporSwitch; }
    UISwitch *gpsSwitch() const { return m_gpsSwitch; }
    UISwitch *unitChangeSwitch() const { return m_unitChangeSwitch; }
    UISwitch *singleAlarmSwitch() const { return m_singleAlarmSwitch; }
    UISwitch *newAlarmSwitch() const { return m_newAlarmSwitch; }
    QWidget *autoRecordOnView() const { return m_autoRecordOnView; }
    QWidget *voiceView() const { return m_voiceView; }
    QWidget *voiceReportView() const { return m_voiceReportView; }
    QWidget *gpsView() const { return m_gpsView; }
    QWidget *unitChangeAlarmView() const { return m_unitChangeAlarmView; }
    QWidget *alarmView() const { return m_alarmView; }
    // Kept as a member, unlike the other row buttons, because refreshLabels enables and disables
    // it.
    QPushButton *sampleSizeButton() const { return m_sampleSizeButton; }
    QLabel *reportIntevalLabel() const { return m_reportIntevalLabel; }
    QLabel *sampleRateLabel() const { return m_sampleRateLabel; }
    QLabel *sampleSizeLabel() const { return m_sampleSizeLabel; }
    QLabel *startRecordLabel() const { return m_startRecordLabel; }
    QLabel *recordTimeLabel() const { return m_recordTimeLabel; }
    QLabel *typeUnitLabel() const { return m_typeUnitLabel; }
    QLabel *maxAlarmValueLabel() const { return m_maxAlarmValueLabel; }
    QLabel *minAlarmValueLabel() const { return m_minAlarmValueLabel; }

    // The row buttons (wheel sets 1-5) and the alarm buttons.
    void openWheelSet(int set);
    // Opens the alarm wheels only if both pickers are closed; otherwise it closes whichever is
    // open.
    void alarmButtonAction(SingleAlarmModel::Fun fun);
    // Closes the alarm picker alone, then warns if the limits fail the check.
    void hidePicker();
    void doneButtonAction();
    void cancelButtonAction();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Returns the row and fills in value and button, both of which are required.
    QWidget *makeRow(QWidget *parent, const QRect &frame, const char *captionKey, QLabel **value, QPushButton **button);
    UISwitch *makeSwitchRow(QWidget *parent, const QRect &frame, const char *captionKey);
    // Must run after the auto-record or the voice switch changes, since it reads both.
    void layoutPage();
    void showWheels(WheelPicker *picker, const WheelSet &wheels);
    void refreshLabels();
    // Expects the button's direct parent to be the row, as makeRow builds it, and dims that whole
    // row.
    static void setRowEnabled(QPushButton *button, bool enabled);
    void valuePickerMoved(int row, int component);
    void alarmPickerMoved(int row, int component);
    void scrollTo(int offset);
    // One entry per wheel, in component order, as the models' select expects.
    static QList<int> selectedRows(const WheelPicker *picker);

    // Passed on to SingleAlarmModel::scrollOffset, which picks the scroll position for an alarm
    // row.
    bool m_tall;
    RecordingSettingsModel m_recording;
    SingleAlarmModel m_alarm;
    // Also tells resizeEvent whether the views exist yet.
    QScrollArea *m_mainScrollView = nullptr;
    QWidget *m_page = nullptr;
    WheelPicker *m_valuePicker = nullptr;
    WheelPicker *m_valuePickerView = nullptr;
    // Presses on these are theirs to handle while a wheel is open.
    QList<QWidget *> m_rowButtons;
    QWidget *m_autoRecordView = nullptr;
    // Shown while auto-record is off; m_autoRecordOnView takes its place while it is on.
    QWidget *m_autoRecordBgButton = nullptr;
    QWidget *m_autoRecordOnView = nullptr;
    QWidget *m_voiceView = nullptr;
    QWidget *m_voiceReportView = nullptr;
    // Shown while the voice report is off, in the place of m_voiceReportView.
    QWidget *m_recordSingeView = nullptr;
    // A child of m_voiceView, so its position is relative to that block.
    QWidget *m_gpsView = nullptr;
    QWidget *m_unitChangeAlarmView = nullptr;
    QWidget *m_alarmView = nullptr;
    UISwitch *m_autoRecordSwitch = nullptr;
    UISwitch *m_voiceReporSwitch = nullptr;
    UISwitch *m_gpsSwitch = nullptr;
    UISwitch *m_unitChangeSwitch = nullptr;
    UISwitch *m_singleAlarmSwitch = nullptr;
    UISwitch *m_newAlarmSwitch = nullptr;
    QPushButton *m_sampleSizeButton = nullptr;
    QLabel *m_reportIntevalLabel = nullptr;
    QLabel *m_sampleRateLabel = nullptr;
    QLabel *m_sampleSizeLabel = nullptr;
    QLabel *m_startRecordLabel = nullptr;
    QLabel *m_recordTimeLabel = nullptr;
    QLabel *m_typeUnitLabel = nullptr;
    QLabel *m_maxAlarmValueLabel = nullptr;
    QLabel *m_minAlarmValueLabel = nullptr;
};
