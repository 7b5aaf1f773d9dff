/*
 * Keeps one current communicator and stands between it and the application: requests go down
 * through m_communicater, and reports come back through the overrides to whichever delegate is
 * set. A socket setup or an accessory query puts a communicator in place,
 * setupCommunicationSession or a variant asks it to connect, and sendData then needs it to be able
 * to take bytes. Every replacement passes through releaseCommunicator, which detaches the old
 * session before closing it. Newly connected accessories take a separate path, from the
 * AccessoryManager signal through a protocol name filter to the accessory delegate.
 */
#include "ZPRMobileManager.h"

#include "ZPRBluetoothConnector.h"
#include "ZPRMobileCommunicator.h"
#include "ZPRMobileManagerAccessoryDelegate.h"
#include "ZPRMobileManagerDataDelegate.h"
#include "ZPRMobileManagerSessionDelegate.h"

#include "Accessory.h"
#include "AccessoryManager.h"
#include "Logging.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"

#include <QCoreApplication>

namespace {
// Runs as a Qt post routine while QCoreApplication is being destroyed. The manager is a
// function-local static that goes only at program exit, so its destructor would come too late for
// this.
void shutdownLink()
{
    // Sockets and serial ports must go while the application object still exists.
    ZPRMobileManager::defaultManager().dismissCommunication();
    // dismissCommunication only schedules the deletion with deleteLater(), and no event loop will
    // run again to carry it out, so it is done by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
} // namespace

// The first call builds the manager and registers for accessory reports; make it once the
// application object exists, or the shutdown routine is not added.
ZPRMobileManager &ZPRMobileManager::defaultManager()
{
    static ZPRMobileManager manager;
    return manager;
}

ZPRMobileManager::ZPRMobileManager()
{
    AccessoryManager &accessories = AccessoryManager::sharedAccessoryManager();
    accessories.registerForLocalNotifications();
    m_accessoryConnection = connect(&accessories, &AccessoryManager::accessoryConnected, this,
                                    [this](Accessory *accessory) { accessoryDidConnect(accessory); });
    if (QCoreApplication::instance())
        qAddPostRoutine(shutdownLink);
}

ZPRMobileManager::~ZPRMobileManager()
{
    if (m_communicater) {
        // Detach first: a report made while closing would otherwise call into a manager that is
        // being destroyed.
        m_communicater->setCommunicateProtocol(nullptr);
        m_communicater->dismissConnection();
    }
    // Communicators still waiting for deleteLater are children and go with us.
}

// The result goes out twice, first plain and then with m_protocolStr, so a delegate that acts in
// both overrides handles it twice.
void ZPRMobileManager::connectionSessionWasSetup(bool connected)
{
    if (m_sessionDelegate) {
        m_sessionDelegate->connectionSessionWasSetup(connected);
        m_sessionDelegate->connectionSessionWasSetupProtocol(connected, m_protocolStr);
    }
}

void ZPRMobileManager::receiveData(const QByteArray &bytes)
{
    if (m_dataDelegate) {
        m_dataDelegate->receiveData(bytes);
        m_dataDelegate->receiveDataProtocol(bytes, m_protocolStr);
    }
}

void ZPRMobileManager::connectionWasDisconnected()
{
    if (m_sessionDelegate) {
        m_sessionDelegate->connectionWasDisconnected();
        m_sessionDelegate->connectionWasDisconnected(m_protocolStr);
    }
    // Posted even without a session delegate. A null protocol name travels as an empty std::any,
    // any other as a QString.
    NotificationCenter::defaultCenter().post(Notifications::AccessoryDisconnectName,
                                             m_protocolStr.isNull() ? std::any() : std::any(m_protocolStr));
}

void ZPRMobileManager::connectionWasFailed()
{
    if (m_sessionDelegate)
        m_sessionDelegate->connectionWasFailed();
}

bool ZPRMobileManager::isConnected()
{
    return m_communicater && m_communicater->isConnected();
}

void ZPRMobileManager::accessoryDidConnect(Accessory *accessory)
{
    if (!accessory)
        return;
    const QStringList names = accessory->protocolStrings();
    if (names.isEmpty())
        return;
    bool accepted = false;
    // One shared name is enough: with A and B accepted, a meter offering B and C passes on the
    // second round. An empty accepted list lets no meter through.
    for (const QString &supported : std::as_const(m_supportedProtocols)) {
        if (names.contains(supported)) {
            accepted = true;
            break;
        }
    }
    if (!accepted) {
        qCInfo(lcLink).noquote() << "ignoring meter" << accessory->displayName() << "- it offers" << names
                                 << "and none is accepted";
        return;
    }
    if (m_accessoryDelegate) {
        // The first call may delete the accessory or clear the delegate, so both are looked at
        // again before the second.
        const QPointer<Accessory> guard(accessory);
        m_accessoryDelegate->accessoryDidConnect(accessory);
        if (guard && m_accessoryDelegate)
            m_accessoryDelegate->accessoryDidConnectProtocol(accessory, m_protocolStr);
    }
}

void ZPRMobileManager::unregisterForLocalNotifications()
{
    disconnect(m_accessoryConnection);
    AccessoryManager::sharedAccessoryManager().unregisterForLocalNotifications();
}

ZPRMobileCommunicator *ZPRMobileManager::fetchBTCommunication(const QVariant &profile)
{
    return ZPRMobileCommunicator::initBTWithProtocolProfile(m_protocolStr, profile);
}

ZPRMobileCommunicator *ZPRMobileManager::fetchSocketCommunication(const QString &host, quint32 port,
                                                                  const QVariant &profile)
{
    return ZPRMobileCommunicator::initSocketWithHost(host, port, profile);
}

std::optional<QVariantMap> ZPRMobileManager::hasConnectedAccessory()
{
    return hasConnectedAccessory(0);
}

std::optional<QVariantMap> ZPRMobileManager::hasConnectedAccessory(int index)
{
    if (!rebuildCommunicator())
        return std::nullopt;
    const QList<QVariantMap> descriptions = m_communicater->getAllAccessory();
    // With two descriptions, 0 and 1 give a result, while -1 and 2 give nullopt.
    if (index < 0 || index >= descriptions.size())
        return std::nullopt;
    return descriptions.at(index);
}

std::optional<QVariantMap> ZPRMobileManager::getConnectedAccessory(int index)
{
    return hasConnectedAccessory(index);
}

QList<Accessory *> ZPRMobileManager::getDeviceAccessories()
{
    if (!rebuildCommunicator())
        return {};
    return m_communicater->getDeviceAccessories();
}

QList<Accessory *> ZPRMobileManager::hasPairedAccessories()
{
    if (!m_communicater) {
        m_communicater = ZPRMobileCommunicator::initBTWithProtocols(m_supportedProtocols, this);
        m_communicater->setCommunicateProtocol(this);
    }
    return m_communicater->getDeviceAccessories();
}

void ZPRMobileManager::setupBTCommunication() {}

// Only builds and wires the new session; setupCommunicationSession makes the request to connect.
void ZPRMobileManager::setupSocketCommunication(const QString &host, quint32 port, const QVariant &profile)
{
    releaseCommunicator();
    m_communicater = ZPRMobileCommunicator::initSocketWithHost(host, port, profile, this);
    m_communicater->setCommunicateProtocol(this);
}

// Without a communicator the request is ignored and no delegate hears of it.
void ZPRMobileManager::setupCommunicationSession()
{
    if (m_communicater)
        m_communicater->setupConnection();
}

void ZPRMobileManager::setupCommunicationSessionWithAccessory(Accessory *accessory)
{
    if (m_communicater)
        m_communicater->setupConnection(accessory);
}

void ZPRMobileManager::setupCommunicationSessionWithId(int index)
{
    if (m_communicater)
        m_communicater->setupConnectionById(index);
}

void ZPRMobileManager::dismissCommunication()
{
    releaseCommunicator();
}

void ZPRMobileManager::sendData(const QByteArray &bytes)
{
    if (!m_communicater || !m_communicater->checkConnectionAvalibale()) {
        qCWarning(lcLink).noquote() << "no meter session can take bytes now; dropped" << bytes.size()
                                    << "bytes:" << bytes.toHex(' ');
        return;
    }
    m_communicater->sendData(bytes);
}

void ZPRMobileManager::releaseCommunicator()
{
    if (!m_communicater)
        return;
    ZPRMobileCommunicator *communicator = m_communicater.data();
    // Cleared before closing, so a call that comes back into the manager meanwhile finds no
    // session and cannot release this one twice.
    m_communicater = nullptr;
    // Nothing the old session does from here on may reach the delegates.
    communicator->setCommunicateProtocol(nullptr);
    communicator->dismissConnection();
    // Its connector may be the caller right now (a disconnect report tears the link down).
    communicator->deleteLater();
}

bool ZPRMobileManager::rebuildCommunicator()
{
    releaseCommunicator();
    m_communicater = ZPRMobileCommunicator::initBTWithProtocols(m_supportedProtocols, this);
    if (!m_communicater)
        return false;
    m_communicater->setCommunicateProtocol(this);
    return true;
}
