#include "AppDelegate.h"

#include "QtTranslations.h"
#include "WidgetText.h"

#include "BrowseToolsRegistration.h"

#include "TestPickerViewController.h"
#include "TestProtocolViewController.h"

#include "AccessoryManager.h"
#include "Alert.h"
#include "FBWebProfile.h"
#include "AlertText.h"
#include "AppPaths.h"
#include "BTDataManager.h"
#include "BTDriver.h"
#include "GAI.h"
#include "HeldSavesText.h"
#include "I18NDriver.h"
#include "IdleTimer.h"
#include "KeptFilesNotice.h"
#include "LocalNotificationCenter.h"
#include "Logging.h"
#include "MailComposer.h"
#include "MainScreen.h"
#include "MeterProblemAlerts.h"
#include "NotificationNames.h"
#include "ReadingRecord.h"
#include "RecordingOutbox.h"
#include "ScreenHost.h"
#include "StaleTemporaryFiles.h"
#include "StoreProgressBanner.h"
#include "NotClosedNote.h"
#include "StoreReasonText.h"
#include "StoreService.h"
#include "StoreUpkeep.h"
#include "UserDefaults.h"
#include "WindowCloseWatch.h"
#include "SoundAlarmOutput.h"
#include "ZOVADBManager.h"
#include "iCloudManager.h"
#include "iCloudSynchronizer.h"

#ifdef ZOVA_HAVE_LIVE_SCREEN
#include "HistoryRegistration.h"
#include "LivePictures.h"
#include "MoreRegistration.h"
#include "ProjectsRegistration.h"
#include "MainViewController.h"
#include "WeiboPanelDemo.h"
void registerShareServices(); // ShareRegistration.cpp
#endif

#include <QAction>
#include <QApplication>
#include <algorithm>
#include <QDir>
#include <QFontMetricsF>
#include <QFile>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QThreadPool>
#include <QTimer>

namespace {
// A localised text, or `fallback` while the tables do not have the key yet.
QString localized(const char *key, const QString &fallback)
{
    const QString name = QString::fromLatin1(key);
    const QString text = I18NDriver::defaultDriver().getString(name);
    return text.isEmpty() || text == name ? fallback : text;
}

// Another program holds the store: told in an alert that lets the window be used meanwhile
// (what is stored can be read, and recordings wait in the outbox).
quint64 storeBusyAlert(const QString &message)
{
    Alert::Request request{0, localized("Warning_Title", QStringLiteral("Warning")), message,
                           {localized("Ok_Title", QStringLiteral("OK"))}, 0};
    request.letsWindowBeUsed = true;
    return Alert::show(request);
}

// Presents a screen of this kind unless one is up already; answers the one shown.
template <typename Screen>
Screen *presentOnce(ScreenHost *host, QPointer<Screen> &shown)
{
    if (shown || !host)
        return shown;
    auto *screen = new Screen;
    shown = screen;
    host->presentScreen(screen, true);
    return screen;
}
} // namespace

QList<StartupProblem> AppDelegate::checkBeforeLaunch(bool *storeContentsPending)
{
    if (storeContentsPending)
        *storeContentsPending = false;
    QList<StartupProblem> problems;
    problems << StartupCheck::checkSettings(AppPaths::preferencesFile(), StoreService::keptSavesFolder());
    // The settings as the check left the file (an unreadable one set aside), when the store was
    // asked before.
    UserDefaults::rereadStandard();
    if (auto problem = StartupCheck::checkDocuments(AppPaths::documents()))
        problems << *problem;
    else {
        // The upkeep's first step: the file's header and schema; the rest follows the window.
        const QString path = ZOVADBManager::databaseFilePath();
        const RecordStoreCheck::Result store = StoreService::instance().upkeep().open(path);
        if (storeContentsPending)
            *storeContentsPending = store.outcome == RecordStoreCheck::Outcome::Sound && !store.contentsChecked;
        if (auto problem = StartupCheck::recordStoreProblem(path, store))
            problems << *problem;
        // A renewal whose alert a kill or quit kept from the user is told again.
        problems << StartupCheck::renewalsNotSeen(path, problems);
    }
    // Copies a killed export or upload left behind; this run has written none yet.
    StaleTemporaryFiles::sweep(StaleTemporaryFiles::ourPlaces());
    // A killed cloud upload's hidden copy goes now, not when the next upload begins: a sync
    // program would be sending it meanwhile.
    StaleTemporaryFiles::sweepUnfinishedUploads();
    // An earlier version kept web login cookies and a cached token on disk; they go now, not
    // only when a web panel is next opened.
    FBWebProfile::removeStoredData();
    return problems;
}

AppDelegate::AppDelegate(QObject *parent) : QObject(parent)
{
    m_timer.setInterval(ReconnectIntervalMs);
    m_timer.setSingleShot(false);
    connect(&m_timer, &QTimer::timeout, this, [this] { connectBluetooth(); });
    // A timer, not a posted call: the heartbeats, clicks and paints due meanwhile come between
    // two steps (posted calls that post the next would keep timers out until they end).
    m_launchTurn.setSingleShot(true);
    m_launchTurn.setInterval(0);
    connect(&m_launchTurn, &QTimer::timeout, this, [this] { runLaunchTurn(); });
}

AppDelegate::~AppDelegate()
{
    m_observers.clear();
    m_timer.stop();
    BTDataManager &dispatcher = BTDataManager::defaultManager();
    if (dispatcher.delegate() == this)
        dispatcher.setDelegate(nullptr);
    LocalNotificationCenter::defaultCenter().setReceiver({});
    UserDefaults::setWriteFailureHandler({});
    // A root screen the launch made but did not get to put in the window.
    if (m_viewController && !m_viewController->parent())
        delete m_viewController.data();
    delete m_window.data();
}

bool AppDelegate::didFinishLaunchingWithOptions(const LaunchOptions &options)
{
    if (m_launched)
        return true;
    m_launched = true;
    m_problems = options.problems;
    // Settings the start-up report says cannot be written are not told again by the first
    // change that fails (nor logged again), before anything here writes one.
    for (const StartupProblem &problem : std::as_const(m_problems)) {
        if (problem.kind == StartupProblem::SettingsUnwritable || problem.kind == StartupProblem::LibraryUnwritable
            || problem.kind == StartupProblem::SettingsUnusable)
            UserDefaults::standardUserDefaults().writeFailureTold();
    }

    // 1. Analytics tracker (the result is not needed here).
    step("tracker");
    GAI::sharedInstance().trackerWithTrackingId(QString::fromLatin1(TrackingId));

    // 2. Files the cloud backup leaves out of its listings.
    step("cloudExclusions");
    iCloudSynchronizer::synchronizer().addEngoreFileName(QStringLiteral("googleanalytics.sql"));
    iCloudSynchronizer::synchronizer().addEngoreFileName(QStringLiteral("SQLversion.plist"));

    // 3. Localisation.
    step("localisation");
    I18NDriver::defaultDriver().setupInternationEnvironment();
    QtTranslations::install(I18NDriver::defaultDriver().localeIdentifier());
    WidgetText::setLocalizer([](const QString &key) { return I18NDriver::defaultDriver().getString(key); });
#ifdef ZOVA_HAVE_LIVE_SCREEN
    // Decoded on a thread of their own while the window is made; named in the language just set.
    {
        QStringList pictures = LivePictures::firstScreenPictures();
        for (const QString &key : LivePictures::firstScreenLocalizedPictures())
            pictures << I18NDriver::defaultDriver().getString(key);
        LivePictures::preload(pictures);
    }
#endif
    // The system's font list and the window's font, read on a thread of their own meanwhile:
    // the first label made would otherwise read them on the main thread.
    QThreadPool::globalInstance()->start([font = QGuiApplication::font()] { QFontMetricsF(font).height(); });
    // A changed setting that cannot be written is told, not lost without a word.
    // Whole path; told once the start is done, so that a notice to be read first holds it back.
    UserDefaults::setWriteFailureHandler([self = QPointer<AppDelegate>(this)](const QString &file) {
        const QString message = localized("Settings_Write_Failed", QStringLiteral("A setting could not be saved to %1."))
                                    .arg(AlertText::path(QDir::toNativeSeparators(file)));
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, message] {
                const auto tell = [message] {
                    Alert::alert(localized("Warning_Title", QStringLiteral("Warning")), message,
                                 localized("Ok_Title", QStringLiteral("OK")));
                };
                if (self)
                    self->whenLaunched(tell);
                else
                    tell();
            },
            Qt::QueuedConnection);
    });

    // 4. The window, phone-sized.
    step("window");
    MainScreen::setHeight(options.screenHeight);
    m_screenHeight = MainScreen::height();
    m_window = new QMainWindow;
    m_window->setWindowTitle(QStringLiteral("ZOVA Meter"));
    m_closeWatch = std::make_unique<WindowCloseWatch>(m_window, [this] { obeyClose(); });

    // 5. This object receives the decoded readings.
    step("readingReceiver");
    BTDataManager::defaultManager().setDelegate(this);

    // 6. Start the meter link. A set-up it reports now reaches no observer of ours yet.
    step("connectBluetooth");
    connectBluetooth();

    // 7. Link observers.
    step("linkObservers");
    NotificationCenter &center = NotificationCenter::defaultCenter();
    m_observers.emplace_back(center.addObserver(Notifications::ReceiveData,
                                                [this](const std::any &object) { receiveData(object); }));
    m_observers.emplace_back(center.addObserver(Notifications::ConnectionSetup,
                                                [this](const std::any &object) { connectionSetup(object); }));
    m_observers.emplace_back(center.addObserver(Notifications::ConnectionLost,
                                                [this](const std::any &) { connectionLost(); }));

    // 8. Database tables; a store another program holds gets them once it is free.
    step("tables");
    const bool storeBusy = std::any_of(m_problems.cbegin(), m_problems.cend(),
                                       [](const StartupProblem &p) { return p.kind == StartupProblem::StoreBusy; });
    // Made on the store's writer: the window does not wait for them.
    if (!storeBusy)
        StoreService::instance().write<bool>(
            this, [](ZOVADBManager &db) { return db.createAllTableNeeded(ZOVADBManager::Indexes::TablesOnly); },
            [this](bool made) {
                if (!made)
                    tablesNotMade();
            });

    // 9-11 and what follows: a step a turn when the launch is made in turns.
    m_launchLeft.push_back([this] {
        // 9. The root screen.
        step("rootScreen");
        m_heldWrites.emplace(UserDefaults::standardUserDefaults());
        m_viewController = createRootScreen();
        return false;
    });
#ifdef ZOVA_HAVE_LIVE_SCREEN
    // The live screen's views, a batch a turn.
    m_launchLeft.push_back([this] {
        auto *live = qobject_cast<MainViewController *>(m_viewController.data());
        return live && live->buildNextBatch();
    });
#endif
    m_launchLeft.push_back([this] {
        // 10. The screen stack (a navigation controller without a bar) as the window's content.
        step("navigation");
        m_host = new ScreenHost;
        m_host->setFixedSize(MainScreen::portraitSize());
        m_window->setCentralWidget(m_host);
        m_host->setRootScreen(m_viewController);
        buildMenus();
        m_window->layout()->setSizeConstraint(QLayout::SetFixedSize);
        return false;
    });
    m_launchLeft.push_back([this] {
        // 11. Show.
        step("show");
        m_window->show();
        m_heldWrites.reset();
        return false;
    });
    m_launchLeft.push_back([this, storeBusy, linkTest = options.linkTest] {
        finishLaunch(storeBusy, linkTest);
        return false;
    });
    // A silent alarm has its reason in the log. Asking starts the sound system, which takes a
    // while: a turn of its own once the window is up.
    m_launchLeft.push_back([] {
        SoundAlarmOutput::reportAudioOutputs();
        return false;
    });
    if (options.inTurns)
        m_launchTurn.start();
    else
        while (runLaunchStep()) {
        }
    return true;
}

bool AppDelegate::runLaunchStep()
{
    // A quit asked meanwhile ends the launch where it is.
    if (m_terminated || !m_window)
        m_launchLeft.clear();
    if (m_launchLeft.empty())
        return false;
    if (!m_launchLeft.front()())
        m_launchLeft.pop_front();
    if (!m_launchLeft.empty())
        return true;
    m_launchDone = true;
    emit launchFinished();
    return false;
}

void AppDelegate::runLaunchTurn()
{
    if (runLaunchStep())
        m_launchTurn.start();
}

void AppDelegate::whenLaunched(const std::function<void()> &then)
{
    if (m_launchDone)
        then();
    else
        connect(this, &AppDelegate::launchFinished, this, then, Qt::SingleShotConnection);
}

void AppDelegate::finishLaunch(bool storeBusy, bool linkTest)
{
    step("storeContents");
    listenToStoreService();
    m_storeProgress = new StoreProgressBanner(m_window);
    // Indexes, the whole-file check, the replay and the cloud copy, in that order.
    followStoreUpkeep(storeBusy);
    StoreService::instance().upkeep().start();

    LocalNotificationCenter::defaultCenter().setReceiver(
        [this](const LocalNotification &notification) { didReceiveLocalNotification(notification); });

    AccessoryManager &meters = AccessoryManager::sharedAccessoryManager();
    m_meterAlerts = new MeterProblemAlerts(meters, this);
    for (const QString &message : m_meterAlerts->takeCurrentMessages())
        m_problems << StartupProblem{StartupProblem::MeterUnavailable, message};
    if (auto problem = StartupCheck::checkMeters(int(meters.configuredMeters().size()),
                                                 int(meters.connectedAccessories().size())))
        m_problems << *problem;
    // The last run could not close the store whole: what to copy for a backup until it can.
    if (QFile note(StoreService::notClosedNotePath()); note.open(QIODevice::ReadOnly)) {
        const NotClosedNote told = NotClosedNote::fromBytes(note.read(4096));
        note.close();
        note.remove();
        m_problems << StartupProblem{StartupProblem::StoreNotClosed, told.message()};
    }
    reportStartupProblems();

    if (linkTest)
        showLinkTest();
}

void AppDelegate::tablesNotMade()
{
    qCWarning(lcApp).noquote() << "the record store's tables could not all be created in"
                               << ZOVADBManager::databaseFilePath();
    // Told unless the checks before launch found why already (Documents, the store).
    const bool told = std::any_of(m_problems.cbegin(), m_problems.cend(), [](const StartupProblem &p) {
        return p.kind == StartupProblem::DocumentsUnwritable || p.kind == StartupProblem::StoreDamaged
            || p.kind == StartupProblem::StoreUnwritable;
    });
    if (told)
        return;
    const StartupProblem problem = StartupCheck::storeTablesProblem(ZOVADBManager::databaseFilePath());
    m_problems << problem;
    // Found while the launch is under way, it is told with the start's other problems.
    if (!m_problemsReported)
        return;
    Alert::alert(localized("Warning_Title", QStringLiteral("Warning")), problem.message,
                 localized("Ok_Title", QStringLiteral("OK")));
}

// The one place that decides the root screen.
HostedScreen *AppDelegate::createRootScreen()
{
#ifdef ZOVA_HAVE_LIVE_SCREEN
    registerHistoryScreens();
    registerProjectsScreens();
    MainViewController::setDebugScreenFactory([] { return new TestProtocolViewController; });
    registerToolsAndSettingsScreens();
    registerShareServices();
    registerMoreScreens();
    return new MainViewController(QStringLiteral("MainViewController"));
#else
    // Until the live screen is part of the build, the link-test screen stands in for it.
    auto *screen = new TestProtocolViewController;
    m_linkTest = screen;
    return screen;
#endif
}

void AppDelegate::buildMenus()
{
    // The desktop's own menus follow the language of every other text.
    const auto tr = [](const char *key) { return I18NDriver::defaultDriver().getString(QString::fromLatin1(key)); };
    QMenuBar *bar = m_window->menuBar();
    QMenu *view = bar->addMenu(tr("Menu_View"));
    QAction *rotation = view->addAction(tr("Menu_Rotate"), this, [this] { rotate(); });
    rotation->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
#ifndef ZOVA_HAVE_LIVE_SCREEN
    rotation->setEnabled(false);
#endif
    QMenu *developer = bar->addMenu(tr("Menu_Developer"));
    QAction *linkTest = developer->addAction(tr("Menu_Link_Test"), this, [this] { showLinkTest(); });
    linkTest->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    developer->addAction(tr("Menu_Picker_Test"), this, [this] { showPickerTest(); });
    developer->addAction(tr("Menu_Chart_Gallery"), this, [this] { showChartGallery(); });
    developer->addAction(tr("Menu_Alarm_Editor"), this, [this] { showStandaloneAlarmEditor(m_host.data()); });
    developer->addAction(tr("Menu_Intro_Video"), this, [this] { showIntroVideo(m_host.data()); });
#ifdef ZOVA_HAVE_LIVE_SCREEN
    developer->addAction(tr("Menu_Weibo_Panel"), this, [this] { showWeiboPanelDemo(m_window); });
#endif
}

void AppDelegate::rotate()
{
#ifdef ZOVA_HAVE_LIVE_SCREEN
    auto *live = qobject_cast<MainViewController *>(m_viewController.data());
    if (!live || !m_host)
        return;
    // Only the live screen turns; the screens over it (tabs, settings) stay upright.
    if (m_host->topScreen() != live)
        return;
    m_landscape = !m_landscape;
    const QSize portrait = MainScreen::portraitSize();
    m_host->setFixedSize(m_landscape ? portrait.transposed() : portrait);
    const int orientation = m_landscape ? 3 : 1;
    live->setDeviceOrientationSource([orientation] { return orientation; });
    live->willAnimateRotationToInterfaceOrientation(orientation, 0.5);
#endif
}

TestProtocolViewController *AppDelegate::showLinkTest()
{
    return presentOnce(m_host.data(), m_linkTest);
}

TestPickerViewController *AppDelegate::showPickerTest()
{
    return presentOnce(m_host.data(), m_pickerTest);
}

ChartGalleryViewController *AppDelegate::showChartGallery()
{
    return presentOnce(m_host.data(), m_chartGallery);
}

QMainWindow *AppDelegate::window() const
{
    return m_window;
}

void AppDelegate::reportStartupProblems()
{
    m_problemsReported = true;
    if (m_problems.isEmpty())
        return;
    QStringList messages;
    QList<StartupProblem> told;
    for (const StartupProblem &problem : std::as_const(m_problems)) {
        // A store another program holds is a cause that goes: its alert is its own, and goes
        // when the store is free.
        if (problem.kind == StartupProblem::StoreBusy) {
            m_storeBusyAlert = storeBusyAlert(problem.message);
            continue;
        }
        // Configured meters that are not there each have a report of their own, naming the
        // device and why; the general line would only repeat it.
        if (problem.kind == StartupProblem::NoMeter
            && !AccessoryManager::sharedAccessoryManager().configuredMeters().isEmpty())
            continue;
        messages << problem.message;
        told << problem;
    }
    if (messages.isEmpty())
        return;
    Alert::alert(localized("Warning_Title", QStringLiteral("Warning")), messages.join(QStringLiteral("\n\n")),
                 localized("Ok_Title", QStringLiteral("OK")), [told](int) { StartupCheck::seen(told); });
}

void AppDelegate::listenToStoreService()
{
    StoreService &service = StoreService::instance();
    connect(&service, &StoreService::heldSavesStored, this, [](const QList<HeldSaveNote> &notes) {
        Alert::alert(HeldSavesText::title(notes), HeldSavesText::message(notes), localized("Ok_Title", QStringLiteral("OK")));
    });
    // A store alert goes by itself once its cause has gone.
    connect(&service, &StoreService::storeFree, this, [this] { dismissStoreBusyAlert(); });
    connect(&service, &StoreService::storeRenewed, this, [this](const RecordStoreCheck::Result &result) {
        storeCheckFinished(result);
    });
    connect(&service, &StoreService::keptFilesUnreadable, this,
            [](const QStringList &setAside, const QStringList &leftInPlace) {
                Alert::alert(localized("Warning_Title", QStringLiteral("Warning")),
                             KeptFilesNotice::text(setAside, leftInPlace, RecordingOutbox::folder()),
                             localized("Ok_Title", QStringLiteral("OK")));
            });
    connect(&service, &StoreService::savesLost, this, [](int count, const QString &reason, int keptInPart) {
        QString message = localized("Saves_Lost", QStringLiteral("Recordings could not be kept for the next start: %1 (%2)."))
                              .arg(count)
                              .arg(reason);
        if (keptInPart > 0)
            message += QLatin1Char(' ')
                + localized("Saves_Lost_In_Part", QStringLiteral("%1 of them had been written in part before the disk "
                                                                 "refused: that part is saved at the next start, as "
                                                                 "cut off."))
                      .arg(keptInPart);
        Alert::alert(localized("Warning_Title", QStringLiteral("Warning")), message,
                     localized("Ok_Title", QStringLiteral("OK")));
    });
}

void AppDelegate::dismissStoreBusyAlert()
{
    if (m_storeBusyAlert)
        Alert::dismiss(m_storeBusyAlert);
    m_storeBusyAlert = 0;
}

void AppDelegate::followStoreUpkeep(bool busyAtOpen)
{
    m_storeBusyTold = busyAtOpen; // the start-up report says so
    StoreUpkeep &upkeep = StoreService::instance().upkeep();
    // One start's window follows it (a test's next window replaces this one).
    disconnect(&upkeep, nullptr, this, nullptr);
    connect(&upkeep, &StoreUpkeep::stepStarted, this, [this](StoreUpkeep::Step step) {
        if (!m_storeProgress)
            return;
        if (step == StoreUpkeep::Step::Indexes)
            m_storeProgress->begin(localized("Store_Indexing", QStringLiteral("Preparing the recordings for quick opening…")));
        else if (step == StoreUpkeep::Step::Check || step == StoreUpkeep::Step::Busy)
            m_storeProgress->begin(localized("Store_Checking", QStringLiteral("Checking the record store…")));
    });
    connect(&upkeep, &StoreUpkeep::checkFinished, this,
            [this](const RecordStoreCheck::Result &result) { storeCheckFinished(result); });
    connect(&upkeep, &StoreUpkeep::checkKeepsBeingCutShort, this, [](int runs) {
        Alert::alert(localized("Warning_Title", QStringLiteral("Warning")),
                     localized("Store_Check_Cut_Short",
                               QStringLiteral("The check of the record store was cut short the last %1 times the app "
                                              "stopped. It goes on where it stopped; leave the app open a little longer "
                                              "so that it can finish. Until then recordings also stay in the outbox, "
                                              "and a backup by hand copies sample.sqlite together with the "
                                              "sample.sqlite-wal beside it."))
                         .arg(runs),
                     localized("Ok_Title", QStringLiteral("OK")));
    });
    connect(&upkeep, &StoreUpkeep::finished, this, [this] {
        if (m_storeProgress)
            m_storeProgress->end();
    });
}

void AppDelegate::storeCheckFinished(const RecordStoreCheck::Result &result)
{
    const QString path = ZOVADBManager::databaseFilePath();
    if (result.outcome != RecordStoreCheck::Outcome::Busy) {
        if (m_storeProgress)
            m_storeProgress->end();
        dismissStoreBusyAlert();
    }
    // Busy is told once per stay; the check is tried again until the store is free.
    if (result.outcome == RecordStoreCheck::Outcome::Busy) {
        if (m_storeBusyTold)
            return;
        m_storeBusyTold = true;
    } else {
        m_storeBusyTold = false;
    }
    std::optional<StartupProblem> problem = StartupCheck::recordStoreProblem(path, result);
    if (!problem)
        return;
    // Found by the whole-file check, after saves went on: they moved into the new store.
    if (result.outcome == RecordStoreCheck::Outcome::Renewed && result.contentsChecked)
        problem->message = AlertText::sentences(
            {problem->message, localized("Store_Damaged_Moved", QStringLiteral("Recordings saved since the app started "
                                                                               "were moved into the new record store: %1."))
                                   .arg(result.recordingsMoved)});
    m_problems << *problem;
    if (problem->kind == StartupProblem::StoreBusy)
        m_storeBusyAlert = storeBusyAlert(problem->message);
    else
        Alert::alert(localized("Warning_Title", QStringLiteral("Warning")), problem->message,
                     localized("Ok_Title", QStringLiteral("OK")), [told = *problem](int) { StartupCheck::seen({told}); });
}

// ---- Lifecycle

void AppDelegate::obeyClose()
{
    Alert::dismissAll();
    // Any other dialog over the window (a composer, a log-in) closes as its own close would.
    for (int left = 8; left > 0; --left) {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            break;
        if (!modal->close())
            modal->hide();
    }
    if (m_window)
        m_window->close();
}

void AppDelegate::attachToApplication(QGuiApplication *application)
{
    if (!application)
        return;
    connect(application, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { applicationStateChanged(state); });
    // A desktop session that ends saves like a phone app sent to the background.
    connect(application, &QGuiApplication::commitDataRequest, this, [this] { applicationDidEnterBackground(); });
    connect(application, &QCoreApplication::aboutToQuit, this, [this] {
        applicationDidEnterBackground();
        applicationWillTerminate();
    });
}

void AppDelegate::applicationStateChanged(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive:
        if (m_inBackground)
            applicationWillEnterForeground();
        applicationDidBecomeActive();
        break;
    case Qt::ApplicationSuspended:
        applicationWillResignActive();
        applicationDidEnterBackground();
        break;
    case Qt::ApplicationInactive:
    case Qt::ApplicationHidden:
        applicationWillResignActive();
        break;
    }
}

void AppDelegate::applicationWillResignActive() {}

void AppDelegate::applicationDidEnterBackground()
{
    // Once per stay in the background: quitting after a suspend must not save twice.
    if (m_inBackground || m_terminated)
        return;
    m_inBackground = true;
    qCDebug(lcApp) << "entering the background";
    IdleTimer::shared().setIdleTimerDisabled(false);
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.post(Notifications::Cancel);
    center.post(Notifications::SaveData);
    // While the cloud switch is on: the upload copies the store after these saves, off this
    // thread; a quit leaves it to the next start.
    iCloudManager::askForBackup();
}

void AppDelegate::applicationWillEnterForeground()
{
    m_inBackground = false;
}

void AppDelegate::applicationDidBecomeActive()
{
    m_inBackground = false;
    IdleTimer::shared().setIdleTimerDisabled(true);
}

void AppDelegate::applicationWillTerminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    // A launch cut short by the quit writes what its screens set before the quit's own writes.
    m_launchTurn.stop();
    m_heldWrites.reset();
    // Quitting never waits for the whole-file check; the next start checks again.
    StoreService::instance().upkeep().cancel();
    NotificationCenter::defaultCenter().post(Notifications::Cancel);
    IdleTimer::shared().setIdleTimerDisabled(false);
}

void AppDelegate::didReceiveLocalNotification(const LocalNotification &)
{
    NotificationCenter::defaultCenter().post(Notifications::StartAutoRecord);
}

// ---- Link

void AppDelegate::connectionSetup(const std::any &object)
{
    const bool *connected = std::any_cast<bool>(&object);
    if (!connected) {
        qCWarning(lcApp) << "session set-up report without a yes/no answer; ignored";
        return;
    }
    if (!*connected)
        return;
    NotificationCenter::defaultCenter().post(Notifications::BluetoothConnected);
    stopReconnectTimer();
}

void AppDelegate::connectionLost()
{
    NotificationCenter::defaultCenter().post(Notifications::BluetoothDisconnected);
    startReconnectTimer();
}

void AppDelegate::connectBluetooth()
{
    BTDriver::defaultDriver().setupBTEnvironment();
}

void AppDelegate::receiveData(const std::any &object)
{
    // The chunk is only valid during this call: parse it now.
    if (const QByteArray *chunk = std::any_cast<QByteArray>(&object))
        BTDataManager::defaultManager().parseData(*chunk);
    else if (object.has_value())
        qCWarning(lcApp) << "received data that is not a byte block; ignored";
}

void AppDelegate::alertView(int, int buttonIndex)
{
    if (buttonIndex == 1)
        startReconnectTimer();
}

void AppDelegate::dataManager(BTDataManager *, const ReadingRecord &record)
{
    NotificationCenter::defaultCenter().post(Notifications::MainReceiveName, std::any(record));
}

void AppDelegate::startReconnectTimer()
{
    if (m_timer.isActive())
        return;
    ++m_timersStarted;
    qCDebug(lcApp) << "meter session lost; trying again every" << ReconnectIntervalMs << "ms";
    m_timer.start();
}

void AppDelegate::stopReconnectTimer()
{
    if (m_timer.isActive())
        qCDebug(lcApp) << "meter session set up again; reconnecting stops";
    m_timer.stop();
}
