#pragma once

#include "RevealState.h"
#include "StoredTimeText.h"
#include "ZOVAEngineerModel.h"
#include "ZOVARootController.h"

#include <vector>

class BusyOverlay;
class PhotoOverlay;
class ProjectPhotos;
class QLabel;
class RowKeySelection;
class ZOVAEngineerRowList;
class ZOVAEngineerTableViewCell;

// The Projects tab's root: every stored project with its photo, name, last change and
// record count. A swipe reveals a row's delete button (the History list's rule); a delete
// removes the project with its records and readings. A thumbnail shows the photo large,
// a row opens the project, "Add_Title" the new project form. The store is asked on its
// worker: a deleted row goes at once and comes back, told, when the store keeps it.
class ZOVAEngineerController : public ZOVARootController
{
    Q_OBJECT
public:
    explicit ZOVAEngineerController(QWidget *parent = nullptr);
    ~ZOVAEngineerController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(int orientation) override;

    // What the person can do (also driven by tests).
    void swipGesture(int row);
    void delButtonAction(int row);
    // Deletes a project, its records and their readings (the delete button, context menu or key).
    void deleteProject(int row);
    void tableViewDidSelectRow(int row);
    void cellImageButtonAction(int row);
    void alertViewBtnAction();
    void addButtonAction();
    void backToMainView();

    const std::vector<ZOVAEngineerModel> &engineerArray() const { return m_engineerArray; }
    const RevealState &reveal() const { return m_reveal; }
    ZOVAEngineerTableViewCell *cellAt(int row) const;
    RowKeySelection *keySelection() const { return m_keys; }
    PhotoOverlay *alertImageView() const { return m_alertImageView; }
    bool isLoading() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void getdataFromDataBase();
    void reloadTableViewRemoveLoadingView(std::vector<ZOVAEngineerModel> list, quint64 asked);
    void reloadRows();
    void fillRow(int row);
    void layoutViews();

    std::vector<ZOVAEngineerModel> m_engineerArray;
    RevealState m_reveal;
    StoredTimeText m_times;
    ZOVAEngineerRowList *m_engineerTableView = nullptr;
    RowKeySelection *m_keys = nullptr;
    QLabel *m_emptyLabel = nullptr;
    BusyOverlay *m_dataLoadingView = nullptr;
    PhotoOverlay *m_alertImageView = nullptr;
    ProjectPhotos *m_photos = nullptr;
    int m_pending = 0;
    quint64 m_listAsked = 0;   // a list asked for before a later one is dropped
};
