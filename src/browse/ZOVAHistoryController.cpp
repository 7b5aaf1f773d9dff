/*
 * Lists the stored recordings by filter and lets the user open, delete or pick some to compare.
 * m_state holds mode, filter and revealed row, and the delegate paints from it, so a change there
 * is followed by refreshRows and often initNavigationBar. Each load or delete raises m_pending and
 * takes a new number from m_asked; showList drops an answer that is not the newest, and loadEnded
 * lowers the count. Stored saves reported at a bad moment set m_storedSinceRead, which is looked
 * at again when loading ends, picking is cancelled or the screen reappears.
 */
#include "ZOVAHistoryController.h"

#include "Alert.h"
#include "AlertText.h"
#include "BaseDao.h"
#include "BrowseStyle.h"
#include "BrowseText.h"
#include "BusyOverlay.h"
#include "HistoryListModel.h"
#include "HistoryRowDelegate.h"
#include "LiveSupport.h"
#include "Logging.h"
#include "PresentationTest.h"
#include "RowDeleteActions.h"
#include "RowKeySelection.h"
#include "StoreReasonText.h"
#include "StoreService.h"
#include "TaskRunner.h"
#include "ZOVADBManager.h"
#include "ZOVAHistoryCompareControllerViewController.h"
#include "ZOVAHistoryDetailController.h"
#include "ZOVANavigationBar.h"

#include <QButtonGroup>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolButton>

namespace {
// A horizontal drag this long, clearly more across than down, is a swipe.
constexpr int kSwipeDistance = 40;
// Also used for the button heights and the top of the table in layoutViews.
constexpr int kFilterBarHeight = 40;
} // namespace

ZOVAHistoryController::ZOVAHistoryController(const QString &nibName, QWidget *parent)
    : ZOVARootController(nibName, parent)
{
    setTrackedViewName(QStringLiteral("HistoryController"));
    setTitle(localized("History_Title"));
}

ZOVAHistoryController::~ZOVAHistoryController() = default;

bool ZOVAHistoryController::shouldAutorotateToInterfaceOrientation(int orientation)
{
    return orientation == 1; // portrait only
}

// Connects the store signals, builds the filter bar, list, empty label and overlay, and asks for
// the first list last, since the load uses the overlay at once and the others when its answer
// comes.
void ZOVAHistoryController::viewDidLoad()
{
    setObjectName(QStringLiteral("historyScreen"));
    setStyleSheet(AppStyle::resolve(QStringLiteral("ZOVAHistoryController { background: @page; }")));
    setAttribute(Qt::WA_StyledBackground);
    // Recordings that waited for the store show up in an open list as soon as they are in
    // (not while rows are being picked for a comparison).
    connect(&StoreService::instance(), &StoreService::heldSavesStored, this, [this] {
        if (isVisible() && m_state.filterBarEnabled())
            getDataByUnit(m_state.filter());
    });
    // Any other save that was listed as waiting leaves that row once it is in.
    connect(&StoreService::instance(), &StoreService::savesStored, this, [this] { savesStored(); });
    // A recording the store does not take now is listed as waiting at once.
    connect(&StoreService::instance(), &StoreService::savesHeld, this, [this] {
        if (isVisible() && m_state.filterBarEnabled())
            getDataByUnit(m_state.filter());
    });

    m_buttonView = new QWidget(this);
    m_buttonView->setObjectName(QStringLiteral("buttonView"));
    m_buttonView->setStyleSheet(AppStyle::resolve(QStringLiteral(
        "QWidget#buttonView { background: @row; border-bottom: 1px solid @line; }"
        "QToolButton { color: @caption; background: transparent; border: none; font-size: 14px; font-weight: bold; }"
        "QToolButton:checked { color: @onAccent; background: @accent; border-radius: 6px; }")));
    m_filters = new QButtonGroup(this);
    m_filters->setExclusive(true);
    // Titles and names are both indexed by filter value, so a new filter needs an entry at the
    // same place in each.
    const QStringList titles{localized("History_Filter_All"),
                             HistoryListState::recordTypeFor(HistoryListState::Ohm),
                             QStringLiteral("A"), QStringLiteral("V"), QStringLiteral("CAP"),
                             QStringLiteral("TEM"), QStringLiteral("HZ")};
    const QStringList names{"allButton", "rButton", "aButton", "vButton", "cButton", "tButton", "hButton"};
    for (int f = 0; f < HistoryListState::FilterCount; ++f) {
        auto *b = new QToolButton(m_buttonView);
        b->setObjectName(names[f]);
        b->setText(titles[f]);
        b->setCheckable(true);
        // A click on a filter leaves the keyboard focus where it was.
        b->setFocusPolicy(Qt::NoFocus);
        // The button's id is the filter value; filterButton and layoutViews find it by that.
        m_filters->addButton(b, f);
        connect(b, &QToolButton::clicked, this, [this, f] { filterButtonAction(HistoryListState::Filter(f)); });
    }
    m_filters->button(HistoryListState::All)->setChecked(true);

    m_model = new HistoryListModel(this);
    m_delegate = new HistoryRowDelegate(&m_state, this);
    m_table = new QListView(this);
    m_table->setObjectName(QStringLiteral("historyTableView"));
    m_table->setModel(m_model);
    m_table->setItemDelegate(m_delegate);
    // The view measures one row and uses that size for the others, so the delegate has to give
    // every row the same height.
    m_table->setUniformItemSizes(true);
    // The view's own selection is off: picks are kept in m_state and the keyboard's row in the
    // delegate.
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setStyleSheet(AppStyle::resolve(QStringLiteral("QListView { background: @page; }")) + slimScrollBars());
    // Mouse events go to the viewport and not to the list view itself, so eventFilter has to watch
    // the viewport to see taps and swipes.
    m_table->viewport()->installEventFilter(this);
    new RowDeleteActions(
        m_table, [this](const QPoint &at) { return m_table->indexAt(at).row(); }, [this](int row) { deleteRow(row); });
    // Keyboard access to the list through callbacks: row count, id and name of a row, selection
    // moved, open, delete. Open and delete use the same methods as the mouse, so both follow the
    // same rules. A row without a header gives nullopt.
    m_keys = new RowKeySelection(
        m_table, {[this] { return m_model->rowCount(); },
                  [this](int row) -> std::optional<RowKeySelection::Row> {
                      const std::optional<ZOVAHistoryModel> m = m_model->headerAt(row);
                      if (!m)
                          return std::nullopt;
                      return RowKeySelection::Row{m->historyRecordID, m->recordName.value_or(QString())};
                  },
                  [this](int row) {
                      m_delegate->setSelectedRow(row);
                      if (row >= 0)
                          m_table->scrollTo(m_model->index(row, 0));
                      refreshRows();
                  },
                  [this](int row) { tableViewDidSelectRow(row); }, [this](int row) { deleteRow(row); }});

    // An empty list says so and how a recording gets here, as Projects does.
    m_emptyLabel = new QLabel(localized("History_Empty_Msg"), this);
    m_emptyLabel->setObjectName(QStringLiteral("emptyLabel"));
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    m_emptyLabel->setWordWrap(true);
    m_emptyLabel->setStyleSheet(AppStyle::resolve(QStringLiteral("color: @hint; font-size: 14px;")));
    m_emptyLabel->hide();

    m_dataLoadingView = new BusyOverlay(this);
    layoutViews();
    initNavigationBar();
    getDataByUnit(HistoryListState::All);
}

void ZOVAHistoryController::resizeEvent(QResizeEvent *event)
{
    ZOVARootController::resizeEvent(event);
    layoutViews();
}

void ZOVAHistoryController::layoutViews()
{
    // A resize can come before viewDidLoad. The filter bar and its buttons are made before the
    // table, so a table means they are there too; the empty label comes later and is tested by
    // itself.
    if (!m_table)
        return;
    navigationBar()->setGeometry(0, 0, width(), ZOVANavigationBar::Height);
    const int top = ZOVANavigationBar::Height;
    m_buttonView->setGeometry(0, top, width(), kFilterBarHeight);
    const int n = HistoryListState::FilterCount;
    // With seven filters at a width of 320, w is 312 / 7 = 44, and button 1 sits at x 49 with a
    // width of 42. The remainder of the division stays free at the right.
    const int w = (width() - 8) / n;
    for (int f = 0; f < n; ++f)
        m_filters->button(f)->setGeometry(4 + f * w + 1, 6, w - 2, kFilterBarHeight - 12);
    m_table->setGeometry(0, top + kFilterBarHeight, width(), height() - top - kFilterBarHeight);
    if (m_emptyLabel)
        m_emptyLabel->setGeometry(30, top + kFilterBarHeight + 60, width() - 60, 80);
}

// The state is updated first, because the filter bar, the navigation bar and the rows are all set
// from it. This also brings them up to date on the return from a pushed screen.
void ZOVAHistoryController::viewWillAppear(bool animated)
{
    ZOVARootController::viewWillAppear(animated);
    m_state.viewWillAppear();
    if (m_buttonView)
        m_buttonView->setEnabled(m_state.filterBarEnabled());
    initNavigationBar();
    refreshRows();
    // Saves stored while the screen was out of sight could not reload the list then; they are
    // handled now.
    if (m_storedSinceRead)
        savesStored();
}

QAbstractButton *ZOVAHistoryController::filterButton(HistoryListState::Filter filter) const
{
    return m_filters ? m_filters->button(filter) : nullptr;
}

bool ZOVAHistoryController::isLoading() const
{
    // Counts deletes as well as loads, including loads whose answer will be dropped.
    return m_pending > 0;
}

// Sets the navigation bar from the state, so it has to run after a change of mode or filter.
void ZOVAHistoryController::initNavigationBar()
{
    switch (m_state.navBar()) {
    case HistoryListState::NavBar::Meter:
        initLeftButtonItem(localized("Meter_Title"), [this] { backToMainView(); });
        // The same bar serves all modes, so a Compare or Done item left from another mode has to
        // be cleared.
        navigationBar()->setRightItem(nullptr);
        break;
    case HistoryListState::NavBar::MeterCompare:
        initLeftButtonItem(localized("Meter_Title"), [this] { backToMainView(); });
        initRightButtonItem(localized("Compare_Title"), [this] { compareButtonAction(); });
        break;
    case HistoryListState::NavBar::CancelDone:
        initLeftButtonItem(localized("Cancel_Title"), [this] { cancelButtonAction(); });
        initRightButtonItem(localized("Done_Title"), [this] { doneButtonAction(); });
        break;
    }
    navigationBar()->setTitle(title());
}

// A change in m_state or the delegate sends no model signal, so the list has to be told to
// repaint.
void ZOVAHistoryController::refreshRows()
{
    if (m_table)
        m_table->viewport()->update();
}

// Reads a whole list for one filter. It works only on its arguments, so it can run inside a store
// task away from the screen. All asks without a record type and leaves the reading counts out; the
// other filters pass their type to all three reads.
ZOVAHistoryController::Loaded ZOVAHistoryController::load(ZOVADBManager &store, HistoryListState::Filter filter)
{
    Loaded loaded;
    if (filter == HistoryListState::All) {
        loaded.headers = store.getHistoryHeaderList(std::nullopt, BaseDao::kPageSize);
        loaded.waiting = HistoryWaitingRows::read(store, std::nullopt);
    } else {
        const QString type = HistoryListState::recordTypeFor(filter);
        loaded.headers = store.getHistoryHeaderList(type, BaseDao::kPageSize);
        loaded.counts = store.getReadingCountsByRecordType(type);
        loaded.waiting = HistoryWaitingRows::read(store, type);
    }
    return loaded;
}

// Starts a load and returns at once. If a second filter is chosen while the first still loads, the
// requests are numbered 1 and 2 and m_pending is 2: answer 1 is dropped and lowers the count to 1,
// answer 2 is shown and lowers it to 0, which removes the overlay. The All list comes in two
// steps, the first screen and then the full list.
void ZOVAHistoryController::getDataByUnit(HistoryListState::Filter filter)
{
    ++m_pending;
    const quint64 asked = ++m_asked;
    m_dataLoadingView->showOver();
    // Shared by all the reads below. It lowers the count just as a good answer does; otherwise the
    // overlay would stay and isLoading would remain true.
    const auto failed = [this](const QString &reason) {
        // The list stays as it was; the failure is told, not shown as an empty list.
        loadEnded();
        StoreService::tellReadFailure(reason);
    };
    if (filter != HistoryListState::All) {
        TaskRunner::read<Loaded>(
            this, [filter](ZOVADBManager &db) { return load(db, filter); },
            [this, asked](Loaded loaded) { reloadDataAndRemoveLoadingView(std::move(loaded), asked); }, failed);
        return;
    }
    // The first screen first: a store of years lists it as soon as a new one, and the rest
    // follows while it is looked at.
    TaskRunner::read<Loaded>(
        this,
        [](ZOVADBManager &db) {
            // Fewer rows than asked for means these are all there are, so the waiting rows are
            // added and no second read is needed. With a full first screen they come with the
            // second read.
            Loaded first{db.getHistoryHeaderList(std::nullopt, FirstScreenRows), std::nullopt};
            if (first.headers.size() < size_t(FirstScreenRows))
                first.waiting = HistoryWaitingRows::read(db, std::nullopt);
            return first;
        },
        [this, asked, failed](Loaded first) {
            const bool whole = first.headers.size() < size_t(FirstScreenRows);
            if (whole) {
                reloadDataAndRemoveLoadingView(std::move(first), asked);
                return;
            }
            showList(std::move(first), asked);
            // The first rows can be looked at now, but the overlay goes only if this request is
            // the newest and no other load or delete is running.
            if (asked == m_asked && m_pending == 1)
                m_dataLoadingView->remove();
            // The second read goes on under the same number and without raising m_pending. The
            // count therefore falls once for both steps, and savesStored holds back until the full
            // list is in.
            TaskRunner::read<Loaded>(
                this, [](ZOVADBManager &db) { return load(db, HistoryListState::All); },
                [this, asked](Loaded loaded) { reloadDataAndRemoveLoadingView(std::move(loaded), asked); }, failed);
        },
        failed);
}

void ZOVAHistoryController::showList(Loaded loaded, quint64 asked)
{
    // A newer load or delete has been started since; showing this answer would put an outdated
    // list or the wrong filter on the screen.
    if (asked != m_asked)
        return;
    m_model->setList(std::move(loaded.headers), std::move(loaded.counts),
                     PresentationTest::textIs(QStringLiteral("History_Title"), QStringLiteral("历史记录")),
                     std::move(loaded.waiting));
    // Row numbers may stand for other recordings now, so the keyboard selection is refreshed after
    // the model has its new rows.
    m_keys->refresh();
    m_emptyLabel->setText(localized(m_state.filter() == HistoryListState::All ? "History_Empty_Msg"
                                                                              : "History_Empty_Filter_Msg"));
    m_emptyLabel->setVisible(m_model->rowCount() == 0);
    m_emptyLabel->raise();
}

// Reloads the list so that stored saves leave their waiting rows. During a load, out of sight or
// while rows are picked it only sets the flag, and loadEnded, viewWillAppear or cancelButtonAction
// calls it again.
void ZOVAHistoryController::savesStored()
{
    if (m_pending > 0 || !isVisible() || !m_state.filterBarEnabled()) {
        m_storedSinceRead = true;
        return;
    }
    m_storedSinceRead = false;
    // Without waiting rows on the list there is none to take away, so the read is spared.
    if (!m_model->waitingKeys().isEmpty())
        getDataByUnit(m_state.filter());
}

// Closes one load or delete, whether it succeeded, failed or was dropped. Each raise of m_pending
// needs exactly one call of this.
void ZOVAHistoryController::loadEnded()
{
    if (--m_pending <= 0) {
        // Has to be zero before savesStored runs, which would put the reload off again on a count
        // above zero.
        m_pending = 0;
        m_dataLoadingView->remove();
        if (m_storedSinceRead)
            savesStored();
    }
}

void ZOVAHistoryController::reloadDataAndRemoveLoadingView(Loaded loaded, quint64 asked)
{
    // showList may drop an outdated answer, but the count is lowered in either case.
    showList(std::move(loaded), asked);
    loadEnded();
}

// Switches the filter, unless rows are being picked for a comparison. The state changes before the
// load starts, because showList takes the text for an empty list from it.
void ZOVAHistoryController::filterButtonAction(HistoryListState::Filter filter)
{
    if (!m_state.filterBarEnabled())
        return;
    // Checks the button here too, so the bar is right when the call does not come from a click.
    if (QAbstractButton *b = filterButton(filter))
        b->setChecked(true);
    m_state.selectFilter(filter);
    getDataByUnit(filter);
    initNavigationBar();
    refreshRows();
}

void ZOVAHistoryController::compareButtonAction()
{
    m_state.enterCompare();
    initNavigationBar();
    m_buttonView->setEnabled(m_state.filterBarEnabled());
    refreshRows();
}

void ZOVAHistoryController::cancelButtonAction()
{
    m_state.cancelCompare();
    initNavigationBar();
    m_buttonView->setEnabled(m_state.filterBarEnabled());
    refreshRows();
    // Reloads were held back while rows were being picked, so that the list did not change under
    // the user; a missed one is made up for now.
    if (m_storedSinceRead)
        savesStored();
}

// Opens the compare screen with the picked recordings, or tells the user to pick if there are
// none.
void ZOVAHistoryController::doneButtonAction()
{
    const QList<int32_t> ids = m_state.done();
    if (ids.isEmpty()) {
        Alert::alert(localized("Warning_Title"), localized("History_Msg_Select_One"), localized("Ok_Title"));
        refreshRows();
        return;
    }
    std::vector<ZOVAHistoryModel> chosen;
    for (int32_t id : ids) {
        const int row = m_model->rowOf(id);
        // The state keeps ids, not rows, so each is looked up in the present list; an id without a
        // header there is left out. The compare screen uses these headers for their ids and reads
        // the recordings again.
        if (const std::optional<ZOVAHistoryModel> m = m_model->headerAt(row))
            chosen.push_back(*m);
    }
    auto *compare = new ZOVAHistoryCompareControllerViewController(std::move(chosen));
    compare->setTitle(localized("Compare_Title_Upper"));
    pushScreen(compare);
}

// The first press may only hide a revealed delete button, if the state says so; otherwise the
// screen is left.
void ZOVAHistoryController::backToMainView()
{
    m_buttonView->setEnabled(true);
    if (m_state.back() == HistoryListState::Back::HideDelete) {
        initNavigationBar();
        refreshRows();
        return;
    }
    dismissController();
}

void ZOVAHistoryController::swipGesture(int row)
{
    if (!m_model->headerAt(row))
        return;
    // The state knows rows by row + 100, so row 3 is 103. delButtonAction and eventFilter have to
    // use the same offset. Rows without a header cannot be swiped.
    m_state.swipe(row + 100);
    refreshRows();
}

void ZOVAHistoryController::delButtonAction(int row)
{
    // Only a revealed row can be deleted this way. The keyboard and RowDeleteActions call
    // deleteRow directly and need no swipe.
    if (row >= 0 && m_state.reveal().isRevealed(row + 100))
        deleteRow(row);
}

// Deletes one recording and reloads the list for All, whichever filter was chosen; the All button
// is checked to match. Delete and reload are one store task, so the list that comes back already
// shows the result, refused or not.
void ZOVAHistoryController::deleteRow(int row)
{
    const std::optional<ZOVAHistoryModel> m = m_model->headerAt(row);
    if (!m)
        return;
    const int32_t id = m->historyRecordID;
    m_state.deleted(id);
    if (QAbstractButton *b = filterButton(HistoryListState::All))
        b->setChecked(true);
    m_buttonView->setEnabled(true);
    initNavigationBar();
    ++m_pending;
    // A new number also makes loads still under way outdated; their lists could still contain the
    // deleted recording.
    const quint64 asked = ++m_asked;
    m_dataLoadingView->showOver();
    TaskRunner::call<Loaded>(
        this,
        [id](ZOVADBManager &db) {
            (void)db.takeFailure();
            const bool refused = !db.delHistoryByHistoryRecordID(id);
            QString reason;
            if (refused) {
                // Taken before load() makes further store calls, so that the reason belongs to the
                // delete.
                reason = db.takeFailure();
                qCWarning(lcBrowse).noquote() << "History: the recording" << id << "could not be deleted:" << reason;
            }
            Loaded loaded = load(db, HistoryListState::All);
            loaded.deleteRefused = refused;
            loaded.deleteReason = reason;
            return loaded;
        },
        [this, asked, name = m->recordName.value_or(QString())](Loaded loaded) {
            // The row comes back: the user is told which recording is kept and why.
            const bool refused = loaded.deleteRefused;
            // Both values are copied out before the next call moves loaded away.
            const QString reason = loaded.deleteReason;
            reloadDataAndRemoveLoadingView(std::move(loaded), asked);
            if (refused)
                Alert::alert(localized("Warning_Title"), deleteRefusedText(name, reason), localized("Ok_Title"));
        });
}

QString ZOVAHistoryController::deleteRefusedText(const QString &name, const QString &reason)
{
    const QString shown = AlertText::elidedName(name);
    const QString why = reason.isEmpty() ? localized("History_Delete_Refused_Reason") : StoreReasonText::localized(reason);
    // Both texts go in with one arg call, which replaces them in a single pass. With two chained
    // calls, a recording named "%2" would be taken for a placeholder and receive the reason.
    return localized("History_Delete_Refused").arg(shown, why);
}

// Handles a tap or the keyboard's open. A waiting row only gets a message; for a stored recording
// the state decides whether to open the viewer, refuse another pick or just repaint.
void ZOVAHistoryController::tableViewDidSelectRow(int row)
{
    if (m_model->isWaiting(row)) {
        const QString name = m_model->data(m_model->index(row, 0), HistoryListModel::NameRole).toString();
        Alert::alert(localized("Warning_Title"), localized("History_Waiting_Msg").arg(AlertText::elidedName(name)),
                     localized("Ok_Title"));
        return;
    }
    const std::optional<ZOVAHistoryModel> m = m_model->headerAt(row);
    if (!m)
        return;
    switch (m_state.tapRow(m->historyRecordID)) {
    case HistoryListState::Tap::OpenViewer: {
        auto *viewer = new ZOVAHistoryDetailController(ViewerSubject::ofRecording(*m));
        viewer->setTitle(m->recordName.value_or(QString()));
        pushScreen(viewer);
        break;
    }
    case HistoryListState::Tap::LimitReached:
        Alert::alert(localized("Warning_Title"), localized("History_Msg_Compare_History"), localized("Ok_Title"));
        break;
    default:
        break;
    }
    refreshRows();
}

// Tells tap, swipe and scroll apart by comparing press and release. The row is the one under the
// press, wherever the button is let go. Returning true keeps the release from the list view, false
// passes it on.
bool ZOVAHistoryController::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_table || watched != m_table->viewport())
        return ZOVARootController::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        m_pressPos = e->position().toPoint();
        m_pressed = e->button() == Qt::LeftButton;
        // An empty spot gives an invalid index whose row is -1, the same value that means no
        // pressed row.
        m_delegate->setPressedRow(m_pressed ? m_table->indexAt(m_pressPos).row() : -1);
        refreshRows();
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (!m_pressed || e->button() != Qt::LeftButton)
            return false;
        // The press is closed before any action runs, since an action may open a message or
        // another screen.
        m_pressed = false;
        m_delegate->setPressedRow(-1);
        refreshRows();
        const QPoint d = e->position().toPoint() - m_pressPos;
        const QModelIndex index = m_table->indexAt(m_pressPos);
        if (!index.isValid())
            return true;
        const int row = index.row();
        // A move of 50 across and 20 down is a swipe, as 50 is over 40 and over 2 * 20. With 30
        // down it is not, and the next test treats it as a scroll. The sign is ignored, so left
        // and right count alike.
        if (qAbs(d.x()) >= kSwipeDistance && qAbs(d.x()) > 2 * qAbs(d.y())) {
            swipGesture(row);
            return true;
        }
        // A shaky hand is allowed for: 6 across and 4 down adds up to 10 and is still a tap.
        if (d.manhattanLength() > 10)
            return false; // a scroll, not a tap
        // deleteRect is measured from the row's own corner, so the press point is moved into the
        // same terms.
        const QPoint inRow = m_pressPos - m_table->visualRect(index).topLeft();
        // Tested before the plain tap, as the delete button lies inside the row and the tap would
        // otherwise open the recording. Where it lies depends on whether rows are being picked.
        if (m_state.reveal().isRevealed(row + 100)
            && HistoryRowDelegate::deleteRect(m_state.isCompareStatus()).contains(inRow)) {
            delButtonAction(row);
            return true;
        }
        tableViewDidSelectRow(row);
        return true;
    }
    default:
        return false;
    }
}
