#pragma once

#include "BulkExportFlow.h"
#include "MoreTabModel.h"
#include "NotificationCenter.h"
#include "ZOVARootController.h"

class ImageView;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QScrollArea;
class UISwitch;

// The More tab's root: the two bulk exports with their overlay, the cloud switch, the tips
// and the legal statement. The sibling-app table and the special picture are built with
// their data but stay hidden. The export rules live in BulkExportFlow, the data in
// MoreTabModel.
class ZOVAMoreController : public ZOVARootController
{
    Q_OBJECT
public:
    explicit ZOVAMoreController(bool tall = true, QWidget *parent = nullptr);
    ~ZOVAMoreController() override;

    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(int orientation) override { return orientation == 1; }
    // The export alerts' answers need nothing.
    void alertView(int, int) override {}
    // The tab opens at its top, the cloud switch in sight, wherever focus left it scrolled.
    void viewWillAppear(bool animated) override;
    // The navigation bar, the rows' scroll area and the export overlay at the screen's size.
    void layoutViews();

    const MoreTabModel &model() const { return m_model; }
    BulkExportFlow &exportFlow() { return m_flow; }

    void cvsBtnAction();
    void exportToLocalBtnAction();
    void cancelExportButtonAction() { m_flow.cancelExportButtonAction(); }
    void tipsBtnAction();
    void copyRightBtnAction();
    void icloudValueChange(bool on);
    void downButtonAction(int tag);

    // Views the tests reach.
    QScrollArea *topScrollView() const { return m_topScrollView; }
    QPushButton *exportToEmailLabel() const { return m_exportToEmailLabel; }
    QPushButton *exportToLocalBtn() const { return m_exportToLocalBtn; }
    QPushButton *tipsLabel() const { return m_tipsLabel; }
    QPushButton *copyRightButton() const { return m_copyRightButton; }
    UISwitch *icloudSwitch() const { return m_icloudSwitch; }
    QListWidget *moreTableView() const { return m_moreTableView; }
    ImageView *specialHonoredImageView() const { return m_specialHonoredImageView; }
    QWidget *exportingView() const { return m_exportingView; }
    QProgressBar *exportProgress() const { return m_exportProgress; }
    QPushButton *exportCancelBtn() const { return m_exportCancelBtn; }

    // The overlay's bar and count (the bar is busy until the total is known).
    void showProgress(qint64 written, qint64 total);

    // The date style of both CSVs follows this button's title (exactly " 导出到本地").
    bool chineseDates() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QPushButton *makeRowButton(QWidget *parent, const char *key, int y, bool chevron);
    void buildAppTable();
    void buildOverlay();
    void showOverlay();
    void hideOverlay();

    bool m_tall;
    MoreTabModel m_model;
    BulkExportFlow m_flow;
    NotificationCenter::Token m_mailToken = 0;
    QScrollArea *m_topScrollView = nullptr;
    QPushButton *m_iCouldBackupLabel = nullptr;
    QPushButton *m_exportToEmailLabel = nullptr;
    QPushButton *m_exportToLocalBtn = nullptr;
    QPushButton *m_tipsLabel = nullptr;
    QPushButton *m_copyRightButton = nullptr;
    UISwitch *m_icloudSwitch = nullptr;
    QListWidget *m_moreTableView = nullptr;
    ImageView *m_specialHonoredImageView = nullptr;
    // Lives on the window while shown, so it may go with the window first.
    QPointer<QWidget> m_exportingView;
    QLabel *m_exportViewTitleLabel = nullptr;
    QLabel *m_exportCountLabel = nullptr;
    QProgressBar *m_exportProgress = nullptr;
    QPushButton *m_exportCancelBtn = nullptr;
};
