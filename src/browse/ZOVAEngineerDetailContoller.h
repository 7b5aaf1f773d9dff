#pragma once

#include "NotificationCenter.h"
#include "ProjectDetailStore.h"
#include "ReadingColumns.h"
#include "RevealState.h"
#include "StoredTimeText.h"
#include "ZOVAEngineerModel.h"
#include "ZOVAEngineerRecordModel.h"
#include "ZOVARootController.h"

#include <QGeoCoordinate>
#include <QPointer>

#include <functional>

class ZOVADBManager;
#include <map>
#include <memory>
#include <optional>
#include <vector>

class BusyOverlay;
class ImageButton;
class LocationService;
class PhotoOverlay;
class ProjectPhotos;
class QLabel;
class QTextEdit;
class ReverseGeocoder;
#include "ZOVAEngineerRecordPanel.h"
class RowKeySelection;
class ZOVAEngineerRowList;
class ZOVAEngineerTableViewCell;

// One project: photo, name, creation time, introduction, record count and its records.
// A record opens in the record viewer; a row's context menu or the Delete key deletes it;
// "Export_Title" sends the project CSV by mail or into Documents. The add-record button
// opens the new-record panel (only while a meter is linked), whose save stores the record,
// hands it to the live screen and closes the tab container. The store is asked on its
// worker: a deleted row goes at once and comes back, told, when the store keeps it; the
// panel waits for its record to be stored before it hands it over.
class ZOVAEngineerDetailContoller : public ZOVARootController
{
    Q_OBJECT
public:
    explicit ZOVAEngineerDetailContoller(QWidget *parent = nullptr);
    ~ZOVAEngineerDetailContoller() override;

    void setEngineerModel(const ZOVAEngineerModel &model);
    const ZOVAEngineerModel &engineerModel() const { return m_engineerModel; }
    // Position and address services of the panel (tests); by default the screen's own.
    void setLocationServices(LocationService *location, ReverseGeocoder *geocoder);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(int orientation) override;

    // What the person can do (also driven by tests).
    void backToPrevious();
    void exportButtonAction();
    // Export sheet position 0 mail, 1 to Documents; the cancel position does nothing.
    void exportChoice(int index);
    void deleteRecord(int row);
    // A swipe on a record row shows or hides its delete button.
    void swipGesture(int row);
    const RevealState &reveal() const { return m_reveal; }
    void tableViewDidSelectRow(int row);
    void zoomEngineerBtnAction();
    void cellImageButtonAction(int row);
    void alertViewBtnAction();

    // The new-record panel.
    void addEngineerRecBtnAction();
    void newImageBtnAction();
    // Photo sheet position 0 camera, 1 album.
    void photoChoice(int index);
    void addViewCancelBtnAction();
    void addViewSaveBtnAction();

    ZOVAEngineerRecordPanel *panel() const { return m_panel; }
    const ZOVAEngineerRecordModel &engineerRecordModel() const { return m_engineerRecordModel; }
    PhotoOverlay *alertView() const { return m_alertView; }
    ZOVAEngineerTableViewCell *cellAt(int row) const;
    RowKeySelection *keySelection() const { return m_keys; }
    QLabel *engineerRecordLabel() const { return m_engineerRecordLabel; }
    QLabel *engineerCreateDateLabel() const { return m_engineerCreateDateLabel; }
    bool isLoading() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void initData();
    void reloadRows();
    void fillRow(int row);
    void loadRecords();
    // Asks the store on its worker with the busy cover up; `answered` learns whether no
    // newer list was asked for meanwhile.
    template <typename T>
    void askStore(std::function<T(ZOVADBManager &)> work, std::function<void(T, bool latest)> answered);
    void showRecords();
    void setSaving(bool saving);
    void recordStored(ZOVAEngineerRecordModel record, ProjectDetailStore::Answer answer);
    void panelPhotoPicked(const QImage &image);
    void located(const QGeoCoordinate &at);
    void layoutViews();
    const std::vector<ZOVAEngineerRecordModel> &records() const;

    ZOVAEngineerModel m_engineerModel;
    int32_t m_currentEngineerID = 0;
    ZOVAEngineerRecordModel m_engineerRecordModel;
    std::optional<QString> m_pictureKey;
    int m_panelGeneration = 0;
    bool m_locating = false;
    LocationService *m_location = nullptr;
    ReverseGeocoder *m_geocoder = nullptr;
    StoredTimeText m_times;

    ImageButton *m_engineerImageView = nullptr;
    QLabel *m_engineerNameLabel = nullptr;
    QLabel *m_createLabel = nullptr;
    QLabel *m_engineerCreateDateLabel = nullptr;
    QLabel *m_recordLabel = nullptr;
    QLabel *m_engineerRecordLabel = nullptr;
    QTextEdit *m_engineerIntroTextView = nullptr;
    ImageButton *m_addRecordButton = nullptr;
    // Without a meter no record can be taken: the button looks off, as it is.
    void showAddRecordEnabled(bool linked);
    ObserverToken m_linkUp;
    ObserverToken m_linkDown;
    ZOVAEngineerRowList *m_recordTableView = nullptr;
    RowKeySelection *m_keys = nullptr;
    QLabel *m_emptyLabel = nullptr;
    BusyOverlay *m_dataLoadingView = nullptr;
    PhotoOverlay *m_alertView = nullptr;
    ProjectPhotos *m_photos = nullptr;
    QPointer<ZOVAEngineerRecordPanel> m_panel;
    int m_pending = 0;
    quint64 m_listAsked = 0;
    bool m_recordsShown = false;   // the empty-list text waits for the first answer
    bool m_saving = false;         // a new record is with the store
    RevealState m_reveal;
    // Readings of the records opened since the list last changed, by record id.
    std::map<int32_t, std::shared_ptr<const ReadingColumns>> m_keptReadings;
};
