/*
 * Carries calls from the application down to the shared ZPRMobileManager and turns the manager's
 * reports into delegate calls and notifications. start() registers this object for those reports
 * before it opens anything. Set-up and loss go to the optional delegate first and then to the
 * notification centre, while received bytes go to the notification centre alone. A meter that goes
 * away is also heard through the notification observed in the constructor, and that path tears the
 * link down.
 */
#include "BTDriver.h"

#include "BTDriverDelegate.h"
#include "ZPRMobileManager.h"

#include "Accessory.h"
#include "AccessoryManager.h"
#include "Logging.h"
#include "NotificationNames.h"
#include "ZPRMobileConvertor.h"

#include <QDebug>

namespace {
// Named in the console line of a new link (and the trace of its loss, when the meter is gone).
QString &lastLinkedMeter()
{
    static QString name;
    return name;
}

QString linkedMeterName()
{
    const QList<Accessory *> meters = AccessoryManager::sharedAccessoryManager().connectedAccessories();
    // With no meter in the list the stored name stays as it was, so the result is the last name
    // seen, or an empty string before the first one.
    if (!meters.isEmpty())
        lastLinkedMeter() = meters.first()->displayName();
    return lastLinkedMeter();
}
} // namespace

BTDriver &BTDriver::defaultDriver()
{
    static BTDriver driver;
    return driver;
}

BTDriver::BTDriver()
{
    m_disconnectObserver = ObserverToken(NotificationCenter::defaultCenter().addObserver(
        Notifications::AccessoryDisconnectName, [this](const std::any &object) { accessoryDisconnect(object); }));
    RemoteDataChannel::setShared(this);
}

BTDriver::~BTDriver()
{
    // Cleared only while it still points here, so a channel installed later by another object is
    // left in place.
    if (RemoteDataChannel::shared() == this)
        RemoteDataChannel::setShared(nullptr);
}

std::optional<QVariantMap> BTDriver::hasConnectedAccessory()
{
    return ZPRMobileManager::defaultManager().hasConnectedAccessory();
}

bool BTDriver::hasConnectedAccessories()
{
    return false;
}

void BTDriver::setupBTEnvironment(const QString &protocol)
{
    ZPRMobileManager::defaultManager().setProtocolStr(protocol);
    start(false);
}

void BTDriver::setupBTEnvironment()
{
    start(true);
}

void BTDriver::start(bool logTarget)
{
    ZPRMobileManager &manager = ZPRMobileManager::defaultManager();
    const QStringList accepted = AccessoryManager::bundleSupportedProtocols();
    // Told once while the list stays missing (each start asks again).
    static bool reported = false;
    if (accepted.isEmpty() && !reported)
        qCWarning(lcLink) << "Info.plist lists no UISupportedExternalAccessoryProtocols; no meter will be opened";
    // Follows every start, so a list that was found and then goes missing again is reported once
    // more.
    reported = accepted.isEmpty();
    manager.setSupportedProtocols(accepted);
    // The delegates go in before the session is set up, because the set-up result arrives while
    // that call is still running.
    manager.setAccessoryDelegate(this);
    manager.setDataDelegate(this);
    manager.setSessionDelegate(this);

    // More than a query: it rebuilds the communicator and closes an open session, so the
    // connection test below sees the state after that.
    const std::optional<QVariantMap> target = manager.hasConnectedAccessory();
    if (logTarget)
        qCDebug(lcLink).nospace() << "target:" << (target ? QVariant(*target) : QVariant());
    if (!target || isBluetoothConnected())
        return;
    manager.setupBTCommunication();
    manager.setupCommunicationSession();
}

void BTDriver::destroyEnviroment()
{
    ZPRMobileManager::defaultManager().dismissCommunication();
}

bool BTDriver::isBluetoothConnected()
{
    return ZPRMobileManager::defaultManager().isConnected();
}

std::optional<QByteArray> BTDriver::sendHexData(const QString &hexPairs)
{
    // A failed conversion returns before the manager is touched. The returned bytes are those
    // handed over, which does not confirm that they were written.
    const std::optional<QByteArray> bytes = ZPRMobileConvertor::defaultConvertor().stringToData(hexPairs);
    if (!bytes) {
        qCWarning(lcLink).noquote() << "not a hex text, nothing sent:" << hexPairs;
        return std::nullopt;
    }
    ZPRMobileManager::defaultManager().sendData(*bytes);
    return bytes;
}

void BTDriver::send(const QByteArray &bytes)
{
    ZPRMobileManager::defaultManager().sendData(bytes);
}

void BTDriver::sendRemoteData(const QByteArray &bytes)
{
    send(bytes);
}

void BTDriver::accessoryDidConnect(Accessory *accessory)
{
    qCDebug(lcLink).noquote() << "accessoryDidConnect :" << (accessory ? accessory->displayName() : QString());
    if (m_delegate)
        m_delegate->accessoryWasConnected(true);
    // The delegate has heard of the meter by now, so its accessoryWasConnected(true) comes before
    // any set-up result of this restart.
    setupBTEnvironment();
}

void BTDriver::accessoryDisconnect(const std::any &object)
{
    // The pointer form of any_cast gives null instead of throwing when the object holds no
    // QString; the name is used only for the log.
    const QString *protocol = std::any_cast<QString>(&object);
    qCDebug(lcLink).noquote() << "accessoryDisconnect :" << (protocol ? *protocol : QStringLiteral("(null)"));
    destroyEnviroment();
    if (m_delegate)
        m_delegate->accessoryWasConnected(false);
}

void BTDriver::connectionSessionWasSetup(bool connected)
{
    qCDebug(lcLink) << "connectionSessionWasSetup :" << (connected ? 1 : 0);
    // linkedMeterName() also refreshes the stored name here, which connectionWasDisconnected()
    // reads when the meter may have left the list.
    if (connected)
        qCInfo(lcLink).noquote() << "linked to meter" << linkedMeterName();
    if (m_delegate)
        m_delegate->connectionWasSetup(connected);
    NotificationCenter::defaultCenter().post(Notifications::ConnectionSetup, std::any(connected));
}

void BTDriver::connectionWasDisconnected()
{
    qCDebug(lcLink) << "connectionWasDisconnected";
    // The layer that lost it has said why, once, at warning level.
    qCDebug(lcLink).noquote() << "link to meter" << lastLinkedMeter() << "lost";
    if (m_delegate)
        m_delegate->connectionWasLost();
    NotificationCenter::defaultCenter().post(Notifications::ConnectionLost);
}

void BTDriver::receiveData(const QByteArray &bytes)
{
    NotificationCenter::defaultCenter().post(Notifications::ReceiveData, std::any(bytes));
}
