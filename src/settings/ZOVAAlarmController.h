/*
 * Joins one StandaloneAlarmModel, held by value, to the widgets that show it. Input reaches the
 * model through the action methods and pickerMoved(), and refresh() brings the resulting texts
 * back to the labels. The widgets are made in viewDidLoad(), so the actions may run only after it.
 */
#pragma once

#include "StandaloneAlarmModel.h"
#include "ZOVARootController.h"

class QLabel;
class QPushButton;
class UISwitch;
class WheelPicker;

// The stand-alone alarm editor (Developer menu): the switch, the type/unit and the two
// limits on one picker, Done and Cancel. The rules live in StandaloneAlarmModel.
class ZOVAAlarmController : public ZOVARootController
{
    Q_OBJECT
public:
    explicit ZOVAAlarmController(QWidget *parent = nullptr);

    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(int orientation) override { return orientation == 1; }

    const StandaloneAlarmModel &model() const { return m_model; }

    // The three rows differ only in the field they pass on; showing and hiding the wheels is
    // decided in fieldButton().
    void typeButtonAction() { fieldButton(StandaloneAlarmModel::TypeAndUnit); }
    void minValueButtonAction() { fieldButton(StandaloneAlarmModel::Lower); }
    void maxValueButtonAction() { fieldButton(StandaloneAlarmModel::Upper); }
    void doneBtnAction();
    void cancelBtnAction();
    void alarmSwitchValueChange(bool on);

    // This and the other widget getters return null until viewDidLoad() has run.
    UISwitch *alarmSwitch() const { return m_alarmSwitch; }
    QWidget *alermSettingView() const { return m_alermSettingView; }
    WheelPicker *valuePickerView() const { return m_valuePickerView; }
    QLabel *maxAlarmValueLabel() const { return m_maxAlarmValueLabel; }
    QLabel *minAlarmValueLabel() const { return m_minAlarmValueLabel; }
    QLabel *typeUnitLabel() const { return m_typeUnitLabel; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QPushButton *makeRow(int y, const char *captionKey, QLabel **value);
    void fieldButton(StandaloneAlarmModel::Fun fun);
    void pickerMoved(int row, int component);
    void refresh();

    StandaloneAlarmModel m_model;
    UISwitch *m_alarmSwitch = nullptr;
    QWidget *m_alermSettingView = nullptr;
    // Starts as null because resizeEvent() tests it to tell whether the views exist yet.
    WheelPicker *m_valuePickerView = nullptr;
    QLabel *m_maxAlarmValueLabel = nullptr;
    QLabel *m_minAlarmValueLabel = nullptr;
    QLabel *m_typeUnitLabel = nullptr;
};
