#pragma once

#include "HistoryHeaderList.h"
#include "HistoryListState.h"
#include "HistoryWaitingRows.h"
#include "ZOVAHistoryModel.h"
#include "ZOVARootController.h"

#include <QHash>

#include <optional>
#include <vector>

class BusyOverlay;
class HistoryListModel;
class HistoryRowDelegate;
class QAbstractButton;
class QButtonGroup;
class QLabel;
class QListView;
class QTimer;
class RowKeySelection;
class ZOVADBManager;

// The History tab's root: the stored recordings with seven type filters, a swipe that
// reveals a row's delete button, and compare mode. The rules live in HistoryListState;
// this screen shows them and runs the store work behind its overlay.
class ZOVAHistoryController : public ZOVARootController
{
    Q_OBJECT
public:
    explicit ZOVAHistoryController(const QString &nibName = QStringLiteral("ZOVAHistoryController"),
                                   QWidget *parent = nullptr);
    ~ZOVAHistoryController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(int orientation) override;

    // What the person can do (also driven by tests).
    void filterButtonAction(HistoryListState::Filter filter);
    void compareButtonAction();
    void cancelButtonAction();
    void doneButtonAction();
    void backToMainView();
    void swipGesture(int row);
    void delButtonAction(int row);
    // Deletes a recording and its readings (the delete button, context menu or key).
    void deleteRow(int row);
    void tableViewDidSelectRow(int row);

    const HistoryListState &state() const { return m_state; }
    HistoryListModel *model() const { return m_model; }
    QListView *historyTableView() const { return m_table; }
    RowKeySelection *keySelection() const { return m_keys; }
    QAbstractButton *filterButton(HistoryListState::Filter filter) const;
    // A list is being read (its first screen may show already).
    bool isLoading() const;
    // How many rows of the whole list are asked first, so a long list shows as soon as a
    // short one; more than a screen holds.
    static constexpr int FirstScreenRows = 20;

    // What the list asks of the store for a filter (a benchmark times this same read).
    struct Loaded
    {
        HistoryHeaderList headers;
        std::optional<QHash<int32_t, int64_t>> counts;
        // Recordings waiting for the store, read after the stored ones.
        std::vector<HistoryWaitingRows::Row> waiting{};
        // After a delete: whether the store took it.
        bool deleteRefused = false;
        QString deleteReason{}; // the store's, when it gave one
    };
    static Loaded load(ZOVADBManager &store, HistoryListState::Filter filter);
    // What a refused delete tells: the recording, bounded, and the store's reason.
    static QString deleteRefusedText(const QString &name, const QString &reason);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void getDataByUnit(HistoryListState::Filter filter);
    void reloadDataAndRemoveLoadingView(Loaded loaded, quint64 asked);
    // Shows `loaded` unless a later list was asked meanwhile.
    void showList(Loaded loaded, quint64 asked);
    void loadEnded();
    // Saves went into the store: rows shown as waiting are read again, now if the list is
    // in view and idle, else once it is.
    void savesStored();
    void initNavigationBar();
    void refreshRows();
    void layoutViews();

    HistoryListState m_state;
    HistoryListModel *m_model = nullptr;
    HistoryRowDelegate *m_delegate = nullptr;
    QListView *m_table = nullptr;
    QLabel *m_emptyLabel = nullptr;
    RowKeySelection *m_keys = nullptr;
    QWidget *m_buttonView = nullptr;
    QButtonGroup *m_filters = nullptr;
    BusyOverlay *m_dataLoadingView = nullptr;
    // Saves went in while the list could not be read again (a load running, hidden, rows
    // being picked): looked at when that ends.
    bool m_storedSinceRead = false;
    int m_pending = 0;
    // Which asking of the list the shown rows answer: an older answer never replaces a newer one.
    quint64 m_asked = 0;
    QPoint m_pressPos;
    bool m_pressed = false;
};
