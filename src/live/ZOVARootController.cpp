/*
 * Gives screens their shared services: a navigation bar made on demand, CSV export, reading
 * limits, alerts, notifications and cloud backup. The title is kept here and copied to the bar
 * once there is one, so the two calls can come in either order. An alert's answer travels from
 * showAlert() through a guarded callback to the virtual alertView(), whose base version starts a
 * backup. Both backup paths first look for a handler shared by the whole process and fall back to
 * iCloudManager.
 */
#include "ZOVARootController.h"

#include "AppStyle.h"
#include "AppPaths.h"
#include "ImageButton.h"
#include "LiveSupport.h"
#include "LocalNotificationCenter.h"
#include "Logging.h"
#include "MeterClassifiers.h"
#include "RemoteKeyFrames.h"
#include "ZOVANavigationBar.h"
#include "iCloudManager.h"

#include <QDir>
#include <QSaveFile>
#include <QThreadPool>

namespace {
// Held in a function-local static, so it is built on first use and shared by all screens. An empty
// function means that no replacement is set.
std::function<void()> &cloudHandler()
{
    static std::function<void()> handler;
    return handler;
}
} // namespace

ZOVARootController::ZOVARootController(const QString &nibName, QWidget *parent)
    : HostedScreen(parent), m_nibName(nibName)
{
}

ZOVARootController::~ZOVARootController() = default;

void ZOVARootController::setTitle(const QString &title)
{
    m_title = title;
    if (m_navigationBar)
        m_navigationBar->setTitle(title);
}

bool ZOVARootController::shouldAutorotateToInterfaceOrientation(int)
{
    return true;
}

// Both base classes have this hook, so each is called by name; leaving one out would drop either
// the hosting step or the tracking step.
void ZOVARootController::viewDidAppear(bool animated)
{
    HostedScreen::viewDidAppear(animated);
    GAITrackedViewController::viewDidAppear(animated);
}

ZOVANavigationBar *ZOVARootController::navigationBar()
{
    if (!m_navigationBar) {
        m_navigationBar = new ZOVANavigationBar(this);
        m_navigationBar->setGeometry(0, 0, width(), ZOVANavigationBar::Height);
        m_navigationBar->setTitle(m_title);
        // A child made after its parent is already on screen stays hidden until it is shown
        // explicitly.
        m_navigationBar->show();
    }
    return m_navigationBar;
}

void ZOVARootController::resizeEvent(QResizeEvent *event)
{
    HostedScreen::resizeEvent(event);
    // Tests the member instead of calling navigationBar(), which would give a bar to a screen that
    // never asked for one. The bar's own resize event then moves its right item.
    if (m_navigationBar)
        m_navigationBar->resize(width(), m_navigationBar->height());
}

// The button has no parent yet; setLeftItem() or setRightItem() adopts it. Its size is set here
// because the bar positions an item by its current width and height.
ImageButton *ZOVARootController::makeBarButton(const QString &title)
{
    auto *button = new ImageButton;
    button->setGeometry(0, 0, 59, 31);
    button->setBackgroundImage(LiveSupport::image(QStringLiteral("button_bg")));
    button->setTitle(title);
    button->setTitleColor(AppStyle::color(AppStyle::White));
    QFont f = button->font();
    f.setPixelSize(12);
    button->setFont(f);
    return button;
}

// Back and left buttons share one slot, so a later initLeftButtonItem() replaces this button and
// the pointer returned here must not be kept beyond that.
ImageButton *ZOVARootController::initBackButtonItem(const QString &title)
{
    ImageButton *b = makeBarButton(title);
    connect(b, &QAbstractButton::clicked, this, [this] { dismissController(); });
    navigationBar()->setLeftItem(b);
    return b;
}

ImageButton *ZOVARootController::initLeftButtonItem(const QString &title, std::function<void()> action)
{
    ImageButton *b = makeBarButton(title);
    // With this controller as the context, the connection ends when the screen is destroyed. An
    // empty action makes a button that does nothing.
    connect(b, &QAbstractButton::clicked, this, [action] { if (action) action(); });
    navigationBar()->setLeftItem(b);
    return b;
}

ImageButton *ZOVARootController::initRightButtonItem(const QString &title, std::function<void()> action)
{
    ImageButton *b = makeBarButton(title);
    connect(b, &QAbstractButton::clicked, this, [action] { if (action) action(); });
    navigationBar()->setRightItem(b);
    return b;
}

void ZOVARootController::popViewController()
{
    popScreen(true);
}

void ZOVARootController::dismissController()
{
    dismissScreen(true);
}

// Needs ascending input, because it walks down from the end and stops at the first value that is
// not +100000: {1.5, 20, 100000} gives 20. An empty list gives 0, and a list of nothing but 100000
// gives 100000. The exact comparison works because a float holds 100000 without rounding.
float ZOVARootController::findMaxIgnoreOL(const QList<float> &ascending)
{
    float result = 0.0f;
    for (qsizetype i = ascending.size() - 1; i >= 0; --i) {
        result = ascending.at(i);
        if (result != OverRange)
            break;
    }
    return result;
}

// The mirror image, walking up past -100000: {-100000, -3, 7} gives -3. An empty list gives 0.
float ZOVARootController::findMinIgnoreOL(const QList<float> &ascending)
{
    float result = 0.0f;
    for (qsizetype i = 0; i < ascending.size(); ++i) {
        result = ascending.at(i);
        if (result != -OverRange)
            break;
    }
    return result;
}

QString ZOVARootController::csvFileNameFor(const QString &name)
{
    // A recording without a name is still exported, under the text shown for a missing
    // name, rather than as a hidden ".csv" or not at all.
    QString base = name.isEmpty() ? QStringLiteral("(null)") : name;
    // "a/b" becomes "a_b.csv" and ".." becomes "_..csv". Separators are replaced so that the name
    // stays a single path component.
    for (QChar &c : base) {
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = u'_';
    }
    if (base.startsWith(u'.'))
        base[0] = u'_';
    return base + QStringLiteral(".csv");
}

bool ZOVARootController::writeFile(const QString &text, const QString &name)
{
    const QString documents = AppPaths::documents();
    qCDebug(lcLive).noquote() << "documentsDirectory" << documents;
    const QString fileName = csvFileNameFor(name);
    const QString path = fileName.isEmpty() ? QString() : AppPaths::documentsFile(fileName);
    qCDebug(lcLive).noquote() << "path" << path;
    if (path.isEmpty()) {
        qCWarning(lcLive) << "writeFile: no file can be made of the name" << name;
        return false;
    }
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failed export
    // leaves an earlier file of the same name as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcLive) << "writeFile: cannot open" << path << file.errorString();
        return false;
    }
    const QByteArray bytes = text.toUtf8();
    // Compares with the length of the UTF-8 bytes, which can exceed the number of characters. A
    // short write skips commit().
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        qCWarning(lcLive) << "writeFile: cannot write" << path << file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

void ZOVARootController::setCloudBackupHandler(std::function<void()> handler)
{
    cloudHandler() = std::move(handler);
}

void ZOVARootController::icloudBackup()
{
    if (const auto &handler = cloudHandler()) {
        handler();
        return;
    }
    if (iCloudManager *manager = iCloudManager::shareManager())
        manager->startSynchronizeData();
}

void ZOVARootController::icloudBackupInBackground()
{
    // Copies the handler on the calling thread, so replacing it later does not affect a job
    // already queued. The handler runs on a pool thread and must not touch widgets.
    const std::function<void()> handler = cloudHandler();
    if (!handler) {
        iCloudManager::icloudBackupInBackground();
        return;
    }
    QThreadPool::globalInstance()->start([handler] { handler(); });
}

quint64 ZOVARootController::showAlert(const Alert::Request &request)
{
    // The alert can outlive the screen, so the callback holds a guarded pointer and drops the
    // answer once the screen is gone. The tag is copied because the request is only borrowed for
    // this call.
    QPointer<ZOVARootController> self(this);
    const int tag = request.tag;
    return Alert::show(request, [self, tag](int buttonIndex) {
        if (self)
            self->alertView(tag, buttonIndex);
    });
}

// Does not look for an earlier notification with the same key, so scheduling twice leaves two, and
// each needs its own cancelNotificationWithKey() call.
void ZOVARootController::creatNotification(const QDateTime &fireDate, const QString &key,
                                           const QString &alertBody)
{
    LocalNotification n;
    n.fireDate = fireDate;
    n.alertBody = alertBody;
    n.applicationIconBadgeNumber = 0;
    n.userInfo.insert(QStringLiteral("key"), key);
    LocalNotificationCenter::defaultCenter().scheduleLocalNotification(n);
}

void ZOVARootController::cancelNotificationWithKey(const QString &key)
{
    auto &center = LocalNotificationCenter::defaultCenter();
    for (const LocalNotification &n : center.scheduledLocalNotifications()) {
        if (n.userInfo.isEmpty())
            continue;
        if (n.userInfo.value(QStringLiteral("key")).toString() == key) {
            center.cancelLocalNotification(n.id);
            return;
        }
    }
}

void ZOVARootController::sendRemoteData(int code, bool isLongPress)
{
    RemoteKeyFrames::sendRemoteData(code, isLongPress);
}

QString ZOVARootController::getACDCKindFromUnit(const QString &function) const
{
    return MeterClassifiers::getACDCKindFromUnit(function);
}

QString ZOVARootController::getUnitFromUnitType(const QString &unit, const QString &kind) const
{
    return MeterClassifiers::getUnitFromUnitType(unit, kind);
}

QString ZOVARootController::getUnitTypeFrom(const QString &function) const
{
    return MeterClassifiers::getUnitTypeFrom(function);
}

QString ZOVARootController::getUnitTypeFromUnitFun(const QString &function) const
{
    return MeterClassifiers::getUnitTypeFromUnitFun(function);
}

float ZOVARootController::fractionToDecimal(const QString &text) const
{
    return MeterClassifiers::fractionToDecimal(text);
}

// Ignores the tag, so index 1 of any alert that reaches this version starts a backup. An override
// that handles its own tags must pass the others on here to keep that.
void ZOVARootController::alertView(int, int buttonIndex)
{
    if (buttonIndex == 1)
        icloudBackupInBackground();
}
