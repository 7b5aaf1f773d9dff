#include "BTDriver.h"

#include "BTDriverDelegate.h"
#include "ZPRMobileManager.h"

#include "Accessory.h"
#include "AccessoryManager.h"
#include "Logging.h"
#include "NotificationNames.h"
#include "ZPRMobileConvertor.h"

#include <QDebug>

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
    if (accepted.isEmpty()) {
        static bool reported = false;
        if (!reported) {
            qCWarning(lcLink) << "Info.plist lists no UISupportedExternalAccessoryProtocols; no meter will be opened";
            reported = true;
        }
    }
    manager.setSupportedProtocols(accepted);
    manager.setAccessoryDelegate(this);
    manager.setDataDelegate(this);
    manager.setSessionDelegate(this);

    const std::optional<QVariantMap> target = manager.hasConnectedAccessory();
    if (logTarget)
        qCInfo(lcLink).nospace() << "target:" << (target ? QVariant(*target) : QVariant());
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
    qCInfo(lcLink).noquote() << "accessoryDidConnect :" << (accessory ? accessory->displayName() : QString());
    if (m_delegate)
        m_delegate->accessoryWasConnected(true);
    setupBTEnvironment();
}

void BTDriver::accessoryDisconnect(const std::any &object)
{
    const QString *protocol = std::any_cast<QString>(&object);
    qCInfo(lcLink).noquote() << "accessoryDisconnect :" << (protocol ? *protocol : QStringLiteral("(null)"));
    destroyEnviroment();
    if (m_delegate)
        m_delegate->accessoryWasConnected(false);
}

void BTDriver::connectionSessionWasSetup(bool connected)
{
    qCInfo(lcLink) << "connectionSessionWasSetup :" << (connected ? 1 : 0);
    if (m_delegate)
        m_delegate->connectionWasSetup(connected);
    NotificationCenter::defaultCenter().post(Notifications::ConnectionSetup, std::any(connected));
}

void BTDriver::connectionWasDisconnected()
{
    qCInfo(lcLink) << "connectionWasDisconnected";
    if (m_delegate)
        m_delegate->connectionWasLost();
    NotificationCenter::defaultCenter().post(Notifications::ConnectionLost);
}

void BTDriver::receiveData(const QByteArray &bytes)
{
    NotificationCenter::defaultCenter().post(Notifications::ReceiveData, std::any(bytes));
}
