#pragma once

#include "ToolsTabModel.h"
#include "ZOVARootController.h"

#include <QHash>
#include <QPointer>

#include "ImageButton.h"
class ImageView;
class QLabel;
class QListWidget;
class QScrollArea;
class TimerService;
class UISwitch;
class ZOVAAlarmCell;
class ZOVAToolIconView;

// The Tools tab (tab 2): every alarm preset as an icon in a sideways-scrolling two-row grid
// with the add button after the last one, the presets in use as rows under it, an edit
// mode that deletes presets, and the multiple-alarm switch. The rules live in ToolsTabModel.
class ZOVAToolController : public ZOVARootController
{
    Q_OBJECT
public:
    explicit ZOVAToolController(bool tall = true, QWidget *parent = nullptr);

    // The timers of the 2.0 s hold (the main loop's by default; tests pass virtual time).
    static void setTimerService(TimerService *timers);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    const ToolsTabModel &model() const { return m_model; }
    QScrollArea *iconScrollView() const { return m_iconScrollView; }
    QListWidget *alarmTableView() const { return m_alarmTableView; }
    UISwitch *alarmSwitch() const { return m_alarmSwitch; }
    ImageButton *addButton() const { return m_addButton; }
    QList<ZOVAToolIconView *> iconViews() const;
    ZOVAToolIconView *iconForAlarmID(int alarmID) const;
    ZOVAAlarmCell *cellAt(int row) const;

    void editButtonAction();
    void cancelButtonAction();
    void doneButtonAction();
    void addIconButtonAction();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void initNavigationBar();
    void loadToolIcon();
    void reloadTable();
    void refreshSelection();
    void iconButtonClick(ZOVAToolIconView *icon, bool longPress);
    void delButtonClick(ZOVAToolIconView *icon);
    void deleteButtonAction(ZOVAAlarmCell *cell);
    void layoutViews();

    bool m_tall;
    ToolsTabModel m_model;
    ImageView *m_toolBgImage = nullptr;
    QScrollArea *m_iconScrollView = nullptr;
    QWidget *m_gridContent = nullptr;
    QLabel *m_toolTipsMsgLabel = nullptr;
    UISwitch *m_alarmSwitch = nullptr;
    QListWidget *m_alarmTableView = nullptr;
    QPointer<ImageButton> m_addButton;
};
