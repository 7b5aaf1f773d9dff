// The live screen's ways to other screens and layouts: the tab container and the settings
// screen, the top menu and swipes, the landscape bar and switch, both layouts and the
// rotation paths, and sharing a picture of the screen.

#include "MainViewController.h"
#include "AppStyle.h"

#include "FitLabel.h"
#include "HeartbeatChartView.h"
#include "ImageButton.h"
#include "ImageView.h"
#include "LiveLayout.h"
#include "LiveSharePicture.h"
#include "LiveSupport.h"
#include "Logging.h"
#include "NavigationStack.h"
#include "PlaceholderScreen.h"
#include "ScreenFactories.h"
#include "ShareServices.h"
#include "SwipeGestureRecognizer.h"
#include "ZOVAMainGraphView.h"
#include "ZOVAMainView.h"
#include "ZOVATabBarController.h"

#include <QBuffer>
#include <QLabel>
#include <QLineEdit>

namespace {
const QString kMeterBack = QStringLiteral("METER_BACK");
const QString kOrientationKey = QStringLiteral("Interface_Orientation_Mode");
const QString kPortrail = QStringLiteral("Interface_Portrail");
const QString kLandscape = QStringLiteral("Interface_Landscape");

bool isLandscapeOrientation(int orientation)
{
    return orientation == 3 || orientation == 4;
}
} // namespace

// ----------------------------------------------------------------------------- other screens

void MainViewController::historyButtonAction() { jumpToTabBarControllerWithIndex(ScreenFactories::HistoryTab); }
void MainViewController::engineerButtonAction() { jumpToTabBarControllerWithIndex(ScreenFactories::ProjectsTab); }
void MainViewController::toolButtonAction() { jumpToTabBarControllerWithIndex(ScreenFactories::ToolsTab); }
void MainViewController::moreButtonAction() { jumpToTabBarControllerWithIndex(ScreenFactories::MoreTab); }

QList<NavigationStack *> MainViewController::initControllers() const
{
    static const char *const titles[ScreenFactories::TabCount] = {"History_Title", "Project_Title", "Tool_Title",
                                                                  "More_Title"};
    QList<NavigationStack *> stacks;
    for (int tab = 0; tab < ScreenFactories::TabCount; ++tab) {
        // Only Tools and More have a taller layout.
        const bool tall = m_is568 && (tab == ScreenFactories::ToolsTab || tab == ScreenFactories::MoreTab);
        const QString titleKey = QString::fromLatin1(titles[tab]);
        HostedScreen *root = ScreenFactories::makeTabRoot(tab, tall);
        if (!root)
            root = new PlaceholderScreen(titleKey, QStringLiteral("Meter_Title"), tall);
        if (auto *screen = qobject_cast<ZOVARootController *>(root))
            screen->setTitle(LiveSupport::text(titleKey));
        stacks.append(new NavigationStack(root));
    }
    return stacks;
}

void MainViewController::jumpToTabBarControllerWithIndex(int index)
{
    if (!host()) {
        qCWarning(lcLive) << "tab container requested for tab" << index << "while the live screen is not shown";
        return;
    }
    // 1-3: everything is built anew, so no tab keeps anything from an earlier opening.
    auto *container = new ZOVATabBarController;
    container->setViewControllers(initControllers());
    container->setselectedBarIndex(index);
    // 4
    presentScreen(container, false);
}

void MainViewController::settingBtnAction()
{
    if (!host())
        return;
    HostedScreen *screen = ScreenFactories::makeSettingsScreen(m_is568);
    if (!screen)
        screen = new PlaceholderScreen(QStringLiteral("Setting_title"), QStringLiteral("Cancel_Title"), m_is568);
    presentScreen(screen, true);
}

// ----------------------------------------------------------------------------- layouts

bool MainViewController::shouldAutorotateToInterfaceOrientation(int orientation)
{
    const bool supported = orientation == 1 || isLandscapeOrientation(orientation);
    _graphPopView->hide();
    // The older path ends an open rename edit first.
    renameFieldShouldReturn();
    if (supported)
        layoutForOrientation(orientation, true);
    return supported;
}

void MainViewController::willAnimateRotationToInterfaceOrientation(int orientation, double)
{
    _graphPopView->hide();
    if (orientation == 1 || isLandscapeOrientation(orientation))
        layoutForOrientation(orientation, false);
    else
        relayoutAddRecordDialog();
}

void MainViewController::layoutForOrientation(int orientation, bool olderPath)
{
    const QRect shown = LiveLayout::orientationViewFrame(m_is568);
    if (isLandscapeOrientation(orientation)) {
        // 1
        if (!olderPath)
            _unitChangeAlertView->hide();
        // 2-3
        _orientationView->setGeometry(320, 0, shown.width(), 320);
        _orientationView->show();
        _orientationView->raise();
        // Once covered, the portrait screen is hidden: each repaint of a landscape reading
        // would otherwise paint the panel below it too.
        animateFrames({{_orientationView, shown}}, [this] {
            if (!_orientationView->isHidden() && _orientationView->geometry().contains(mainView->geometry() & rect()))
                mainView->hide();
        });
        if (m_is568)
            widenMonitorImage();
        // 4
        LiveSupport::keepSetting(kLandscape, kOrientationKey);
        // 5-6: in curve mode the older path hides the unit and coupling only while linked.
        if (graphyViewMode) {
            heartBeatHorView->show();
            _orientationValueLabel->hide();
            if (!olderPath || bluetoothConnect) {
                _acdc4HorLabel->hide();
                _unit4HorLabel->hide();
            }
        } else {
            heartBeatHorView->hide();
            _orientationValueLabel->show();
            if (bluetoothConnect) {
                _acdc4HorLabel->show();
                _unit4HorLabel->show();
            }
        }
        showGraphySwitchPicture();
    } else {
        // 1
        if (!olderPath)
            _unitChangeLandscapeAlertView->hide();
        mainView->show();
        // 2
        if (!isRecording)
            viewPosition();
        _recordEditView->raise();
        // 3
        // The landscape panel's wide picture is read when that panel is first shown, not at
        // every start (its decoding was a third of the start's stall).
        animateFrames({{_orientationView, QRect(320, 0, 320, m_is568 ? 568 : 480)}});
        _orientationView->hide();
        heartBeatHorView->hide();
        if (bluetoothConnect) {
            _acdc4HorLabel->show();
            _unit4HorLabel->show();
        }
        // 4
        LiveSupport::keepSetting(kPortrail, kOrientationKey);
        // 5
        _tabView->setVisible(_naviTopTitleLabel->text() == LiveSupport::text(kMeterBack));
        // 6
        if (olderPath && isRecording)
            _recordEditView->raise();
        // 7
        if (bluetoothConnect)
            mainView->showUnitAndAcDcForPortrail(graphyViewMode);
        mainView->showGraphyView(graphyViewMode);
        // 8
        _unitChangeLandscapeAlertView->hide();
    }
    relayoutAddRecordDialog();
}

void MainViewController::relayoutAddRecordDialog()
{
    if (!addRecordViewShow)
        return;
    modifySaveView(LiveSupport::loadSetData(kOrientationKey).value_or(QString()));
    _addRecordView->show();
    _addRecordView->raise();
}

void MainViewController::widenMonitorImage()
{
    QRect frame = _orientationMonitorImage->geometry();
    if (frame.width() == 568)
        return;
    frame.setWidth(568);
    _orientationMonitorImage->setImage(LiveSupport::image(QStringLiteral("home_meter_bg_h-568h@2x")));
    _orientationMonitorImage->setGeometry(frame);
}

void MainViewController::viewPosition()
{
    for (QWidget *w : std::initializer_list<QWidget *>{_recordEditView, mainView, _topMenuView})
        w->raise();
    // The status markers ride on the menu's edge; the top bar covers them while it is open.
    _bluetoothStatusBtn->raise();
    _bellStatusBtn->raise();
    for (QWidget *w : std::initializer_list<QWidget *>{_topNavigationBgBtn, _topMenuButton, _outsideBlueBtn,
                                                      _invisibleBtn4Blue, _shareButton, _cancelButton,
                                                      _tabBarBgView, _tabHistoryBtn, _tabEngineerBtn, _tabToolBtn,
                                                      _tabMoreBtn, _tabView})
        w->raise();
    // Overlays stay above the portrait layout.
    for (QWidget *w : std::initializer_list<QWidget *>{_unitChangeAlertView, _warningView, _bluetoothAlartView,
                                                      _addRecordView, _saveSuccessView, _dataLoadingView})
        w->raise();
}

// ----------------------------------------------------------------------------- top menu

void MainViewController::topMenuButtonAction()
{
    if (isMenuBarShow)
        closeTopMenu();
    else
        openTopMenu();
}

void MainViewController::openTopMenu()
{
    isMenuBarShow = true;
    _topMenuButton->setImage(LiveSupport::image(QStringLiteral("home_meter_menu_icon_up")));
    animateFrames({{_topMenuView, LiveLayout::topMenuFrame(true)},
                   {_bluetoothStatusBtn, LiveLayout::bluetoothStatusFrame(m_is568, true)},
                   {_bellStatusBtn, LiveLayout::bellStatusFrame(m_is568, true)}});
}

void MainViewController::closeTopMenu()
{
    isMenuBarShow = false;
    _topMenuButton->setImage(LiveSupport::image(QStringLiteral("home_meter_menu_icon_down")));
    animateFrames({{_topMenuView, LiveLayout::topMenuFrame(false)},
                   {_bluetoothStatusBtn, LiveLayout::bluetoothStatusFrame(m_is568, false)},
                   {_bellStatusBtn, LiveLayout::bellStatusFrame(m_is568, false)}});
}

void MainViewController::addGestureToMainView()
{
    upSwipeGestureRecognizer = new SwipeGestureRecognizer(SwipeGestureRecognizer::Up, mainView);
    downSwipeGestureRecognizer = new SwipeGestureRecognizer(SwipeGestureRecognizer::Down, mainView);
    connect(upSwipeGestureRecognizer, &SwipeGestureRecognizer::swiped, this, [this] { swipeAction(true); });
    connect(downSwipeGestureRecognizer, &SwipeGestureRecognizer::swiped, this, [this] { swipeAction(false); });
}

void MainViewController::swipeAction(bool up)
{
    // The swipe that meets a running recording still acts; the ones after it do not.
    upSwipeGestureRecognizer->setEnabled(!isRecording);
    downSwipeGestureRecognizer->setEnabled(!isRecording);
    if (up)
        closeTopMenu();
    else
        openTopMenu();
}

void MainViewController::naviTop4HorButtonAction()
{
    _naviTop4HorView->show();
    isHorNaviBarShow = !isHorNaviBarShow;
    _naviTopButton4Hor->setImage(LiveSupport::image(isHorNaviBarShow ? QStringLiteral("home_meter_menu_icon_up")
                                                                     : QStringLiteral("home_meter_menu_icon_down")));
    animateFrames({{_naviTop4HorView, LiveLayout::naviTop4HorFrame(m_is568, isHorNaviBarShow)}});
}

void MainViewController::graphySwitch4HBtnAction()
{
    if (graphyViewMode) {
        if (isRecording)
            _graphPopView->hide();
        heartBeatHorView->hide();
        if (bluetoothConnect) {
            _unit4HorLabel->show();
            _acdc4HorLabel->show();
        }
        _orientationValueLabel->show();
        graphyViewMode = false;
    } else {
        heartBeatHorView->show();
        if (bluetoothConnect) {
            _unit4HorLabel->hide();
            _acdc4HorLabel->hide();
        }
        _orientationValueLabel->hide();
        graphyViewMode = true;
    }
    showGraphySwitchPicture();
}

void MainViewController::showGraphySwitchPicture()
{
    // The switch shows what a press turns to: digits while the curve is up.
    _graphySwitch4HBtn->setBackgroundImage(LiveSupport::image(
        graphyViewMode ? QStringLiteral("home_meter_button_digital") : QStringLiteral("home_meter_button_curve")));
}

// ----------------------------------------------------------------------------- sharing

void MainViewController::shareButtonAction()
{
    if (isRecording) {
        stopRecordingAction();
        return;
    }
    // 1
    upSwipeGestureRecognizer->setEnabled(true);
    downSwipeGestureRecognizer->setEnabled(true);
    ShareServices *services = ShareServices::instance();
    if (!services) {
        // No share targets in this build: mail is the one way to share.
        societyLoginInWithType(0, QStringLiteral("Email"));
        return;
    }
    // The sheet checks the network for the targets that need it: mail works offline.
    services->showShareSheetInView(this, this);
}

QImage MainViewController::shareScreenshot()
{
    return LiveSharePicture::compose(grab(shareRegion()).toImage(), AppStyle::color(AppStyle::Page));
}

QRect MainViewController::shareRegion() const
{
    if (!mainView)
        return QRect(QPoint(0, 0), LiveSharePicture::Size); // not loaded: nothing to frame
    const auto frameIn = [this](const QWidget *w) { return QRect(w->mapTo(this, QPoint(0, 0)), w->size()); };
    if (_orientationView && !_orientationView->isHidden()) {
        // The landscape display has no panel of its own: its clock, flags, icons, value,
        // unit and curve together are the panel, shown or not, so the region stays put.
        QRect panel;
        for (const QWidget *part : std::initializer_list<const QWidget *>{
                 _time4HorizonalLabel, _auto4HorLabel, _peakFlag4HorLabel, _max4HorLabel, _min4HorLabel,
                 _hold4HorLabel, _buzzImageView, _doideImageView, _warnLightning4hView, _acdc4HorLabel,
                 _orientationValueLabel, _unit4HorLabel, heartBeatHorView})
            panel |= frameIn(part);
        return LiveSharePicture::captureRegion(panel, frameIn(_orientationView) & rect());
    }
    // Below whatever bars sit above the main view, which holds the panel.
    return LiveSharePicture::captureRegion(frameIn(mainView->mainGraphicView), frameIn(mainView) & rect());
}

void MainViewController::societyLoginInWithType(int code, const QString &)
{
    if (code < 0 || code > 3)
        return; // "ToLocal" and the rest: the live screen saves nothing locally
    const QImage shot = shareScreenshot();
    if (code == 0) {
        if (!MailComposer::canSendMail())
            return;
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        shot.save(&buffer, "PNG");
        auto *composer = new MailComposer(window());
        composer->setAttribute(Qt::WA_DeleteOnClose);
        composer->addAttachmentData(png, QStringLiteral("image/png"), QStringLiteral("photo.png"));
        composer->setMessageBody(QString(), false);
        connect(composer, &MailComposer::didFinishWithResult, this,
                [this](MailComposer::Result result, const QString &error) { mailComposeController(result, error); });
        composer->open();
        return;
    }
    if (ShareServices *services = ShareServices::instance()) {
        if (HostedScreen *composer = services->makeShareController(code - 1, shot))
            presentScreen(composer, true);
    }
}

void MainViewController::mailComposeController(MailComposer::Result result, const QString &)
{
    // The composer has logged a failure or where a saved mail went.
    if (result != MailComposer::Result::Sent)
        return;
    showAlert({0, LiveSupport::text(QStringLiteral("EMAIL_TITLE")), LiveSupport::text(QStringLiteral("EMAIL_MSG")),
               {LiveSupport::text(QStringLiteral("Ok_Title"))}, 0});
}
