/*
 * Shows what ToolsTabModel holds as a grid of icons and a table of the presets in use, and passes
 * taps back to the model. The model reports new data through its changed signal, upon which both
 * views are rebuilt. Handlers follow one order: change the model first, then refresh the views
 * that depend on it, since the views read their state from the model when they are built. Edit
 * mode is also kept in the model and decides the navigation buttons, the delete badges and whether
 * the add button exists.
 */
#include "ZOVAToolController.h"

#include "Alert.h"
#include "BrowseText.h"
#include "FitLabel.h"
#include "ImageButton.h"
#include "ImageView.h"
#include "TimerService.h"
#include "UIImageVSExtensions.h"
#include "UISwitch.h"
#include "ZOVAAlarmCell.h"
#include "ZOVANavigationBar.h"
#include "ZOVAToolAddController.h"
#include "ZOVAToolIconView.h"
#include "DarkLook.h"

#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace {
// Shared by all instances and not owned here. Icons keep a reference to the service they were
// built with, so a replacement must outlive them.
TimerService *g_timers = nullptr;

// Asked each time an icon is built, so a service set later reaches only icons created after that.
// Null selects the Qt timers.
TimerService &timers()
{
    return g_timers ? *g_timers : TimerService::qtTimers();
}

} // namespace

ZOVAToolController::ZOVAToolController(bool tall, QWidget *parent)
    : ZOVARootController(tall ? QStringLiteral("ZOVAToolController568h") : QStringLiteral("ZOVAToolController"), parent)
    , m_tall(tall)
{
    setTrackedViewName(QStringLiteral("ToolController"));
}

void ZOVAToolController::setTimerService(TimerService *timers)
{
    g_timers = timers;
}

void ZOVAToolController::viewDidLoad()
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, DarkLook::colour(DarkLook::Page));
    setPalette(pal);

    m_toolBgImage = new ImageView(QPixmap::fromImage(UIImageVSExtensions::imageNamed("Tool_Bg", "png")), this);

    m_iconScrollView = new QScrollArea(this);
    m_iconScrollView->setFrameShape(QFrame::NoFrame);
    m_iconScrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_iconScrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_iconScrollView->setWidgetResizable(false);
    m_iconScrollView->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_gridContent = new QWidget;
    m_iconScrollView->setWidget(m_gridContent);

    m_toolTipsMsgLabel = new QLabel(localized("TOOL_TIPS_MSG"), this);
    m_toolTipsMsgLabel->setWordWrap(true);
    QFont tipsFont = m_toolTipsMsgLabel->font();
    tipsFont.setPixelSize(13);
    m_toolTipsMsgLabel->setFont(tipsFont);
    m_toolTipsMsgLabel->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(DarkLook::Caption));

    m_alarmSwitch = new UISwitch(this);
    // The stored state is set before the signal is connected, so showing it is not taken for a
    // change by the user.
    m_alarmSwitch->setOn(ToolsTabModel::multipleAlarmOn());
    connect(m_alarmSwitch, &UISwitch::valueChanged, this, [](bool on) { ToolsTabModel::switchValueChange(on); });

    m_alarmTableView = new QListWidget(this);
    m_alarmTableView->setSelectionMode(QAbstractItemView::NoSelection);
    m_alarmTableView->setFocusPolicy(Qt::NoFocus);
    m_alarmTableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_alarmTableView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_alarmTableView->setStyleSheet(QStringLiteral("QListWidget { background: %1; border: none; border-top: 1px solid %2; }"
                                                   "QListWidget::item { border-bottom: 1px solid %2; }")
                                        .arg(DarkLook::Row, DarkLook::Line));

    initNavigationBar();
    // The lists come from the store's worker: the screen is rebuilt as each answer arrives.
    connect(&m_model, &ToolsTabModel::changed, this, [this] {
        loadToolIcon();
        reloadTable();
    });
    connect(&m_model, &ToolsTabModel::deleteFailed, this, [] {
        Alert::alert(localized("Warning_Title"), localized("Delete_Failed_Msg"), localized("Ok_Title"));
    });
    // Loading starts after both signals are connected, so no answer can be missed. Until one
    // arrives, the table is drawn from what the model already holds.
    m_model.loadAlarmDataFromLocal();
    layoutViews();
    reloadTable();
}

// Stacks the grid, the tips with the switch, and the table from top to bottom. With H as the bar
// height, the tall layout puts the tips at H + 16 + 212 + 22 = H + 250 and the table at H + 306;
// the short one gives H + 232 and H + 278.
void ZOVAToolController::layoutViews()
{
    // Resizing may happen before viewDidLoad, when none of these widgets exist yet.
    if (!m_iconScrollView)
        return;
    // The 568-point layout gives the grid and the list a little more air.
    const int top = ZOVANavigationBar::Height + (m_tall ? 16 : 6);
    m_toolBgImage->setGeometry(0, ZOVANavigationBar::Height, width(), height() - ZOVANavigationBar::Height);
    m_iconScrollView->setGeometry(0, top, 320, 212 + 12);
    const int tipsY = top + 212 + (m_tall ? 22 : 14);
    m_toolTipsMsgLabel->setGeometry(12, tipsY - 2, 212, 44);
    m_alarmSwitch->setGeometry(230, tipsY + 6, 79, 27);
    const int tableY = tipsY + (m_tall ? 56 : 46);
    // However low the window, the table keeps the height of one row, so the size never becomes
    // zero or negative.
    m_alarmTableView->setGeometry(0, tableY, 320, qMax(ZOVAAlarmCell::RowHeight, height() - tableY));
}

void ZOVAToolController::resizeEvent(QResizeEvent *event)
{
    ZOVARootController::resizeEvent(event);
    if (hasNavigationBar())
        navigationBar()->setGeometry(0, 0, width(), ZOVANavigationBar::Height);
    layoutViews();
}

// Must be called again after each switch of edit mode, because the buttons are chosen from the
// model's state at the time of the call.
void ZOVAToolController::initNavigationBar()
{
    setTitle(localized("Tool_Title"));
    if (m_model.isEditStatus()) {
        initLeftButtonItem(localized("Cancel_Title"), [this] { cancelButtonAction(); });
        initRightButtonItem(localized("Done_Title"), [this] { doneButtonAction(); });
    } else {
        initBackButtonItem(localized("Meter_Title"));
        initRightButtonItem(localized("Edit_Title"), [this] { editButtonAction(); });
    }
}

// The add editor hands back no result, so the presets are requested again on each appearance. The
// grid is drawn at once from the present list, and a later answer redraws it through the changed
// signal.
void ZOVAToolController::viewWillAppear(bool animated)
{
    ZOVARootController::viewWillAppear(animated);
    m_model.reloadTools();
    loadToolIcon();
}

QList<ZOVAToolIconView *> ZOVAToolController::iconViews() const
{
    QList<ZOVAToolIconView *> icons;
    if (!m_gridContent)
        return icons;
    for (ZOVAToolIconView *icon : m_gridContent->findChildren<ZOVAToolIconView *>(Qt::FindDirectChildrenOnly)) {
        // Replaced icons remain children until their deferred deletion runs, and being hidden
        // marks them as gone. isHidden is used rather than isVisible because an icon on a screen
        // not yet shown still counts.
        if (!icon->isHidden())
            icons << icon;
    }
    return icons;
}

ZOVAToolIconView *ZOVAToolController::iconForAlarmID(int alarmID) const
{
    for (ZOVAToolIconView *icon : iconViews()) {
        if (icon->alarmID() == alarmID)
            return icon;
    }
    return nullptr;
}

void ZOVAToolController::loadToolIcon()
{
    // Icons are replaced, never reused: an icon may be mid-signal, so it goes later.
    for (QWidget *child : m_gridContent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // Hiding takes the old icon out of iconViews at once, while deletion waits for the event
        // loop.
        child->hide();
        child->deleteLater();
    }
    // The old add button still exists at this point, so the QPointer would not be null yet; in
    // edit mode no new one replaces it.
    m_addButton = nullptr;
    const auto &tools = m_model.toolsArray();
    const auto &marked = m_model.tempDelArray();
    // n counts the grid places used, while i is the index in the model's list. With three presets
    // and the second marked, the third gets place 1 but keeps position 2, which iconButtonClick
    // needs to find the right preset.
    int n = 0;
    for (int i = 0; i < int(tools.size()); ++i) {
        const ZOVAToolModel &tool = tools[size_t(i)];
        // A list that arrives in edit mode keeps the presets marked for deletion hidden.
        if (std::find(marked.begin(), marked.end(), tool.alarmID) != marked.end())
            continue;
        auto *icon = new ZOVAToolIconView(timers(), m_gridContent);
        icon->setGeometry(ToolsTabModel::iconFrame(n++));
        icon->iconNameLabel()->setText(tool.alarmName.value_or(QString()));
        icon->setFlagText(ToolsTabModel::unitText(tool));
        icon->setAlarmID(tool.alarmID);
        icon->setPosition(i);
        icon->delButton()->setVisible(m_model.isEditStatus());
        // The change of the enabled state also dims the labels, through the icon's event filter.
        icon->iconButton()->setEnabled(!m_model.isEditStatus());
        icon->iconButton()->setSelected(m_model.isInUse(tool.alarmID));
        connect(icon, &ZOVAToolIconView::iconButtonClick, this, &ZOVAToolController::iconButtonClick);
        connect(icon, &ZOVAToolIconView::delButtonClick, this, &ZOVAToolController::delButtonClick);
        icon->show();
    }
    if (!m_model.isEditStatus()) {
        m_addButton = new ImageButton(m_gridContent);
        const QImage add = UIImageVSExtensions::imageNamed(localized("TOOL_ADD_IMAGE"), "png");
        // A missing picture would leave the button blank, so a plus sign stands in for it.
        if (add.isNull())
            m_addButton->setTitle(QStringLiteral("+"));
        m_addButton->setBackgroundImage(QPixmap::fromImage(add));
        m_addButton->setGeometry(ToolsTabModel::addButtonFrame(n));
        connect(m_addButton, &QAbstractButton::clicked, this, &ZOVAToolController::addIconButtonAction);
        m_addButton->show();
    }
    // The scroll area does not resize its content, so the grid must be given its size for the
    // sideways scrolling to cover all icons.
    m_gridContent->resize(ToolsTabModel::contentSize(n));
}

// Updates the existing icons in place, which is enough when only the set in use has changed and
// avoids replacing the icon whose signal is being handled.
void ZOVAToolController::refreshSelection()
{
    for (ZOVAToolIconView *icon : iconViews())
        icon->iconButton()->setSelected(m_model.isInUse(icon->alarmID()));
}

void ZOVAToolController::reloadTable()
{
    // Clearing also deletes the cells, which the list owns once they are set as item widgets.
    m_alarmTableView->clear();
    const auto &inUse = m_model.toolInUseArray();
    for (int row = 0; row < int(inUse.size()); ++row) {
        const ZOVAToolModel &tool = inUse[size_t(row)];
        auto *cell = new ZOVAAlarmCell;
        cell->unitLabel()->setText(ToolsTabModel::unitText(tool));
        cell->rangeLabel()->setText(ToolsTabModel::rangeText(tool));
        cell->nameLabel()->setText(tool.alarmName.value_or(QString()));
        // The shown number starts at 1, but the tag stays the zero-based index into toolInUseArray
        // that deleteButtonAction passes on.
        cell->idLabel()->setText(QStringLiteral("%1.").arg(row + 1));
        cell->setTag(row);
        // Queued: the row is rebuilt by the answer and must not go away under its own signal.
        connect(cell, &ZOVAAlarmCell::deleteButtonAction, this,
                [this](ZOVAAlarmCell *c, QAbstractButton *) { deleteButtonAction(c); }, Qt::QueuedConnection);
        // Constructing the item with the list as parent appends it, and it has to be in the list
        // before a cell can be attached.
        auto *item = new QListWidgetItem(m_alarmTableView);
        item->setSizeHint(QSize(320, ZOVAAlarmCell::RowHeight));
        m_alarmTableView->setItemWidget(item, cell);
    }
}

// Returns null before the table is built, and for a row outside the list, where item() itself
// gives null.
ZOVAAlarmCell *ZOVAToolController::cellAt(int row) const
{
    QListWidgetItem *item = m_alarmTableView ? m_alarmTableView->item(row) : nullptr;
    return item ? qobject_cast<ZOVAAlarmCell *>(m_alarmTableView->itemWidget(item)) : nullptr;
}

// The long-press flag is ignored, so a tap and a hold have the same effect here. The position must
// still match the model's list, which holds as long as the grid is rebuilt when that list changes.
void ZOVAToolController::iconButtonClick(ZOVAToolIconView *icon, bool)
{
    m_model.buttonClickAction(icon->position());
    refreshSelection();
    reloadTable();
}

// The remaining rows move up after a removal, so the table is rebuilt to renew their tags and
// numbers: without row 0, the former row 1 gets tag 0 and reads "1.".
void ZOVAToolController::deleteButtonAction(ZOVAAlarmCell *cell)
{
    m_model.deleteInUseRow(cell->tag());
    refreshSelection();
    reloadTable();
}

// Removes only this icon, so the others keep their places and a gap remains until the next
// loadToolIcon. Deletion is deferred because the icon is still emitting the signal that led here.
void ZOVAToolController::delButtonClick(ZOVAToolIconView *icon)
{
    m_model.delButtonClick(icon->alarmID());
    icon->hide();
    icon->deleteLater();
}

void ZOVAToolController::editButtonAction()
{
    m_model.editButtonAction();
    initNavigationBar();
    loadToolIcon();
}

// Icons removed in edit mode no longer exist as widgets, so the grid has to be built anew from the
// model.
void ZOVAToolController::cancelButtonAction()
{
    m_model.cancelButtonAction();
    initNavigationBar();
    loadToolIcon();
}

// The model's answer says whether a backup is due, and that starts only after the views are up to
// date. The table is rebuilt too, as a deleted preset may have been in use.
void ZOVAToolController::doneButtonAction()
{
    const bool backup = m_model.doneButtonAction();
    initNavigationBar();
    loadToolIcon();
    reloadTable();
    if (backup)
        icloudBackupInBackground();
}

void ZOVAToolController::addIconButtonAction()
{
    auto *editor = new ZOVAToolAddController(m_tall);
    editor->setTitle(localized("Add_Title"));
    pushScreen(editor, true);
}
