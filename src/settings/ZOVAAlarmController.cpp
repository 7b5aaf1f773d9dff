/*
 * Builds the alarm editor screen and passes input and texts between its widgets and
 * StandaloneAlarmModel. A tap on a row goes to fieldButton(), which loads the wheels from the
 * model; a wheel move goes to pickerMoved(), which changes the model and then calls refresh() to
 * copy its texts into the labels. Done asks the model to check and store the limits, while the
 * switch goes to the model as soon as it moves.
 */
#include "ZOVAAlarmController.h"

#include "I18NDriver.h"
#include "PageBackground.h"
#include "UISwitch.h"
#include "WheelPicker.h"
#include "ZOVANavigationBar.h"
#include "DarkLook.h"

#include <QLabel>
#include <QPushButton>

namespace {
QString tr18(const char *key)
{
    return I18NDriver::defaultDriver().getString(QString::fromLatin1(key));
}

const QString kRowStyle = QStringLiteral(
    "QPushButton { background: %1; border: none; border-bottom: 1px solid %2; }"
    "QPushButton:pressed { background: %3; }").arg(DarkLook::Row, DarkLook::Line, DarkLook::Pressed);
} // namespace

ZOVAAlarmController::ZOVAAlarmController(QWidget *parent) : ZOVARootController(QStringLiteral("ZOVAAlarmController"), parent)
{
}

// The row becomes a child of m_alermSettingView, so that view has to exist before the first call.
// The value label comes back through `value` for refresh() to fill.
QPushButton *ZOVAAlarmController::makeRow(int y, const char *captionKey, QLabel **value)
{
    auto *row = new QPushButton(m_alermSettingView);
    row->setGeometry(0, y, 320, 44);
    row->setStyleSheet(kRowStyle);
    auto *caption = new QLabel(tr18(captionKey), row);
    caption->setGeometry(15, 0, 140, 44);
    caption->setStyleSheet(QStringLiteral("color: %1; font-size: 15px; background: transparent;").arg(DarkLook::Text));
    *value = new QLabel(row);
    (*value)->setGeometry(150, 0, 155, 44);
    (*value)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    (*value)->setStyleSheet(QStringLiteral("color: %1; font-size: 15px; background: transparent;").arg(DarkLook::Accent));
    // The labels cover most of the button; letting the mouse through them makes a press there land
    // on the button itself.
    for (QLabel *l : {caption, *value})
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return row;
}

void ZOVAAlarmController::viewDidLoad()
{
    fillPageBackground(this);
    setTitle(tr18("Alarm_title"));
    initLeftButtonItem(tr18("Cancel_Title"), [this] { cancelBtnAction(); });
    initRightButtonItem(tr18("Done_Title"), [this] { doneBtnAction(); });

    auto *switchRow = new QWidget(this);
    switchRow->setObjectName(QStringLiteral("switchRow"));
    // Lets a plain QWidget paint the background from its style sheet. The selector by object name
    // keeps that background off the caption and the switch inside.
    switchRow->setAttribute(Qt::WA_StyledBackground);
    switchRow->setStyleSheet(QStringLiteral("#switchRow { background: %1; }").arg(DarkLook::Row));
    switchRow->setGeometry(0, ZOVANavigationBar::Height + 16, 320, 44);
    auto *switchCaption = new QLabel(tr18("Alarm_switch"), switchRow);
    switchCaption->setGeometry(15, 0, 200, 44);
    switchCaption->setStyleSheet(QStringLiteral("color: %1; font-size: 15px;").arg(DarkLook::Text));
    m_alarmSwitch = new UISwitch(switchRow);
    m_alarmSwitch->setGeometry(226, 8, 79, 27);
    connect(m_alarmSwitch, &UISwitch::valueChanged, this, &ZOVAAlarmController::alarmSwitchValueChange);

    m_alermSettingView = new QWidget(this);
    // The height holds three rows of 44 points, at 0, 44 and 88.
    m_alermSettingView->setGeometry(0, ZOVANavigationBar::Height + 76, 320, 132);
    connect(makeRow(0, "Alarm_type", &m_typeUnitLabel), &QPushButton::clicked, this, &ZOVAAlarmController::typeButtonAction);
    connect(makeRow(44, "Alarm_max", &m_maxAlarmValueLabel), &QPushButton::clicked, this,
            &ZOVAAlarmController::maxValueButtonAction);
    connect(makeRow(88, "Alarm_min", &m_minAlarmValueLabel), &QPushButton::clicked, this,
            &ZOVAAlarmController::minValueButtonAction);

    m_valuePickerView = new WheelPicker(this);
    m_valuePickerView->hide();
    connect(m_valuePickerView, &WheelPicker::rowSelected, this, &ZOVAAlarmController::pickerMoved);

    // Read only after the views are made: refresh() writes to the labels from makeRow(), and the
    // switch handler uses both the setting view and the picker.
    m_model.initSettingData();
    m_alarmSwitch->setOn(m_model.switchOn());
    m_alermSettingView->setVisible(m_model.switchOn());
    refresh();
}

void ZOVAAlarmController::refresh()
{
    m_maxAlarmValueLabel->setText(m_model.maxText());
    m_minAlarmValueLabel->setText(m_model.minText());
    m_typeUnitLabel->setText(m_model.typeUnit());
}

void ZOVAAlarmController::fieldButton(StandaloneAlarmModel::Fun fun)
{
    // True for the wheels of any field. With the upper limit's wheels open, a tap on the lower
    // limit just hides them, and the next tap opens its own.
    const bool shown = m_valuePickerView->isVisible();
    // A second tap on type or lower limit only hides the wheels; the upper limit toggles them.
    if (shown && fun != StandaloneAlarmModel::Upper) {
        m_valuePickerView->hide();
        return;
    }
    // Has to come before wheelRows(), which builds its lists from the field and type set here.
    const QList<int> rows = m_model.openWheels(fun);
    const QList<QStringList> wheels = m_model.wheelRows();
    m_valuePickerView->setNumberOfComponents(int(wheels.size()));
    for (int c = 0; c < wheels.size(); ++c) {
        m_valuePickerView->setRows(c, wheels.at(c));
        m_valuePickerView->selectRow(rows.value(c), c, true);
    }
    // Only the upper limit gets here with the wheels shown. They are reloaded for it and then
    // hidden, so the model now has Upper as its field even if another one was open.
    m_valuePickerView->setVisible(!(shown && fun == StandaloneAlarmModel::Upper));
    m_valuePickerView->raise();
}

void ZOVAAlarmController::pickerMoved(int row, int component)
{
    if (m_model.funIndex() == StandaloneAlarmModel::TypeAndUnit) {
        if (component == 0) {
            m_model.selectType(row);
            // Each type has its own units, so the second wheel is refilled once the model has the
            // new type.
            m_valuePickerView->setRows(1, m_model.wheelRows().value(1));
        } else {
            m_model.selectUnit(row);
        }
    } else {
        // The signal names only the wheel that moved, but the limit is the sum of all three, so
        // the rows are read from the picker.
        m_model.selectDigits(m_valuePickerView->selectedRowInComponent(0), m_valuePickerView->selectedRowInComponent(1),
                             m_valuePickerView->selectedRowInComponent(2));
    }
    refresh();
}

void ZOVAAlarmController::doneBtnAction()
{
    // On refusal the screen stays open with the edited limits, so they can be corrected.
    if (!m_model.doneBtnAction()) {
        showAlert({0, tr18("Warning_Title"), tr18("ALARM_MAX_L_MIN_MSG"), {tr18("Ok_Title")}, 0});
        return;
    }
    dismissScreen(true);
}

void ZOVAAlarmController::cancelBtnAction()
{
    // The edited limits are dropped with the screen, but a switch change has already been stored
    // and stays.
    dismissScreen(true);
}

void ZOVAAlarmController::alarmSwitchValueChange(bool on)
{
    m_model.alarmSwitchValueChange(on);
    m_alermSettingView->setVisible(on);
    // Without this the wheels would stay open for a field whose row has just been hidden.
    if (!on)
        m_valuePickerView->hide();
}

void ZOVAAlarmController::resizeEvent(QResizeEvent *event)
{
    ZOVARootController::resizeEvent(event);
    navigationBar()->setGeometry(0, 0, width(), ZOVANavigationBar::Height);
    // A resize can arrive before viewDidLoad() has made the picker. It takes the lowest 216
    // points: at a height of 480 it starts at 264.
    if (m_valuePickerView)
        m_valuePickerView->setGeometry(0, height() - 216, width(), 216);
}
