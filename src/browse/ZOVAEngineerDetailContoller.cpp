/*
 * Shows one project with its records, adds, deletes and opens records, and exports the project.
 * m_engineerModel is what the screen draws: initData fills the header and reloadRows the list,
 * while loadRecords and deleteRecord go through askStore, whose answers end in showRecords. A new
 * record starts in addEngineerRecBtnAction, gathers a photo and an address while the panel is
 * open, and is stored by addViewSaveBtnAction; recordStored then posts it and leaves the screen.
 * m_pending drives the busy overlay, m_saving locks the panel's save and cancel, and
 * m_panelGeneration ties a late address to the opening that asked for it.
 */
#include "ZOVAEngineerDetailContoller.h"

#include "ActionSheet.h"
#include "BrowseStyle.h"
#include "BrowseText.h"
#include "BusyOverlay.h"
#include "CsvExportFlow.h"
#include "ImageButton.h"
#include "ImageLocalManager.h"
#include "Logging.h"
#include "PhotoChoice.h"
#include "LocationService.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "PhotoOverlay.h"
#include "PresentationTest.h"
#include "ProjectDetailStore.h"
#include "ProjectPhotos.h"
#include "ProjectRules.h"
#include "ReverseGeocoder.h"
#include "SettingManager.h"
#include "TaskRunner.h"
#include "UIPlaceHolderTextView.h"
#include "UserDefaults.h"
#include "ZOVAEngineerDetailDataController.h"
#include "ZOVAEngineerRecordPanel.h"
#include "ZOVAEngineerRowList.h"
#include "RowDeleteActions.h"
#include "RowKeySelection.h"
#include "ZOVAEngineerTableViewCell.h"
#include "ZOVANavigationBar.h"
#include "ZOVATabBarController.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTextEdit>

namespace {
constexpr int kHeaderTop = ZOVANavigationBar::Height;

// With bold the sheet ends in "font-weight: bold;", otherwise %3 becomes empty. The callers pass
// an empty frame, since layoutViews places the labels later.
QLabel *makeLabel(QWidget *parent, const QRect &frame, int pixelSize, const QString &color, bool bold = false)
{
    auto *l = new QLabel(parent);
    l->setGeometry(frame);
    l->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;%3")
                         .arg(color)
                         .arg(pixelSize)
                         .arg(bold ? QStringLiteral(" font-weight: bold;") : QString()));
    return l;
}

} // namespace

ZOVAEngineerDetailContoller::ZOVAEngineerDetailContoller(QWidget *parent)
    : ZOVARootController(QStringLiteral("ZOVAEngineerDetailContoller"), parent)
{
}

ZOVAEngineerDetailContoller::~ZOVAEngineerDetailContoller()
{
    // The panel's parent is the tab container or the window, not this screen, so Qt does not
    // delete it along with the screen.
    if (m_panel)
        m_panel->deleteLater();
}

bool ZOVAEngineerDetailContoller::shouldAutorotateToInterfaceOrientation(int orientation)
{
    return orientation == 1;
}

void ZOVAEngineerDetailContoller::setEngineerModel(const ZOVAEngineerModel &model)
{
    // Has to come before viewDidLoad, which takes the project ID from this model and loads the
    // records for it.
    m_engineerModel = model;
}

void ZOVAEngineerDetailContoller::setLocationServices(LocationService *location, ReverseGeocoder *geocoder)
{
    // The old service is cut off first, so a fix from it cannot reach located any more. A null
    // service is simply not connected. Neither object changes owner here.
    if (m_location)
        disconnect(m_location, nullptr, this, nullptr);
    m_location = location;
    m_geocoder = geocoder;
    if (m_location)
        connect(m_location, &LocationService::didUpdateToLocation, this, &ZOVAEngineerDetailContoller::located);
}

const std::vector<ZOVAEngineerRecordModel> &ZOVAEngineerDetailContoller::records() const
{
    // A static empty list lets the method return a reference even while the optional is unset. The
    // reference otherwise points into m_engineerModel and must not be kept across an assignment to
    // it.
    static const std::vector<ZOVAEngineerRecordModel> none;
    return m_engineerModel.engineerRecordArray ? *m_engineerModel.engineerRecordArray : none;
}

void ZOVAEngineerDetailContoller::viewDidLoad()
{
    setObjectName(QStringLiteral("projectDetailScreen"));
    setStyleSheet(AppStyle::resolve(QStringLiteral("ZOVAEngineerDetailContoller { background: @page; }")));
    setAttribute(Qt::WA_StyledBackground);
    initLeftButtonItem(localized("Back_Title"), [this] { backToPrevious(); });
    initRightButtonItem(localized("Export_Title"), [this] { exportButtonAction(); });
    navigationBar()->setTitle(title());

    m_engineerImageView = new ImageButton(this);
    m_engineerImageView->setObjectName(QStringLiteral("engineerImageView"));
    connect(m_engineerImageView, &ImageButton::clicked, this, [this] { zoomEngineerBtnAction(); });
    m_engineerNameLabel = makeLabel(this, {}, 19, AppStyle::css(AppStyle::Text), true);
    m_createLabel = makeLabel(this, {}, 12, AppStyle::css(AppStyle::Hint));
    m_createLabel->setText(localized("Main_Btn_Create"));
    m_engineerCreateDateLabel = makeLabel(this, {}, 13, AppStyle::css(AppStyle::Body));
    m_recordLabel = makeLabel(this, {}, 12, AppStyle::css(AppStyle::Hint));
    m_recordLabel->setText(localized("Main_Btn_Record"));
    m_engineerRecordLabel = makeLabel(this, {}, 13, AppStyle::css(AppStyle::Accent), true);
    m_engineerIntroTextView = new QTextEdit(this);
    m_engineerIntroTextView->setObjectName(QStringLiteral("engineerIntroTextView"));
    m_engineerIntroTextView->setReadOnly(true);
    m_engineerIntroTextView->setFrameShape(QFrame::NoFrame);
    m_engineerIntroTextView->setStyleSheet(AppStyle::resolve(QStringLiteral("QTextEdit { background: @row; color: @body;"
                                                          " border-radius: 6px; padding: 2px 4px; font-size: 13px; }"))
                                           + slimScrollBars());
    m_addRecordButton = new ImageButton(this);
    m_addRecordButton->setObjectName(QStringLiteral("addRecordButton"));
    m_addRecordButton->setBackgroundImage(QPixmap::fromImage(
        I18NDriver::defaultDriver().getImage(QStringLiteral("Project_Add_Button"))));
    connect(m_addRecordButton, &ImageButton::clicked, this, [this] { addEngineerRecBtnAction(); });
    m_linkUp = ObserverToken(NotificationCenter::defaultCenter().addObserver(
        Notifications::BluetoothConnected, [this](const std::any &) { showAddRecordEnabled(true); }));
    m_linkDown = ObserverToken(NotificationCenter::defaultCenter().addObserver(
        Notifications::BluetoothDisconnected, [this](const std::any &) { showAddRecordEnabled(false); }));

    m_recordTableView = new ZOVAEngineerRowList(true, this);
    m_recordTableView->setObjectName(QStringLiteral("recordTableView"));
    m_keys = m_recordTableView->selectByKeys(
        [this](int row) -> std::optional<RowKeySelection::Row> {
            if (row < 0 || row >= int(records().size()))
                return std::nullopt;
            return RowKeySelection::Row{records()[row].engineerRecordID, records()[row].engineerRecordName.value_or(QString())};
        },
        [this](int row) { tableViewDidSelectRow(row); }, [this](int row) { deleteRecord(row); });
    m_emptyLabel = makeLabel(this, {}, 13, AppStyle::css(AppStyle::Hint));
    m_emptyLabel->setText(localized("Project_Records_Empty_Msg"));
    m_emptyLabel->setAlignment(Qt::AlignCenter);

    m_photos = new ProjectPhotos(this);
    // The header photo comes from the same source as the row photos, so both parts are drawn
    // again.
    connect(m_photos, &ProjectPhotos::photoArrived, this, [this] {
        initData();
        reloadRows();
    });
    m_dataLoadingView = new BusyOverlay(this);
    m_alertView = new PhotoOverlay(this);
    // Services given through setLocationServices before loading are kept; otherwise the screen
    // creates its own and owns them as children.
    if (!m_location) {
        auto *location = new LocationService(this);
        setLocationServices(location, new ReverseGeocoder(this));
    }
    // Fixed before loadRecords, which asks by this ID; later answers are compared with it.
    m_currentEngineerID = m_engineerModel.engineerID;
    layoutViews();
    loadRecords();
}

void ZOVAEngineerDetailContoller::resizeEvent(QResizeEvent *event)
{
    ZOVARootController::resizeEvent(event);
    layoutViews();
}

void ZOVAEngineerDetailContoller::layoutViews()
{
    if (!m_recordTableView)
        return;
    navigationBar()->setGeometry(0, 0, width(), ZOVANavigationBar::Height);
    const int top = kHeaderTop;
    m_engineerImageView->setGeometry(14, top + 12, 100, 75);
    m_engineerNameLabel->setGeometry(128, top + 10, 180, 24);
    m_createLabel->setGeometry(128, top + 36, 180, 14);
    m_engineerCreateDateLabel->setGeometry(128, top + 50, 180, 16);
    m_recordLabel->setGeometry(124, top + 70, 64, 16);
    m_engineerRecordLabel->setGeometry(190, top + 70, 100, 16);
    m_engineerIntroTextView->setGeometry(14, top + 96, 292, 52);
    m_addRecordButton->setGeometry(20, top + 158, 280, 40);
    // The add button ends at top + 198, which leaves a gap of 10 above the list. In a window too
    // low for the header the list height is held at 0 instead of going negative.
    const int listTop = top + 208;
    m_recordTableView->setGeometry(0, listTop, width(), qMax(0, height() - listTop));
    m_emptyLabel->setGeometry(20, listTop + 20, width() - 40, 30);
}

void ZOVAEngineerDetailContoller::viewWillAppear(bool animated)
{
    ZOVARootController::viewWillAppear(animated);
    // Draws what is in memory and does not ask the store; loadRecords runs once, from viewDidLoad.
    initData();
    reloadRows();
    // The saved status sets the button for now, and the two link notifications change it as the
    // link comes and goes.
    showAddRecordEnabled(
        ProjectRules::canOpenRecordPanel(UserDefaults::standardUserDefaults().string(QStringLiteral("bluetoothStatus"))));
}

void ZOVAEngineerDetailContoller::showAddRecordEnabled(bool linked)
{
    if (m_addRecordButton)
        m_addRecordButton->setEnabled(linked);
}

// An open panel keeps the focus, so that returning to the screen does not take the keyboard from
// the name being typed.
void ZOVAEngineerDetailContoller::viewDidAppear(bool animated)
{
    ZOVARootController::viewDidAppear(animated);
    // Up/Down/Return/Delete work as soon as the screen shows, as on History, not after Tab.
    if (m_recordTableView && !(m_panel && m_panel->isOpen()))
        m_recordTableView->setFocus(Qt::OtherFocusReason);
}

void ZOVAEngineerDetailContoller::initData()
{
    if (!m_engineerNameLabel)
        return;
    m_engineerNameLabel->setText(m_engineerModel.engineerName.value_or(QString()));
    m_engineerImageView->setBackgroundImage(m_photos->photo(m_engineerModel.engineerPicture,
                                                            QStringLiteral("Engineer_Bg2_none")));
    m_engineerRecordLabel->setText(QStringLiteral(" %1").arg(records().size()));
    m_engineerCreateDateLabel->setText(ProjectRules::timeText(
        m_engineerModel.engineerCreateTime,
        PresentationTest::textIs(QStringLiteral("MAIN_ADD_VIEW_TITLE"), QStringLiteral("记录")), m_times));
    m_engineerIntroTextView->setPlainText(m_engineerModel.engineerIntroduction.value_or(QString()));
}

ZOVAEngineerTableViewCell *ZOVAEngineerDetailContoller::cellAt(int row) const
{
    return m_recordTableView ? m_recordTableView->cellAt(row) : nullptr;
}

bool ZOVAEngineerDetailContoller::isLoading() const
{
    // Covers loading, deleting and exporting; storing a new record or its photo does not raise
    // m_pending.
    return m_pending > 0;
}

void ZOVAEngineerDetailContoller::reloadRows()
{
    if (!m_recordTableView)
        return;
    const int n = int(records().size());
    m_recordTableView->setRowCount(n, [this](ZOVAEngineerTableViewCell *cell, int row) {
        connect(cell, &ZOVAEngineerTableViewCell::tapped, this, [this, row] { tableViewDidSelectRow(row); });
        connect(cell, &ZOVAEngineerTableViewCell::thumbnailTapped, this, [this, row] { cellImageButtonAction(row); });
        connect(cell, &ZOVAEngineerTableViewCell::swiped, this, [this, row] { swipGesture(row); });
        connect(cell, &ZOVAEngineerTableViewCell::deleteTapped, this, [this, row] {
            // The button deletes only a revealed row; the row menu below needs no swipe.
            if (m_reveal.isRevealed(row + 100))
                deleteRecord(row);
        });
        // Not tied to the screen as a receiver, unlike the connections above, hence the QPointer
        // check.
        RowDeleteActions::forRow(cell, row, [self = QPointer(this)](int r) {
            if (self)
                self->deleteRecord(r);
        });
    });
    for (int row = 0; row < n; ++row)
        fillRow(row);
    // Hidden until the first answer, otherwise the screen would claim there are no records while
    // they are still being read.
    m_emptyLabel->setVisible(n == 0 && m_recordsShown);
    m_keys->refresh();
}

void ZOVAEngineerDetailContoller::fillRow(int row)
{
    ZOVAEngineerTableViewCell *cell = cellAt(row);
    const ZOVAEngineerRecordModel &r = records()[row];
    cell->engineerNameLabel->setText(r.engineerRecordName.value_or(QString()));
    cell->engineerModifyTimeLabel->setText(ProjectRules::timeText(
        r.engineerRecTime, PresentationTest::textIs(QStringLiteral("Project_Title"), QStringLiteral("项目")), m_times));
    cell->engineerRecordNumLabel->setText(
        ProjectRules::countText(localized("Record_Title"), ProjectRules::countOf(r.engineerRecordCount)));
    cell->setThumbnail(m_photos->photo(r.engineerRecordPicture, QStringLiteral("Engineer_Bg3_none")));
    // Row 2 is asked for as 102; swipGesture and the delete button use the same offset.
    cell->setRevealed(m_reveal.isRevealed(row + 100));
    cell->setStyleSheet(AppStyle::resolve(QStringLiteral("ZOVAEngineerTableViewCell { border-bottom: 1px solid @line; }")));
    cell->engineerNameLabel->setStyleSheet(AppStyle::resolve(QStringLiteral("color: @text; background: transparent;")));
}

void ZOVAEngineerDetailContoller::backToPrevious()
{
    popViewController();
}

void ZOVAEngineerDetailContoller::swipGesture(int row)
{
    if (row < 0 || row >= int(records().size()))
        return;
    m_reveal.swipe(row + 100);
    for (int r = 0; r < m_recordTableView->rowCount(); ++r)
        cellAt(r)->setRevealed(m_reveal.isRevealed(r + 100));
}

void ZOVAEngineerDetailContoller::tableViewDidSelectRow(int row)
{
    if (m_reveal.isDelCellStatus() || row < 0 || row >= int(records().size()))
        return;
    // A record opened again, with no record added or deleted meanwhile, shows the readings it
    // read the first time.
    const int32_t id = records()[row].engineerRecordID;
    // An ID that is not found passes a null pointer, so the viewer starts without readings. The
    // map shares ownership of what the viewer holds when readingsLoaded fires, which lets the
    // readings outlive the viewer.
    const auto kept = m_keptReadings.find(id);
    auto *viewer = new ZOVAEngineerDetailDataController(
        records()[row], kept != m_keptReadings.end() ? kept->second : std::shared_ptr<const ReadingColumns>());
    connect(viewer, &ZOVAHistoryDetailController::readingsLoaded, this, [this, viewer, id] {
        m_keptReadings[id] = viewer->readings();
    });
    pushScreen(viewer);
}

// Runs work on the store's worker and passes its result to answered, with a flag that is true if
// no later question was asked since. A stale answer is still delivered, so the caller can drop its
// list and yet report a failure. Because work runs off the main thread, it should capture copies
// of what it needs and not the screen.
template <typename T>
void ZOVAEngineerDetailContoller::askStore(std::function<T(ZOVADBManager &)> work, std::function<void(T, bool)> answered)
{
    ++m_pending;
    m_dataLoadingView->showOver();
    const quint64 asked = ++m_listAsked;
    TaskRunner::call<T>(this, std::move(work), [this, asked, answered = std::move(answered)](T answer) {
        if (--m_pending <= 0) {
            m_pending = 0;
            m_dataLoadingView->remove();
        }
        // An answer to an earlier question brings a list older than the one asked for since.
        answered(std::move(answer), asked == m_listAsked);
    });
}

void ZOVAEngineerDetailContoller::deleteRecord(int row)
{
    // records() is empty while the optional is unset, so a row that passes this test also proves
    // that engineerRecordArray can be dereferenced below. The isLoading test keeps a delete from
    // starting during a load, another delete or an export.
    if (row < 0 || row >= int(records().size()) || isLoading())
        return;
    // Taken before the erase, because afterwards the row number belongs to the next record.
    const int32_t recordID = records()[row].engineerRecordID;
    // The row goes at once; the store's answer brings the records as stored, with the row
    // back when the delete failed.
    m_engineerModel.engineerRecordArray->erase(m_engineerModel.engineerRecordArray->begin() + row);
    m_reveal.reset();
    m_keptReadings.clear(); // records were deleted
    m_engineerRecordLabel->setText(QStringLiteral(" %1").arg(records().size()));
    reloadRows();
    const int32_t id = m_currentEngineerID;
    askStore<ProjectDetailStore::Answer>(
        [id, recordID](ZOVADBManager &db) { return ProjectDetailStore::deleteRecord(db, id, recordID); },
        [this](ProjectDetailStore::Answer answer, bool latest) {
            // Taken over only if no later question was asked and the answer carries this project;
            // otherwise the model in memory stays, without the erased row.
            if (latest && answer.project.engineerID == m_currentEngineerID)
                m_engineerModel = std::move(answer.project);
            showRecords();
            if (!answer.stored)
                Alert::alert(localized("Warning_Title"), localized("Delete_Failed_Msg"), localized("Ok_Title"));
        });
}

void ZOVAEngineerDetailContoller::loadRecords()
{
    const int32_t id = m_currentEngineerID;
    askStore<std::vector<ZOVAEngineerRecordModel>>(
        [id](ZOVADBManager &db) { return ProjectDetailStore::records(db, id); },
        [this](std::vector<ZOVAEngineerRecordModel> list, bool latest) {
            // Only the records are replaced; name, photo and introduction stay as handed in by
            // setEngineerModel.
            if (latest)
                m_engineerModel.engineerRecordArray = std::move(list);
            showRecords();
        });
}

void ZOVAEngineerDetailContoller::showRecords()
{
    // Set before reloadRows, which uses it to decide on the empty message.
    m_recordsShown = true;
    m_engineerRecordLabel->setText(QStringLiteral(" %1").arg(records().size()));
    reloadRows();
}

void ZOVAEngineerDetailContoller::exportButtonAction()
{
    ActionSheet::Request request;
    request.cancelButtonTitle = localized("Cancel_Title");
    // The order fixes the indexes in exportChoice: 0 is mail, 1 is local. Other indexes are
    // ignored there.
    request.otherButtonTitles = {localized("Mail_ActionSheet_Title"), localized("To_Local_Title")};
    ActionSheet::showInView(this, request, [self = QPointer(this)](const ActionSheet::Request &, int index) {
        if (self)
            self->exportChoice(index);
    });
}

void ZOVAEngineerDetailContoller::exportChoice(int index)
{
    if (index != 0 && index != 1)
        return;
    ++m_pending;
    m_dataLoadingView->showOver();
    // The last argument is the flow's finish callback; until it runs, the overlay stays up and
    // deleteRecord refuses to work.
    CsvExportFlow::startProject(
        this, index, m_engineerModel,
        PresentationTest::textIs(QStringLiteral("Main_Btn_Record"), QStringLiteral("  记录:")), [this] {
            if (--m_pending <= 0) {
                m_pending = 0;
                m_dataLoadingView->remove();
            }
        });
}

void ZOVAEngineerDetailContoller::zoomEngineerBtnAction()
{
    m_alertView->open(m_engineerImageView->backgroundImage());
}

void ZOVAEngineerDetailContoller::cellImageButtonAction(int row)
{
    if (ZOVAEngineerTableViewCell *cell = cellAt(row))
        m_alertView->open(cell->thumbnail());
}

void ZOVAEngineerDetailContoller::alertViewBtnAction()
{
    m_alertView->close();
}

// ----------------------------------------------------------------------------- new record panel

void ZOVAEngineerDetailContoller::addEngineerRecBtnAction()
{
    // Checked again at the press, from the saved status and not from the button's enabled state.
    if (!ProjectRules::canOpenRecordPanel(UserDefaults::standardUserDefaults().string(QStringLiteral("bluetoothStatus")))) {
        Alert::alert(localized("Warning_Title"), localized("Warning_Cant_Record_No_bluetooth"), localized("Ok_Title"));
        return;
    }
    if (!m_panel) {
        // Over the whole tab container, its bars included.
        QWidget *cover = window();
        // Walks up from the screen to the nearest tab container; without one the window found
        // above stays the cover.
        for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
            if (qobject_cast<ZOVATabBarController *>(w)) {
                cover = w;
                break;
            }
        }
        m_panel = new ZOVAEngineerRecordPanel(cover);
        connect(m_panel->addEngRecImageBtn, &ImageButton::clicked, this, [this] { newImageBtnAction(); });
        connect(m_panel->addEngCancelButton, &QPushButton::clicked, this, [this] { addViewCancelBtnAction(); });
        connect(m_panel->addEngReSaveButton, &QPushButton::clicked, this, [this] { addViewSaveBtnAction(); });
    }
    // Each opening gets its own number. If opening 1 asks for an address and is cancelled, and the
    // answer arrives during opening 2, it compares 1 with 2 and is dropped instead of landing in
    // the wrong record.
    ++m_panelGeneration;
    // A reused panel still holds the last input, so the record, photo key and texts are cleared
    // before it opens.
    m_engineerRecordModel = {};
    m_pictureKey.reset();
    m_panel->newRecordIntroductionView->setText(QString());
    m_panel->newRecordNameTextField->clear();
    m_panel->open();
    if (SettingManager::isGPS() && m_location) {
        // Set before the start, because a fix that arrives while it is false is ignored.
        m_locating = true;
        m_location->startUpdatingLocation();
    }
}

void ZOVAEngineerDetailContoller::located(const QGeoCoordinate &at)
{
    // Cancel and a stored record clear this flag too, so a fix still under way then has no effect.
    if (!m_locating)
        return;
    // One fix is enough for an address.
    m_locating = false;
    m_location->stopUpdatingLocation();
    if (!m_geocoder)
        return;
    const int generation = m_panelGeneration;
    // The answer may come after the screen is gone or the panel was opened again: QPointer covers
    // the first, the number the second.
    m_geocoder->reverseGeocodeLocation(at, [self = QPointer(this), generation](const QList<Placemark> &places,
                                                                               const QString &) {
        // Only into the record of the opening that asked; after a save only the model
        // in memory changes, never the stored row.
        if (!self || self->m_panelGeneration != generation)
            return;
        // Places without address lines are skipped, and if none has any the address stays as it
        // was.
        for (const Placemark &place : places) {
            if (!place.formattedAddressLines.isEmpty())
                self->m_engineerRecordModel.engineerRecGPS = place.formattedAddressLines.first();
        }
    });
}

void ZOVAEngineerDetailContoller::newImageBtnAction()
{
    PhotoChoice::ask(this, 1, [this](const QImage &image) { panelPhotoPicked(image); });
}

void ZOVAEngineerDetailContoller::photoChoice(int index)
{
    PhotoChoice::choose(this, index, [this](const QImage &image) { panelPhotoPicked(image); });
}

void ZOVAEngineerDetailContoller::panelPhotoPicked(const QImage &image)
{
    if (!m_panel || image.isNull())
        return;
    // Stored as picked, under the pick time, on the store's worker: a picked photo may be
    // 4096 pixels wide.
    const QString key = ProjectRules::storedTime(ProjectRules::now());
    // The same key names the stored photo and goes into the record. m_pictureKey holds the latest
    // pick, so a second photo takes the place of the first even while that one is still being
    // written.
    m_pictureKey = key;
    m_engineerRecordModel.engineerRecordPicture = key;
    // Shown at once, before the store has answered, at twice the button's size.
    m_panel->addEngRecImageBtn->setBackgroundImage(
        QPixmap::fromImage(ImageLocalManager::scalImage(image, m_panel->addEngRecImageBtn->size() * 2)));
    // Image and key are copied into the job; the database argument is unused, as only the worker
    // thread is needed.
    TaskRunner::call<bool>(
        this, [image, key](ZOVADBManager &) { return ImageLocalManager::SaveImageToLocal(image, key); },
        [this, key](bool stored) {
            if (stored)
                return;
            qCWarning(lcBrowse, "Projects: the record photo %s could not be stored", qPrintable(key));
            // The record would name a photo that is not there.
            if (m_pictureKey == key) {
                // Only for the latest pick: if photo A fails after photo B was chosen,
                // m_pictureKey is already B's, and B's key and preview stay.
                m_pictureKey.reset();
                m_engineerRecordModel.engineerRecordPicture.reset();
                if (m_panel)
                    m_panel->resetPhotoButton();
            }
            Alert::alert(localized("Warning_Title"), localized("Photo_Not_Stored"), localized("Ok_Title"));
        });
}

void ZOVAEngineerDetailContoller::addViewCancelBtnAction()
{
    if (!m_panel || m_saving)
        return;
    // An address request already sent is not stopped; its answer changes only
    // m_engineerRecordModel, which the next opening clears.
    m_locating = false;
    if (m_location)
        m_location->stopUpdatingLocation();
    m_panel->close();
    m_panel->resetPhotoButton();
}

void ZOVAEngineerDetailContoller::addViewSaveBtnAction()
{
    if (!m_panel || !m_panel->isOpen() || m_saving)
        return;
    const QString name = m_panel->newRecordNameTextField->text();
    if (const QString problem = ProjectRules::nameProblem(name); !problem.isEmpty()) {
        Alert::alert(localized("Warning_Title"), I18NDriver::defaultDriver().getString(problem), localized("Ok_Title"));
        return;
    }
    ProjectRules::RecordInput in;
    in.engineerID = m_currentEngineerID;
    in.name = name;
    in.note = m_panel->newRecordIntroductionView->text();
    in.notePlaceholder = m_panel->newRecordIntroductionView->placeholder();
    // Unset when no photo was picked or when the latest one is already known not to be stored.
    in.pictureKey = m_pictureKey;
    in.time = ProjectRules::storedTime(ProjectRules::now());
    in.autoRecord = SettingManager::isAutoRecord();
    in.sampleRate = SettingManager::loadSetData(QStringLiteral("sample_rate"));
    in.sampleSize = SettingManager::loadSetData(QStringLiteral("sample_size"));
    // Whatever address has arrived by now; a save does not wait for the geocoder, so it may be
    // unset.
    in.address = m_engineerRecordModel.engineerRecGPS;
    const ZOVAEngineerRecordModel record = ProjectRules::newRecord(in);

    // One save at a time, and no cancel while it runs: a second tap would store the record
    // twice, and a cancelled panel would leave a stored record nobody records into.
    setSaving(true);
    // Goes past askStore, so no overlay is shown and isLoading stays unchanged; m_saving guards
    // this request instead. The record is copied for the worker and again for recordStored, which
    // completes it with the ID from the answer.
    TaskRunner::call<ProjectDetailStore::Answer>(
        this, [record](ZOVADBManager &db) { return ProjectDetailStore::addRecord(db, record); },
        [this, record](ProjectDetailStore::Answer answer) { recordStored(record, std::move(answer)); });
}

void ZOVAEngineerDetailContoller::setSaving(bool saving)
{
    m_saving = saving;
    if (m_panel) {
        m_panel->addEngReSaveButton->setEnabled(!saving);
        m_panel->addEngCancelButton->setEnabled(!saving);
    }
}

void ZOVAEngineerDetailContoller::recordStored(ZOVAEngineerRecordModel record, ProjectDetailStore::Answer answer)
{
    // Comes first, so that after a refusal the open panel can be saved again or cancelled.
    setSaving(false);
    if (!answer.stored) {
        // Nothing is handed over: the live screen would record into no record.
        Alert::alert(localized("Warning_Title"), localized("Main_Save_Failed"), localized("Ok_Title"));
        return;
    }
    // newRecord ran before the store had given an ID, so it has to be filled in before the record
    // is posted.
    record.engineerRecordID = answer.recordID;
    m_engineerRecordModel = record;
    m_locating = false;
    if (m_location)
        m_location->stopUpdatingLocation();
    if (m_panel)
        m_panel->close();
    NotificationCenter::defaultCenter().post(Notifications::EngineerRecord, record);
    if (answer.project.engineerID == m_currentEngineerID)
        m_engineerModel = std::move(answer.project);
    // Dropped as after a delete, so a record opened later reads its readings again.
    m_keptReadings.clear();
    // Leaves the way the project list's Meter button does, not back to the list as backToPrevious
    // does.
    dismissController();
}
