#pragma once

#include "AlarmPresetEditorModel.h"
#include "ZOVARootController.h"

class ImageButton;
class QLabel;
class QLineEdit;
class QScrollArea;
class WheelPicker;

// The alarm preset editor ("Add_Title"): name, type and unit, upper and lower limit on one
// picker that shows either the type wheels or the sign and digit wheels of one limit.
// Done checks, stores the preset and returns to the Tools tab once the store has answered;
// the rules are in AlarmPresetEditorModel.
class ZOVAToolAddController : public ZOVARootController
{
    Q_OBJECT
public:
    explicit ZOVAToolAddController(bool tall = true, QWidget *parent = nullptr);

    void viewDidLoad() override;

    const AlarmPresetEditorModel &model() const { return m_model; }
    WheelPicker *toolPicker() const { return m_toolPicker; }
    QLineEdit *nameTextField() const { return m_nameTextField; }
    QLabel *toolTypeLabel() const { return m_toolTypeLabel; }
    QLabel *maxValueLabel() const { return m_maxValueLabel; }
    QLabel *minValueLabel() const { return m_minValueLabel; }
    QScrollArea *scrollView() const { return m_scrollView; }

    void backToMainView();
    void doneButtonAction();
    void typeBtnAction();
    void maxBtnAction();
    void minBtnAction();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ImageButton *makeRow(QWidget *content, int y, const char *captionKey, QLabel **valueLabel, void (ZOVAToolAddController::*action)());
    void reloadWheels();
    void pickerRowSelected(int row, int component);
    void showLabels();
    void hidePicker();
    void openValueWheels(bool upper);

    bool m_tall;
    AlarmPresetEditorModel m_model;
    QScrollArea *m_scrollView = nullptr;
    WheelPicker *m_toolPicker = nullptr;
    QLineEdit *m_nameTextField = nullptr;
    QLabel *m_toolTypeLabel = nullptr;
    QLabel *m_maxValueLabel = nullptr;
    QLabel *m_minValueLabel = nullptr;
    bool m_saving = false;
};
