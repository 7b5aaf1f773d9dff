// zova: the ZOVA Meter application.
#include "FBWebProfile.h"
#include "AlertDialogPresenter.h"
#include "AppStyle.h"
#include "AppDelegate.h"
#include "AppOptions.h"

#include "AccessoryManager.h"
#include "Alert.h"
#include "AlertText.h"
#include "AppPaths.h"
#include "Bundle.h"
#include "DB.h"
#include "I18NDriver.h"
#include "Logging.h"
#include "QuitBudget.h"
#include "SingleInstanceLock.h"
#include "StartupCheck.h"
#include "StoreService.h"
#include "UserDefaults.h"
#include "iCloudSynchronizer.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QPainter>
#include <QPixmap>
#include <QSocketNotifier>
#include <QThreadPool>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    // The quit's one budget counts from the signal, however long the event loop takes to see it.
    QuitBudget::begin();
    // Waits of the start for another program's lock end now, not when the event loop runs.
    DB::askQuit(true);
    const char c = 1;
    const ssize_t n = ::write(signalPipe[1], &c, 1);
    (void)n;
}

// SIGTERM, SIGINT and SIGHUP quit through the event loop, so the app saves a running
// recording on the way out exactly as when its window is closed. Caught from the start of
// main: a signal during the start-up checks ends the run as soon as they return.
void catchQuitSignals()
{
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

void quitOnSignals(QCoreApplication &app)
{
    if (signalPipe[0] < 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
        char buffer[16];
        while (::read(signalPipe[0], buffer, sizeof buffer) > 0) {}
        notifier->setEnabled(false);
        QCoreApplication::quit();
    });
}

// The window with the dialogs open over it (alerts are windows of their own).
QPixmap grabWindowWithDialogs(QMainWindow *window)
{
    QPixmap picture = window->grab();
    QPainter painter(&picture);
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top == window || !top->isVisible() || top->parentWidget() != window)
            continue;
        const QPoint at = top->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0));
        painter.drawPixmap(at, top->grab());
    }
    return picture;
}

void scheduleScreenshot(AppDelegate &delegate, const QString &path, double seconds)
{
    // Counted from the window's being made: the launch makes it in turns of the loop.
    if (!delegate.isLaunchDone()) {
        QObject::connect(
            &delegate, &AppDelegate::launchFinished, &delegate,
            [&delegate, path, seconds] { scheduleScreenshot(delegate, path, seconds); }, Qt::SingleShotConnection);
        return;
    }
    QTimer::singleShot(int(seconds * 1000), &delegate, [&delegate, path] {
        QMainWindow *window = delegate.window();
        const bool saved = window && grabWindowWithDialogs(window).save(path, "PNG");
        if (saved)
            qCInfo(lcApp).noquote() << "screenshot saved to" << QDir::toNativeSeparators(path);
        else
            qCWarning(lcApp).noquote() << "the screenshot could not be saved to" << QDir::toNativeSeparators(path);
        QCoreApplication::exit(saved ? 0 : 1);
    });
}

// The web engine refuses to start its sandbox as root and would end the whole app when a web
// panel opens; as root it runs without the sandbox instead, and says so once.
void allowWebPanelsAsRoot()
{
    if (::geteuid() != 0 || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        return;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qCWarning(lcApp) << "running as root: the Facebook and Weibo web panels run without the web engine's sandbox";
}

// Name and version from the bundle; set before any application object, for --version too.
void nameApplication()
{
    const QString name = Bundle::objectForInfoDictionaryKey(QStringLiteral("CFBundleName")).toString();
    QCoreApplication::setApplicationName(name.isEmpty() ? QStringLiteral("ZOVA Meter") : name);
    QCoreApplication::setApplicationVersion(
        Bundle::objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString")).toString());
}

// Whether a window can be shown: without a display the window system's start would abort.
bool displayAvailable()
{
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (platform.startsWith(QLatin1String("offscreen")) || platform.startsWith(QLatin1String("minimal")))
        return false;
    return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

QString localized(const char *key)
{
    I18NDriver &i18n = I18NDriver::defaultDriver();
    if (i18n.localeIdentifier().isEmpty())
        i18n.setupInternationEnvironment();
    return i18n.getString(QString::fromLatin1(key));
}

// Who holds the lock and in which file, `file` as it is to be shown.
QString holderText(const SingleInstanceLock &instance, const QString &file)
{
    if (instance.holderPid() <= 0)
        return localized("App_Already_Running_Lock").arg(file);
    return localized("App_Already_Running_Holder").arg(QString::number(instance.holderPid()), file);
}

// A second copy on the same home says so (on the console, and in a window where there is a
// display) and touches nothing.
int tellAlreadyRunning(int &argc, char **argv, const QString &home, const SingleInstanceLock &instance)
{
    const QString file = QDir::toNativeSeparators(instance.lockFilePath());
    const QString text = localized("App_Already_Running").arg(QDir::toNativeSeparators(home));
    // Joined as the language writes sentences: no blank after a full-width stop.
    std::fprintf(stderr, "zova: %s\n", qPrintable(AlertText::sentences({text, holderText(instance, file)})));
    if (!displayAvailable())
        return 0;
    QApplication app(argc, argv);
    AppStyle::apply(app);
    // The app's own alert, so that it wraps and looks like every other; closing it any way
    // closes the last window and ends the run.
    AlertDialogPresenter::install([]() -> QWidget * { return nullptr; });
    Alert::alert(QCoreApplication::applicationName(),
                 AlertText::sentences({text, holderText(instance, AlertText::path(file))}), localized("Ok_Title"),
                 [](int) { QCoreApplication::quit(); });
    QApplication::exec();
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    ConsoleLogging::setUp(ConsoleLogging::verboseRequested(argc, argv));
    nameApplication();
    const AppOptions options = AppOptions::parse(AppOptions::commandLine(argc, argv));
    if (options.helpRequested) {
        std::fputs(qPrintable(options.helpText), stdout);
        return 0;
    }
    if (options.versionRequested) {
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                    qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    }
    if (!options.errors.isEmpty()) {
        for (const QString &error : options.errors)
            std::fprintf(stderr, "zova: %s\n", qPrintable(error));
        std::fprintf(stderr, "Try 'zova --help'.\n");
        return 2;
    }

    // Before anything else is said or started, so a second copy only says that it is one.
    SingleInstanceLock instance;
    switch (instance.acquire(AppPaths::home())) {
    case SingleInstanceLock::Result::Acquired:
        if (!instance.errorText().isEmpty())
            qCInfo(lcApp).noquote() << "the lock against a second copy is in" << QDir::toNativeSeparators(instance.lockFilePath())
                                    << "as the home holds none:" << instance.errorText();
        break;
    case SingleInstanceLock::Result::HeldByAnother:
        return tellAlreadyRunning(argc, argv, AppPaths::home(), instance);
    case SingleInstanceLock::Result::Failed:
        // The start-up checks below tell an unwritable home in full; the app runs on without the
        // lock rather than refuse to start.
        qCWarning(lcApp).noquote() << "no lock against a second copy of the app:" << instance.errorText();
        break;
    }
    // Whatever a quit meets, the process is gone within its budget of the signal or the close.
    QuitBudget::armLimit();
    catchQuitSignals();
    const std::optional<SingleInstanceLock::Holder> foreign = instance.takenOverFromHost();
    if (foreign)
        qCWarning(lcApp).noquote() << "took over the lock file" << QDir::toNativeSeparators(instance.lockFilePath())
                                   << "written by process" << foreign->pid << "on" << foreign->hostName
                                   << "(if the app still runs there with these files, quit one copy)";
    for (const QString &warning : options.warnings)
        qCWarning(lcApp).noquote() << warning;

    // The sharing web panels' engine (Facebook and Weibo) needs these before the application
    // object exists.
    allowWebPanelsAsRoot();
    FBWebProfile::registerSchemes();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("zova"));
    AppStyle::apply(app);
    quitOnSignals(app);

    // Before anything reads the settings file or writes into Documents.
    AppDelegate::LaunchOptions launch;
    launch.problems = AppDelegate::checkBeforeLaunch(&launch.checkStoreContents);
    // A signal during those checks ends the run before its window: nothing was asked yet.
    if (DB::quitAsked()) {
        qCInfo(lcApp) << "a quit was asked during the start; the app ends before its window";
        StoreService::instance().shutdown();
        return 0;
    }
    if (foreign) {
        launch.problems << StartupProblem{StartupProblem::LockTakenOver,
                                          localized("App_Lock_Taken_Over")
                                              .arg(AlertText::path(QDir::toNativeSeparators(instance.lockFilePath())),
                                                   foreign->hostName, QString::number(foreign->pid))};
    }
    launch.screenHeight = options.screenHeight;
    launch.linkTest = options.linkTest;
    launch.inTurns = true;

    for (const MeterConfig &meter : options.meters)
        AccessoryManager::sharedAccessoryManager().addConfiguredMeter(meter);

    AppDelegate delegate;
    AlertDialogPresenter::install([&delegate]() -> QWidget * { return delegate.window(); });
    // Before the delegate's own steps: a close, --screenshot's end or quit() begin the budget here.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { QuitBudget::begin(); });
    delegate.attachToApplication(&app);
    delegate.didFinishLaunchingWithOptions(launch);
    if (!options.screenshotPath.isEmpty())
        scheduleScreenshot(delegate, options.screenshotPath, options.screenshotAfterSeconds);

    const int status = QApplication::exec();
    // A cloud copy stops where it is (the cloud folder keeps its whole old file, and the
    // backup stays asked for the next start); the rest of the pool's work gets what the
    // quit's budget leaves before the store's share.
    iCloudSynchronizer::synchronizer().stopTransfers();
    if (!QThreadPool::globalInstance()->waitForDone(int(QuitBudget::deadline(QuitBudget::StoreMs).remainingTime()))) {
        // A restore writing the store goes on until the budget's limit: cut short there, the
        // store's own transaction leaves it as it was before the restore.
        if (iCloudSynchronizer::synchronizer().replacingStore()) {
            qCWarning(lcApp) << "the quit waits for the cloud restore that is replacing the record store";
            while (iCloudSynchronizer::synchronizer().replacingStore())
                QThreadPool::globalInstance()->waitForDone(50);
        } else {
            qCWarning(lcApp) << "work in the background had not ended when the quit went on";
        }
    }
    // A recording handed to the store on the way out is stored (or kept for the next start),
    // then the store is checkpointed and closed: "sample.sqlite" alone holds every save.
    StoreService::instance().shutdown();
    // Settings asked before the quit are written by the settings' own writer thread; the quit
    // waits for them within its budget (the store's end waits again as the process ends, and
    // a kill at the limit leaves the old file or the new one whole).
    if (!UserDefaults::standardUserDefaults().synchronize(QuitBudget::deadline()))
        qCWarning(lcApp) << "the settings file was not written by the end of the quit's steps";
    qCDebug(lcApp) << "the quit's steps took" << QuitBudget::elapsedMs() << "ms";
    return status;
}
