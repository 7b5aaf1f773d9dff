/*
 * Lists the stored projects and keeps the rows in step with the store. Each time the screen
 * appears, getdataFromDataBase asks the worker for the list, and the answer goes through
 * reloadTableViewRemoveLoadingView into m_engineerArray, from which reloadRows and fillRow draw
 * the cells. Taps, swipes, keys and the row menu come back as row numbers into that same array.
 * deleteProject changes the array first and lets the store's answer correct it. m_listAsked
 * numbers the requests so that only the answer to the latest one replaces the array.
 */
#include "ZOVAEngineerController.h"

#include "Alert.h"
#include "AppStyle.h"
#include "BrowseText.h"
#include "BusyOverlay.h"
#include "ImageButton.h"
#include "Logging.h"
#include "PhotoOverlay.h"
#include "PresentationTest.h"
#include "ProjectPhotos.h"
#include "ProjectRules.h"
#include "StoreService.h"
#include "TaskRunner.h"
#include "ZOVADBManager.h"
#include "ZOVAEngineerAddController.h"
#include "ZOVAEngineerDetailContoller.h"
#include "ZOVAEngineerRowList.h"
#include "RowDeleteActions.h"
#include "RowKeySelection.h"
#include "ZOVAEngineerTableViewCell.h"
#include "ZOVANavigationBar.h"

#include <QLabel>
#include <QPointer>

ZOVAEngineerController::ZOVAEngineerController(QWidget *parent)
    : ZOVARootController(QStringLiteral("ZOVAEngineerController"), parent)
{
    setTrackedViewName(QStringLiteral("EngineerController"));
    setTitle(localized("Project_Title"));
}

ZOVAEngineerController::~ZOVAEngineerController() = default;

bool ZOVAEngineerController::shouldAutorotateToInterfaceOrientation(int orientation)
{
    return orientation == 1; // portrait only
}

void ZOVAEngineerController::viewDidLoad()
{
    setObjectName(QStringLiteral("projectsScreen"));
    setStyleSheet(AppStyle::resolve(QStringLiteral("ZOVAEngineerController { background: @page; }")));
    setAttribute(Qt::WA_StyledBackground);
    initLeftButtonItem(localized("Meter_Title"), [this] { backToMainView(); });
    initRightButtonItem(localized("Add_Title"), [this] { addButtonAction(); });
    navigationBar()->setTitle(title());

    m_engineerTableView = new ZOVAEngineerRowList(true, this);
    m_engineerTableView->setObjectName(QStringLiteral("engineerTableView"));
    // Key selection gets the project's ID and name for a row, and nullopt for a row outside the
    // list. Opening and deleting by key end in the same methods as a tap and the row menu.
    m_keys = m_engineerTableView->selectByKeys(
        [this](int row) -> std::optional<RowKeySelection::Row> {
            if (row < 0 || row >= int(m_engineerArray.size()))
                return std::nullopt;
            return RowKeySelection::Row{m_engineerArray[row].engineerID, m_engineerArray[row].engineerName.value_or(QString())};
        },
        [this](int row) { tableViewDidSelectRow(row); }, [this](int row) { deleteProject(row); });
    m_emptyLabel = new QLabel(localized("Project_Empty_Msg"), this);
    m_emptyLabel->setObjectName(QStringLiteral("emptyLabel"));
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    m_emptyLabel->setWordWrap(true);
    m_emptyLabel->setStyleSheet(AppStyle::resolve(QStringLiteral("color: @hint; font-size: 14px;")));
    m_emptyLabel->hide();

    m_photos = new ProjectPhotos(this);
    connect(m_photos, &ProjectPhotos::photoArrived, this, [this] { reloadRows(); });
    m_dataLoadingView = new BusyOverlay(this);
    m_alertImageView = new PhotoOverlay(this);
    layoutViews();
}

void ZOVAEngineerController::resizeEvent(QResizeEvent *event)
{
    ZOVARootController::resizeEvent(event);
    layoutViews();
}

void ZOVAEngineerController::layoutViews()
{
    // A resize can come before viewDidLoad has built the views. Only the table is tested, so the
    // empty label has to be created before the next layout.
    if (!m_engineerTableView)
        return;
    navigationBar()->setGeometry(0, 0, width(), ZOVANavigationBar::Height);
    const int top = ZOVANavigationBar::Height;
    m_engineerTableView->setGeometry(0, top, width(), height() - top);
    m_emptyLabel->setGeometry(30, top + 60, width() - 60, 60);
}

void ZOVAEngineerController::viewWillAppear(bool animated)
{
    ZOVARootController::viewWillAppear(animated);
    // Asked at each appearance, so a project added in the form or changed in the detail screen
    // shows on return.
    getdataFromDataBase();
}

void ZOVAEngineerController::viewDidDisappear(bool animated)
{
    ZOVARootController::viewDidDisappear(animated);
    // Only the overlay goes: m_pending stays as it is and is lowered when the answer comes, so
    // isLoading may still be true here.
    m_alertImageView->hide();
    m_dataLoadingView->remove();
}

bool ZOVAEngineerController::isLoading() const
{
    // Counts list reads only; deleteProject does not raise m_pending.
    return m_pending > 0;
}

void ZOVAEngineerController::getdataFromDataBase()
{
    ++m_pending;
    m_dataLoadingView->showOver();
    const quint64 asked = ++m_listAsked;
    TaskRunner::read<std::vector<ZOVAEngineerModel>>(
        this, [](ZOVADBManager &db) { return db.getAllEngineers(); },
        [this, asked](std::vector<ZOVAEngineerModel> list) { reloadTableViewRemoveLoadingView(std::move(list), asked); },
        [this](const QString &reason) {
            // A failed read leaves the rows already shown and is counted down like a successful
            // one, otherwise the overlay would stay.
            if (--m_pending <= 0) {
                m_pending = 0;
                m_dataLoadingView->remove();
            }
            StoreService::tellReadFailure(reason);
        });
}

void ZOVAEngineerController::reloadTableViewRemoveLoadingView(std::vector<ZOVAEngineerModel> list, quint64 asked)
{
    // The worker built a new list; it is put in here, on the main thread, unless a delete
    // asked for a newer one meanwhile.
    if (asked == m_listAsked) {
        m_engineerArray = std::move(list);
        reloadRows();
    }
    // A dropped list is counted down too. If the screen asked as 1 and a delete as 2, list 1 is
    // not shown, but m_pending still falls from 1 to 0 and the overlay goes.
    if (--m_pending <= 0) {
        m_pending = 0;
        m_dataLoadingView->remove();
    }
}

ZOVAEngineerTableViewCell *ZOVAEngineerController::cellAt(int row) const
{
    return m_engineerTableView ? m_engineerTableView->cellAt(row) : nullptr;
}

void ZOVAEngineerController::reloadRows()
{
    if (!m_engineerTableView)
        return;
    const int n = int(m_engineerArray.size());
    // The callback only connects a cell; fillRow sets its content afterwards. The handlers hold a
    // row number, not a project ID, so they act on whatever the array holds at that position when
    // they run and check the row themselves.
    m_engineerTableView->setRowCount(n, [this](ZOVAEngineerTableViewCell *cell, int row) {
        connect(cell, &ZOVAEngineerTableViewCell::swiped, this, [this, row] { swipGesture(row); });
        connect(cell, &ZOVAEngineerTableViewCell::tapped, this, [this, row] { tableViewDidSelectRow(row); });
        connect(cell, &ZOVAEngineerTableViewCell::thumbnailTapped, this, [this, row] { cellImageButtonAction(row); });
        connect(cell, &ZOVAEngineerTableViewCell::deleteTapped, this, [this, row] { delButtonAction(row); });
        RowDeleteActions::forRow(cell, row, [self = QPointer(this)](int r) {
            if (self)
                self->deleteProject(r);
        });
    });
    for (int row = 0; row < n; ++row)
        fillRow(row);
    m_emptyLabel->setVisible(n == 0);
    m_keys->refresh();
}

void ZOVAEngineerController::fillRow(int row)
{
    ZOVAEngineerTableViewCell *cell = cellAt(row);
    const ZOVAEngineerModel &m = m_engineerArray[row];
    cell->engineerNameLabel->setText(m.engineerName.value_or(QString()));
    // Uses the records themselves when the model carries them, otherwise the count stored with the
    // project: with 3 records loaded the row says 3 whatever projectRecordCount holds.
    const int count = m.engineerRecordArray ? int(m.engineerRecordArray->size()) : ProjectRules::countOf(m.projectRecordCount);
    cell->engineerRecordNumLabel->setText(ProjectRules::countText(localized("Record_Title"), count));
    cell->engineerModifyTimeLabel->setText(ProjectRules::timeText(
        m.engineerModifyTime, PresentationTest::textIs(QStringLiteral("Project_Title"), QStringLiteral("项目")), m_times));
    cell->setThumbnail(m_photos->photo(m.engineerPicture, QStringLiteral("Engineer_Bg1_none")));
    // The reveal state is keyed by row + 100, so row 0 is 100. swipGesture and delButtonAction
    // must use the same offset.
    cell->setRevealed(m_reveal.isRevealed(row + 100));
}

void ZOVAEngineerController::swipGesture(int row)
{
    if (row < 0 || row >= int(m_engineerArray.size()))
        return;
    m_reveal.swipe(row + 100);
    for (int r = 0; r < m_engineerTableView->rowCount(); ++r)
        cellAt(r)->setRevealed(m_reveal.isRevealed(r + 100));
}

void ZOVAEngineerController::delButtonAction(int row)
{
    // The button works only on a revealed row; the context menu and the key call deleteProject
    // directly and need no swipe.
    if (row >= 0 && m_reveal.isRevealed(row + 100))
        deleteProject(row);
}

void ZOVAEngineerController::deleteProject(int row)
{
    if (row < 0 || row >= int(m_engineerArray.size()))
        return;
    // Read before the erase, after which this row number means the next project.
    const int32_t id = m_engineerArray[row].engineerID;
    // The row goes at once; the store's answer brings the list as stored, with the row back
    // when the delete failed.
    m_engineerArray.erase(m_engineerArray.begin() + row);
    // Reveal state belongs to positions, not projects: with row 3 erased, the former row 4 would
    // inherit its open delete button.
    m_reveal.reset();
    reloadRows();
    struct Deleted
    {
        bool ok = false;
        std::vector<ZOVAEngineerModel> list;
    };
    // Makes earlier lists stale. With two quick deletes asked as 2 and 3, answer 2 may still
    // contain the second project and is dropped; answer 3 lacks both if both deletes worked.
    const quint64 asked = ++m_listAsked;
    TaskRunner::call<Deleted>(
        this,
        [id](ZOVADBManager &store) {
            Deleted d;
            // The project with its records goes in one transaction (a failed delete leaves it
            // whole); millions of readings follow in steps that a quit cannot undo.
            d.ok = store.delEngineerWithEngineerID(id);
            if (!d.ok)
                qCWarning(lcBrowse, "Projects: the project %d could not be deleted", id);
            d.list = store.getAllEngineers();
            return d;
        },
        [this, asked](Deleted d) {
            if (asked == m_listAsked) {
                m_engineerArray = std::move(d.list);
                reloadRows();
            }
            if (!d.ok)
                Alert::alert(localized("Warning_Title"), localized("Delete_Failed_Msg"), localized("Ok_Title"));
        });
}

void ZOVAEngineerController::tableViewDidSelectRow(int row)
{
    if (m_reveal.isDelCellStatus() || row < 0 || row >= int(m_engineerArray.size()))
        return;
    auto *detail = new ZOVAEngineerDetailContoller;
    // Title and model must be in place before pushScreen, because the detail screen's viewDidLoad
    // reads the title and the project ID.
    detail->setTitle(localized("Project_Title"));
    detail->setEngineerModel(m_engineerArray[row]);
    pushScreen(detail);
}

void ZOVAEngineerController::cellImageButtonAction(int row)
{
    if (ZOVAEngineerTableViewCell *cell = cellAt(row))
        m_alertImageView->open(cell->thumbnail());
}

void ZOVAEngineerController::alertViewBtnAction()
{
    m_alertImageView->close();
}

void ZOVAEngineerController::addButtonAction()
{
    auto *form = new ZOVAEngineerAddController;
    form->setTitle(localized("NewProject_Title"));
    pushScreen(form);
}

void ZOVAEngineerController::backToMainView()
{
    dismissController();
}
