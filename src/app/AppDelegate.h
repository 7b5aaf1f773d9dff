#pragma once

#include "BTDataManagerDelegate.h"
#include "HostedScreen.h"
#include "ScreenHost.h"
#include "TestPickerViewController.h"
#include "ChartGalleryViewController.h"
#include "TestProtocolViewController.h"
#include "NotificationCenter.h"
#include "StartupCheck.h"
#include "UserDefaults.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <QStringList>
#include <QTimer>

#include <any>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

class BTDataManager;
class WindowCloseWatch;
class StoreProgressBanner;
class MeterProblemAlerts;
class QGuiApplication;
class QMainWindow;
struct LocalNotification;
struct ReadingRecord;

// The application delegate: builds the process at launch in a fixed order, relays the
// meter link's reports and the decoded readings to the screens under the names they
// observe, reconnects every second after the meter session is lost, and turns the
// application's lifecycle into "cancel" and "save" notifications for the live screen.
// Lives for the whole run; main thread only.
class AppDelegate : public QObject, public BTDataManagerDelegate
{
    Q_OBJECT
public:
    static constexpr const char *TrackingId = "UA-73519046-02";
    static constexpr int ReconnectIntervalMs = 1000;

    struct LaunchOptions
    {
        int screenHeight = 568;          // 480 or 568 points
        bool linkTest = false;           // open the link-test screen over the root
        QList<StartupProblem> problems;  // found before launch (checkBeforeLaunch)
        bool checkStoreContents = false; // the record store's quick check, left for after the window
                                         // (also run when the store was busy at start)
        // The window and its screens are made over several turns of the event loop, none of them
        // long, so that a click or a timer asked meanwhile is answered on a busy machine; off,
        // the launch is done when didFinishLaunchingWithOptions returns.
        bool inTurns = false;
    };

    // The settings file, the Documents folder and the record store's header, checked before
    // anything reads them. `storeContentsPending` answers whether the store's whole-file
    // check is left for after the window (LaunchOptions::checkStoreContents).
    static QList<StartupProblem> checkBeforeLaunch(bool *storeContentsPending = nullptr);

    explicit AppDelegate(QObject *parent = nullptr);
    ~AppDelegate() override;

    // Start-up; returns true. Made in turns, the launch goes on after the call returns, and
    // launchFinished() tells its last step done.
    bool didFinishLaunchingWithOptions(const LaunchOptions &options);
    bool didFinishLaunchingWithOptions() { return didFinishLaunchingWithOptions(LaunchOptions()); }
    // Maps the application's state changes, session end and quitting onto the lifecycle
    // operations below.
    void attachToApplication(QGuiApplication *application);
    // Active: became active. Suspended: entered the background. Inactive and hidden (a
    // minimised window, lost focus): will resign active only — they must not cut a recording.
    void applicationStateChanged(Qt::ApplicationState state);

    void applicationWillResignActive();
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void applicationDidBecomeActive();
    void applicationWillTerminate();
    void didReceiveLocalNotification(const LocalNotification &notification);

    // Link observers.
    void connectionSetup(const std::any &object);
    void connectionLost();
    void connectBluetooth();
    void receiveData(const std::any &object);
    // Button 1 of an alert naming the delegate starts the reconnect timer (no alert does).
    void alertView(int tag, int buttonIndex);
    // BTDataManagerDelegate.
    void dataManager(BTDataManager *manager, const ReadingRecord &record) override;

    QMainWindow *window() const;
    // What takes the window system's close of the window (tests hand it one as X11 does).
    WindowCloseWatch *closeWatch() const { return m_closeWatch.get(); }
    ScreenHost *screenHost() const { return m_host; }
    // The root screen: the live screen when it is built in, else the link-test screen.
    HostedScreen *viewController() const { return m_viewController; }

    // Developer screens, presented over whatever is shown (the open one when already up).
    TestProtocolViewController *showLinkTest();
    TestPickerViewController *showPickerTest();
    ChartGalleryViewController *showChartGallery();

    bool isReconnectTimerActive() const { return m_timer.isActive(); }
    const QTimer &reconnectTimer() const { return m_timer; }
    // How many times a reconnect timer was started during the run.
    int reconnectTimersStarted() const { return m_timersStarted; }

    bool isInBackground() const { return m_inBackground; }
    // The launch's last step has run (the window up, the start-up problems told).
    bool isLaunchDone() const { return m_launchDone; }
    // Names of the start-up steps in the order they ran.
    QStringList launchSteps() const { return m_launchSteps; }
    // Everything reported to the user at start-up.
    QList<StartupProblem> startupProblems() const { return m_problems; }

signals:
    void launchFinished();

private:
    // A step of the launch after the link's set-up; true when it has more to do, in the next turn.
    using LaunchStep = std::function<bool()>;
    // Runs the next step; true while steps are left.
    bool runLaunchStep();
    void runLaunchTurn();
    // The store's upkeep followed, the meters' and the start's problems told.
    void finishLaunch(bool storeBusy, bool linkTest);
    // Runs `then` once the launch is done (at once if it is): an alert then comes over the
    // window and after the start-up report, and a notice to be read first holds it back.
    void whenLaunched(const std::function<void()> &then);
    HostedScreen *createRootScreen();
    void buildMenus();
    void rotate();
    void startReconnectTimer();
    void stopReconnectTimer();
    // The record store's tables could not be made at launch: said once, unless the checks told why.
    void tablesNotMade();
    void reportStartupProblems();
    // The store's upkeep after the window (StoreUpkeep runs it; this shows it): its banner,
    // and what its whole-file check found, told like damage found before the window, busy
    // once until the store is free.
    void followStoreUpkeep(bool busyAtOpen);
    void storeCheckFinished(const RecordStoreCheck::Result &result);
    void dismissStoreBusyAlert();
    // What the store service says about recordings it holds, stores later or cannot keep.
    void listenToStoreService();
    void step(const char *name) { m_launchSteps << QString::fromLatin1(name); }
    // A close of the window that a dialog held back: the dialogs go unanswered, then the
    // window closes as any close does.
    void obeyClose();

    QPointer<QMainWindow> m_window;
    std::unique_ptr<WindowCloseWatch> m_closeWatch;
    QPointer<ScreenHost> m_host;
    QPointer<HostedScreen> m_viewController;
    QPointer<TestProtocolViewController> m_linkTest;
    QPointer<TestPickerViewController> m_pickerTest;
    QPointer<MeterProblemAlerts> m_meterAlerts;
    QPointer<ChartGalleryViewController> m_chartGallery;
    QPointer<StoreProgressBanner> m_storeProgress;
    bool m_storeBusyTold = false;
    quint64 m_storeBusyAlert = 0;
    QTimer m_timer;
    int m_timersStarted = 0;
    int m_screenHeight = 568;
    bool m_landscape = false;
    bool m_launched = false;
    bool m_inBackground = false;
    bool m_terminated = false;
    std::vector<ObserverToken> m_observers;
    QStringList m_launchSteps;
    QList<StartupProblem> m_problems;
    // The launch's steps still to run, one a turn of the event loop.
    std::deque<LaunchStep> m_launchLeft;
    QTimer m_launchTurn;
    bool m_launchDone = false;
    bool m_problemsReported = false;
    // The screens set a few values as they are made: written once, as the window is up.
    std::optional<UserDefaults::HeldWrites> m_heldWrites;
};
