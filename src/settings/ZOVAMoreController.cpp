#include "ZOVAMoreController.h"

#include "Alert.h"
#include "AlertText.h"
#include "CopyAndStatementViewController.h"
#include "I18NDriver.h"
#include "MailComposer.h"
#include "PageBackground.h"
#include "ImageButton.h"
#include "ImageView.h"
#include "UIImageVSExtensions.h"
#include "UISwitch.h"
#include "ZOVANavigationBar.h"
#include "SettingManager.h"
#include "ZOVATipsContrller.h"
#include "iCloudManager.h"
#include "DarkLook.h"

#include <QCoreApplication>

#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

namespace {
QString tr18(const char *key)
{
    return I18NDriver::defaultDriver().getString(QString::fromLatin1(key));
}

QPixmap png(const QString &name)
{
    return QPixmap::fromImage(UIImageVSExtensions::imageNamed(name, QStringLiteral("png")));
}

const QString kRowStyle = QStringLiteral(
    "QPushButton { background: %1; border: 1px solid %2; border-radius: 6px; color: %3;"
    " text-align: left; padding-left: 14px; font-size: 15px; }"
    "QPushButton:pressed { background: %4; }").arg(DarkLook::Row, DarkLook::Line, DarkLook::Text, DarkLook::Pressed);
} // namespace

ZOVAMoreController::ZOVAMoreController(bool tall, QWidget *parent)
    : ZOVARootController(tall ? QStringLiteral("ZOVAMoreController568h") : QStringLiteral("ZOVAMoreController"), parent)
    , m_tall(tall)
{
    setTrackedViewName(QStringLiteral("MoreController"));
}

ZOVAMoreController::~ZOVAMoreController()
{
    // The token is set in viewDidLoad(), so a screen that never loaded has nothing to remove.
    if (m_mailToken)
        NotificationCenter::defaultCenter().removeObserver(m_mailToken);
    delete m_exportingView; // it lives on the window, not on this screen
}

QPushButton *ZOVAMoreController::makeRowButton(QWidget *parent, const char *key, int y, bool chevron)
{
    auto *button = new QPushButton(tr18(key), parent);
    button->setGeometry(20, y, 280, 42);
    button->setStyleSheet(kRowStyle);
    button->setCursor(Qt::PointingHandCursor);
    if (chevron) {
        auto *mark = new QLabel(QStringLiteral("›"), button);
        mark->setGeometry(250, 0, 22, 42);
        mark->setStyleSheet(QStringLiteral("color: %1; font-size: 24px; background: transparent;").arg(DarkLook::Muted));
        // A click on the mark goes through to the button under it.
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    return button;
}

void ZOVAMoreController::viewDidLoad()
{
    fillPageBackground(this);

    // Loaded before buildAppTable(), which makes its rows from this model.
    m_model = MoreTabModel::fromBundle();
    initBackButtonItem(tr18("Meter_Title"));

    // The handler only queues the work, so sendMail() runs later from the event loop of the thread
    // qApp lives in, not inside the post. The screen may be gone by then, so a QPointer is
    // captured instead of `this` and tested when the call runs.
    m_mailToken = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("SENG_MAIL_NOTIFICATION"), [self = QPointer<ZOVAMoreController>(this)](const std::any &) {
            QMetaObject::invokeMethod(
                qApp, [self] { if (self) self->m_flow.sendMail(); }, Qt::QueuedConnection);
        });

    m_topScrollView = new QScrollArea(this);
    m_topScrollView->setFrameShape(QFrame::NoFrame);
    m_topScrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_topScrollView->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *content = new QWidget;
    // The scroll area does not resize its widget by default, so the size is set by hand. The last
    // row ends at 224 + 42 = 266. The short layout shows 265 points and scrolls; the tall one
    // shows 315 and has no need to.
    content->resize(320, 300);
    m_topScrollView->setWidget(content);

    m_iCouldBackupLabel = makeRowButton(content, "More_Btn_iCould", 8, false);
    // The switch sits inside the row button, where other rows have their chevron. The button's own
    // click is not connected, so only the switch acts.
    m_icloudSwitch = new UISwitch(m_iCouldBackupLabel);
    m_icloudSwitch->setGeometry(190, 7, 79, 27);
    // Set before the signal is connected, so showing the stored state does not run
    // icloudValueChange() and start a backup.
    m_icloudSwitch->setOn(SettingManager::iCloudTurnOn());
    connect(m_icloudSwitch, &UISwitch::valueChanged, this, &ZOVAMoreController::icloudValueChange);

    m_exportToEmailLabel = makeRowButton(content, "More_Btn_ExportToEmail", 66, true);
    m_exportToLocalBtn = makeRowButton(content, "To_Local_Title", 116, true);
    m_tipsLabel = makeRowButton(content, "More_Btn_Tips", 174, true);
    m_copyRightButton = makeRowButton(content, "Copy_Right_title", 224, true);
    connect(m_exportToEmailLabel, &QPushButton::clicked, this, &ZOVAMoreController::cvsBtnAction);
    connect(m_exportToLocalBtn, &QPushButton::clicked, this, &ZOVAMoreController::exportToLocalBtnAction);
    connect(m_tipsLabel, &QPushButton::clicked, this, &ZOVAMoreController::tipsBtnAction);
    connect(m_copyRightButton, &QPushButton::clicked, this, &ZOVAMoreController::copyRightBtnAction);

    m_specialHonoredImageView = new ImageView(QPixmap::fromImage(I18NDriver::defaultDriver().getImage(QStringLiteral("More_Special"))), this);
    m_specialHonoredImageView->setGeometry(0, 258, 320, 100);
    buildAppTable();
    m_specialHonoredImageView->hide();
    m_moreTableView->hide();

    buildOverlay();
    // Asked each time a composer is wanted, so a change in mail support is noticed. Null tells the
    // flow that no mail can be sent; otherwise the composer belongs to the window, not to this
    // screen.
    m_flow.setComposerFactory([this]() -> MailComposer * {
        return MailComposer::canSendMail() ? new MailComposer(window()) : nullptr;
    });
    // The callbacks use the widgets from buildOverlay(), which therefore runs first.
    m_flow.setView({[this] { showOverlay(); }, [this] { hideOverlay(); },
                    [this](qint64 written, qint64 total) { showProgress(written, total); }, {}});
    // Widgets made later are stacked above earlier ones, so the bar has to be lifted over the
    // views just added.
    navigationBar()->raise();
    // A tab sized before its views were made gets no resize after: placed now, or the rows
    // would stay at the screen's top, under the navigation bar.
    layoutViews();
}

void ZOVAMoreController::viewWillAppear(bool animated)
{
    ZOVARootController::viewWillAppear(animated);
    // Each appearance starts at the top, wherever the column was left.
    if (m_topScrollView)
        m_topScrollView->verticalScrollBar()->setValue(0);
}

void ZOVAMoreController::buildAppTable()
{
    m_moreTableView = new QListWidget(this);
    m_moreTableView->setGeometry(0, 358, 320, 74 * 3);
    m_moreTableView->setSelectionMode(QAbstractItemView::NoSelection);
    for (int row = 0; row < m_model.appsArray.size(); ++row) {
        const QString name = m_model.appsArray.at(row);
        auto *item = new QListWidgetItem(m_moreTableView);
        // The list takes the row height from this hint, not from the cell widget set below.
        item->setSizeHint(QSize(320, 74));
        auto *cell = new QWidget;
        auto *icon = new ImageView(png(m_model.imageDic.value(name)), cell);
        icon->setGeometry(9, 7, 60, 60);
        auto *label = new QLabel(name, cell);
        label->setGeometry(77, 23, 175, 27);
        auto *down = new ImageButton(cell);
        down->setGeometry(270, 26, 24, 22);
        down->setBackgroundImage(png(QStringLiteral("More_Icon_Down")));
        // downButtonAction() takes the 100 off again: row 2 travels as tag 102. The two places
        // must change together.
        const int tag = row + 100;
        connect(down, &QAbstractButton::clicked, this, [this, tag] { downButtonAction(tag); });
        m_moreTableView->setItemWidget(item, cell);
    }
}

void ZOVAMoreController::buildOverlay()
{
    // Made without a parent, because it is to cover the whole window; showOverlay() attaches it
    // there, and the destructor deletes it.
    m_exportingView = new QWidget;
    m_exportingView->setObjectName(QStringLiteral("exportingView"));
    m_exportingView->setAttribute(Qt::WA_StyledBackground);
    m_exportingView->setStyleSheet(AppStyle::resolve(QStringLiteral("#exportingView { background: @scrim; }")));
    auto *panel = new QWidget(m_exportingView);
    panel->setObjectName(QStringLiteral("exportPanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(QStringLiteral("#exportPanel { background: %1; border: 1px solid %2; border-radius: 10px; }").arg(DarkLook::Row, DarkLook::Line));
    panel->setFixedSize(260, 170);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(18, 16, 18, 14);
    m_exportViewTitleLabel = new QLabel(tr18("SHARE_CVS_TIP_MSG"), panel);
    m_exportViewTitleLabel->setWordWrap(true);
    m_exportViewTitleLabel->setAlignment(Qt::AlignCenter);
    m_exportViewTitleLabel->setStyleSheet(QStringLiteral("color: %1; font-size: 15px;").arg(DarkLook::Text));
    m_exportProgress = new QProgressBar(panel);
    m_exportProgress->setTextVisible(false);
    m_exportProgress->setFixedHeight(8);
    m_exportCountLabel = new QLabel(panel);
    m_exportCountLabel->setAlignment(Qt::AlignCenter);
    m_exportCountLabel->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(DarkLook::Caption));
    m_exportCancelBtn = new QPushButton(tr18("Cancel_Title"), panel);
    m_exportCancelBtn->setStyleSheet(QStringLiteral(
        "QPushButton { background: %1; border: 1px solid %2; border-radius: 6px; padding: 6px 24px;"
        " font-size: 14px; color: %3; } QPushButton:pressed { background: %4; }")
        .arg(DarkLook::Pressed, DarkLook::Line, DarkLook::Text, DarkLook::Page));
    connect(m_exportCancelBtn, &QPushButton::clicked, this, &ZOVAMoreController::cancelExportButtonAction);
    layout->addWidget(m_exportViewTitleLabel);
    layout->addWidget(m_exportProgress);
    layout->addWidget(m_exportCountLabel);
    layout->addWidget(m_exportCancelBtn, 0, Qt::AlignHCenter);
    auto *outer = new QVBoxLayout(m_exportingView);
    // The panel has a fixed size and this layout keeps it centred at any size of the window.
    outer->addWidget(panel, 0, Qt::AlignCenter);
    m_exportingView->hide();
}

void ZOVAMoreController::showOverlay()
{
    // Over the whole window, navigation bar and tab bar included.
    QWidget *top = window();
    // Moving a widget to a new parent hides it, so show() has to follow. raise() comes last to put
    // the overlay above everything already in the window.
    m_exportingView->setParent(top);
    m_exportingView->setGeometry(top->rect());
    m_exportingView->show();
    m_exportingView->raise();
}

void ZOVAMoreController::hideOverlay()
{
    m_exportingView->hide();
}

void ZOVAMoreController::showProgress(qint64 written, qint64 total)
{
    // Counts fit an int in a bar of thousands; the bar is busy until the total is known.
    const int scale = total > 1000000 ? 1000 : 1;
    // A total of 5000000 gives a scale of 1000 and a range of 0 to 5000. A total of 0 gives the
    // range 0 to 0, which QProgressBar draws as busy.
    m_exportProgress->setRange(0, total > 0 ? int(total / scale) : 0);
    // A count that runs past the total is held at the total, so the bar never gets a value beyond
    // its range.
    m_exportProgress->setValue(int(qMin(written, total) / scale));
    // The text shows the full counts, not the scaled ones, and stays empty while the total is
    // unknown.
    m_exportCountLabel->setText(total > 0 ? QStringLiteral("%1 / %2").arg(QLocale().toString(qMin(written, total)), QLocale().toString(total)) : QString());
}

bool ZOVAMoreController::chineseDates() const
{
    // The language is told from the export button's caption, compared exactly, leading space
    // included. Rewording that translation would therefore also change the dates in exported data.
    // The caption is set once in viewDidLoad(), so a later language change is not seen here.
    return m_exportToLocalBtn && m_exportToLocalBtn->text() == QStringLiteral(" 导出到本地");
}

void ZOVAMoreController::cvsBtnAction()
{
    m_flow.cvsBtnAction(chineseDates());
}

void ZOVAMoreController::exportToLocalBtnAction()
{
    m_flow.exportToLocalBtnAction(chineseDates());
}

void ZOVAMoreController::tipsBtnAction()
{
    auto *tips = new ZOVATipsContrller;
    tips->setTitle(tr18("Tips_Title"));
    pushScreen(tips, true);
}

void ZOVAMoreController::copyRightBtnAction()
{
    auto *statement = new CopyAndStatementViewController(m_tall);
    statement->setTitle(tr18("Copy_Right_title"));
    pushScreen(statement, true);
}

void ZOVAMoreController::icloudValueChange(bool on)
{
    // An empty optional means there is nothing to tell. The notice is raised before the new
    // setting is handled below.
    if (const std::optional<QString> folder = MoreTabModel::cloudFolderToTell(on))
        Alert::alert(tr18("More_Btn_iCould"),
                     tr18("Cloud_Backup_Folder_Notice").arg(AlertText::path(QDir::toNativeSeparators(*folder))),
                     tr18("Ok_Title"));
    // The model handles the change, and a true result means that a backup should start now.
    if (MoreTabModel::icloudValueChange(on)) {
        // Turned on by hand: the questions about the backup there are asked anew.
        if (iCloudManager *manager = iCloudManager::shareManager())
            manager->forgetQuestions();
        // Started after forgetQuestions(), so that this backup can already ask again.
        icloudBackupInBackground();
    }
}

void ZOVAMoreController::downButtonAction(int tag)
{
    const QString link = m_model.downloadLinkForRow(tag - 100);
    // A row without a link opens nothing.
    if (!link.isEmpty())
        QDesktopServices::openUrl(QUrl(link));
}

void ZOVAMoreController::resizeEvent(QResizeEvent *event)
{
    ZOVARootController::resizeEvent(event);
    layoutViews();
}

void ZOVAMoreController::layoutViews()
{
    // A resize may come before viewDidLoad(); the scroll area stands for all the views here, as it
    // is made before the others are placed.
    if (!m_topScrollView)
        return;
    navigationBar()->setGeometry(0, 0, width(), ZOVANavigationBar::Height);
    // The hidden picture and table leave their 100 points to the scroll area.
    const int height = (m_tall ? 215 : 165) + 100;
    // The height comes to 265 in the short layout and 315 in the tall one.
    m_topScrollView->setGeometry(0, 93, 320, height);
    // The overlay lies on the window and in no layout, so it has to follow a size change by hand.
    // While hidden it can wait, since showOverlay() sizes it again.
    if (m_exportingView && m_exportingView->isVisible())
        m_exportingView->setGeometry(window()->rect());
}
