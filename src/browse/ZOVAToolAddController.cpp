/*
 * Builds the preset form in viewDidLoad and keeps its labels, its single picker and m_model in
 * step. Tapping a row asks the model to open a set of wheels, reloadWheels fills the picker from
 * the model, and each wheel movement goes back through pickerRowSelected into the model and out to
 * the labels. The typed name stays in the line edit until Done, when it is checked and saved with
 * the model's values. The save answers through a callback, and only a stored preset leaves the
 * screen from there. The model has to be opened before the wheels are filled, because it decides
 * how many there are.
 */
#include "ZOVAToolAddController.h"

#include "Alert.h"
#include "BrowseText.h"
#include "I18NDriver.h"
#include "ImageButton.h"
#include "NameField.h"
#include "SettingManager.h"
#include "WheelPicker.h"
#include "ZOVANavigationBar.h"
#include "DarkLook.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

namespace {
constexpr int PickerHeight = 216;
} // namespace

ZOVAToolAddController::ZOVAToolAddController(bool tall, QWidget *parent)
    : ZOVARootController(tall ? QStringLiteral("ZOVAToolAddController568h") : QStringLiteral("ZOVAToolAddController"), parent)
    , m_tall(tall)
{
}

// Builds one 300 x 44 row at height y of the form. A null valueLabel gives a row without a value
// text and a null action leaves the click unconnected; the name row passes null for both because
// it holds a line edit instead.
ImageButton *ZOVAToolAddController::makeRow(QWidget *content, int y, const char *captionKey, QLabel **valueLabel,
                                            void (ZOVAToolAddController::*action)())
{
    auto *row = new ImageButton(content);
    row->setGeometry(10, y, 300, 44);
    row->setStyleSheet(QString());
    auto *caption = new QLabel(localized(captionKey), row);
    caption->setGeometry(10, 0, 100, 44);
    // Labels lie on top of the button, so they let the mouse through; otherwise a tap on the text
    // would not reach the row.
    caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont bold = caption->font();
    bold.setPixelSize(16);
    bold.setBold(true);
    caption->setFont(bold);
    caption->setStyleSheet(QStringLiteral("color: %1;").arg(DarkLook::Caption));
    if (valueLabel) {
        *valueLabel = new QLabel(row);
        (*valueLabel)->setGeometry(110, 0, 180, 44);
        (*valueLabel)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        (*valueLabel)->setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont f = (*valueLabel)->font();
        f.setPixelSize(16);
        (*valueLabel)->setFont(f);
        (*valueLabel)->setStyleSheet(QStringLiteral("color: %1;").arg(DarkLook::Accent));
    }
    if (action)
        connect(row, &QAbstractButton::clicked, this, action);
    return row;
}

// Creates all widgets that the other methods use without a null check, so the row actions and
// showLabels rely on it having run. The labels are filled last, once makeRow has set the three
// pointers.
void ZOVAToolAddController::viewDidLoad()
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, DarkLook::colour(DarkLook::Page));
    setPalette(pal);

    initLeftButtonItem(localized("Cancel_Title"), [this] { backToMainView(); });
    initRightButtonItem(localized("Done_Title"), [this] { doneButtonAction(); });

    m_scrollView = new QScrollArea(this);
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setWidgetResizable(false);
    m_scrollView->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("editorForm"));
    content->setStyleSheet(QString(QStringLiteral("#editorForm { background: transparent; }"
                                          "ImageButton { background: %1; }")).arg(DarkLook::Row));
    // The 480-point screen scrolls the form so the lower limit clears the picker.
    content->resize(320, m_tall ? 460 : 500);
    m_scrollView->setWidget(content);

    auto *panel = new QWidget(content);
    // Four rows of 44 with a gap of 1 between them make 4 * 45 - 1 = 179, so the panel spans 16 to
    // 195, where the last row (151 + 44) also ends.
    panel->setGeometry(10, 16, 300, 4 * 45 - 1);
    panel->setStyleSheet(QStringLiteral("background: %1; border: 1px solid %2; border-radius: 8px;").arg(DarkLook::Row, DarkLook::Line));
    auto *nameRow = makeRow(content, 16, "Tool_Btn_Name", nullptr, nullptr);
    m_nameTextField = new QLineEdit(nameRow);
    m_nameTextField->setGeometry(110, 6, 180, 32);
    NameField::limit(m_nameTextField);
    m_nameTextField->setPlaceholderText(localized("Tool_Btn_Name_Hints"));
    m_nameTextField->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_nameTextField->setFrame(false);
    m_nameTextField->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; }").arg(DarkLook::Text));
    QFont f = m_nameTextField->font();
    f.setPixelSize(16);
    m_nameTextField->setFont(f);
    // The filter lets eventFilter see the field gain focus without a subclass of QLineEdit.
    m_nameTextField->installEventFilter(this);
    connect(m_nameTextField, &QLineEdit::returnPressed, m_nameTextField, &QWidget::clearFocus);
    makeRow(content, 16 + 45, "Tool_Btn_Type", &m_toolTypeLabel, &ZOVAToolAddController::typeBtnAction);
    makeRow(content, 16 + 90, "Tool_Btn_Max", &m_maxValueLabel, &ZOVAToolAddController::maxBtnAction);
    makeRow(content, 16 + 135, "Tool_Btn_Min", &m_minValueLabel, &ZOVAToolAddController::minBtnAction);
    // Each separator fills the one-pixel gap between two rows: for i = 1 it lies at 16 + 45 - 1 =
    // 60, right after the first row (16 to 59) and before the second, which starts at 61.
    for (int i = 1; i < 4; ++i) {
        auto *line = new QWidget(content);
        line->setGeometry(18, 16 + 45 * i - 1, 284, 1);
        line->setStyleSheet(QStringLiteral("background: %1;").arg(DarkLook::Line));
    }
    // At the bottom of the stacking order the panel neither covers the rows and separators nor
    // takes their clicks.
    panel->lower();

    // The picker belongs to the screen and not to the scrolled form, so it stays at the bottom
    // edge while the form moves.
    m_toolPicker = new WheelPicker(this);
    m_toolPicker->hide();
    connect(m_toolPicker, &WheelPicker::rowSelected, this, &ZOVAToolAddController::pickerRowSelected);

    showLabels();
}

void ZOVAToolAddController::resizeEvent(QResizeEvent *event)
{
    ZOVARootController::resizeEvent(event);
    if (hasNavigationBar())
        navigationBar()->setGeometry(0, 0, width(), ZOVANavigationBar::Height);
    // A resize can arrive before viewDidLoad has built the form. The picker needs no check of its
    // own, since it is created in the same call as the scroll view.
    if (m_scrollView) {
        m_scrollView->setGeometry(0, ZOVANavigationBar::Height, width(), height() - ZOVANavigationBar::Height);
        m_toolPicker->setGeometry(0, height() - PickerHeight, width(), PickerHeight);
    }
}

bool ZOVAToolAddController::eventFilter(QObject *watched, QEvent *event)
{
    // Starting to edit the name hides the wheels.
    if (watched == m_nameTextField && event->type() == QEvent::FocusIn && m_toolPicker)
        hidePicker();
    return ZOVARootController::eventFilter(watched, event);
}

void ZOVAToolAddController::showLabels()
{
    m_toolTypeLabel->setText(m_model.toolTypeText());
    m_maxValueLabel->setText(m_model.maxValueText());
    m_minValueLabel->setText(m_model.minValueText());
}

// Takes the wheel count from the model, so openTypeWheels or openValueWheels must run first. Two
// wheels are type and unit, sharing the width 3 to 2; four are sign, hundreds, tens and units in
// equal parts.
void ZOVAToolAddController::reloadWheels()
{
    const int n = m_model.numberOfComponents();
    m_toolPicker->setNumberOfComponents(n);
    m_toolPicker->setComponentWeights(n == 2 ? QList<int>{3, 2} : QList<int>{1, 1, 1, 1});
    for (int c = 0; c < n; ++c)
        m_toolPicker->setRows(c, m_model.rowTexts(c));
}

void ZOVAToolAddController::hidePicker()
{
    m_toolPicker->hide();
    // Undoes the scrolling that openValueWheels does for the lower limit.
    m_scrollView->verticalScrollBar()->setValue(0);
}

void ZOVAToolAddController::typeBtnAction()
{
    m_nameTextField->clearFocus();
    // An open picker makes any of the three rows act as a close button: with the type wheels
    // showing, a tap on the upper limit only hides them, and a second tap opens the limit wheels.
    if (m_toolPicker->isVisible()) {
        hidePicker();
        return;
    }
    const AlarmLimit::Rows rows = m_model.openTypeWheels();
    reloadWheels();
    m_toolPicker->selectRow(rows.type, 0, true);
    m_toolPicker->selectRow(rows.unit, 1, true);
    m_toolPicker->show();
    m_toolPicker->raise();
}

// Serves both limits with the same four wheels; the model remembers which limit is being edited,
// so later wheel movements need not say so.
void ZOVAToolAddController::openValueWheels(bool upper)
{
    m_nameTextField->clearFocus();
    if (m_toolPicker->isVisible()) {
        hidePicker();
        return;
    }
    const auto [sign, rows] = m_model.openValueWheels(upper);
    reloadWheels();
    m_toolPicker->selectRow(sign, 0, true);
    m_toolPicker->selectRow(rows.hundreds, 1, true);
    m_toolPicker->selectRow(rows.tens, 2, true);
    m_toolPicker->selectRow(rows.units, 3, true);
    // In the short layout the lower limit's row starts at 151 in the form; scrolling by 60 lifts
    // it to 91 from the top of the view. The upper rows need no such shift.
    if (!upper && !m_tall)
        m_scrollView->verticalScrollBar()->setValue(60);
    m_toolPicker->show();
    m_toolPicker->raise();
}

void ZOVAToolAddController::maxBtnAction()
{
    openValueWheels(true);
}

void ZOVAToolAddController::minBtnAction()
{
    openValueWheels(false);
}

// Reads all wheels afresh instead of using the reported row, because the model takes a complete
// combination. The component matters only for the type wheels.
void ZOVAToolAddController::pickerRowSelected(int, int component)
{
    if (m_model.pickerViewIndex() == 1) {
        m_model.valueWheelsMoved(m_toolPicker->selectedRowInComponent(0), m_toolPicker->selectedRowInComponent(1),
                                 m_toolPicker->selectedRowInComponent(2), m_toolPicker->selectedRowInComponent(3));
    } else {
        const int typeRow = m_toolPicker->selectedRowInComponent(0);
        const int unitRow = m_model.typeWheelsMoved(typeRow, m_toolPicker->selectedRowInComponent(1));
        // A new type brings its own units, so the unit wheel is refilled and set to the row the
        // model chose. When only the unit moved, its rows are left alone.
        if (component == 0) {
            m_toolPicker->setRows(1, m_model.rowTexts(1));
            m_toolPicker->selectRow(unitRow, 1);
        }
    }
    showLabels();
}

void ZOVAToolAddController::backToMainView()
{
    popScreen(true);
}

void ZOVAToolAddController::doneButtonAction()
{
    const QString name = m_nameTextField->text();
    const auto check = m_model.check(name);
    if (check != AlarmPresetEditorModel::Check::Ok) {
        Alert::alert(localized("Warning_Title"),
                     I18NDriver::defaultDriver().getString(AlarmPresetEditorModel::messageKey(check)),
                     localized("Ok_Title"));
        return;
    }
    // One save at a time: a second Done while the store answers would store the preset twice.
    if (m_saving)
        return;
    m_saving = true;
    m_model.save(name, this, [this](bool stored) {
        // Cleared before the result is looked at, so that after a failed save the form stays open
        // and Done works again.
        m_saving = false;
        if (!stored) {
            Alert::alert(localized("Warning_Title"), localized("Main_Save_Failed"), localized("Ok_Title"));
            return;
        }
        // Backup starts only after the store has confirmed the preset, so a failed save never
        // triggers one.
        const bool backup = SettingManager::iCloudTurnOn();
        if (backup)
            icloudBackupInBackground();
        popScreen(true);
    });
}
