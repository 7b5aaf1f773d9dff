/*
 * Stands between the link manager and one connector, so the same calls serve a Bluetooth or a
 * socket link. Requests go down to the connector, and its reports come back up to the receiver in
 * m_communicateProtocol. The static init functions build a communicator together with its
 * connector, and setConnector() ties the two by ownership and by report path. Without a connector
 * requests do nothing or return an empty result, and without a receiver reports are dropped.
 */
#include "ZPRMobileCommunicator.h"

#include "ZPRBluetoothConnector.h"
#include "ZPRMobileCommunicateProtocol.h"
#include "ZPRMobileConnectRequestProtocol.h"
#include "ZPRSocketConnector.h"

ZPRMobileCommunicator::ZPRMobileCommunicator(QObject *parent) : QObject(parent) {}

ZPRMobileCommunicator::~ZPRMobileCommunicator()
{
    // Runs from the event loop (deleteLater) or at shutdown, never under the connector's
    // own report, so the connector can go at once.
    delete m_connector.data();
}

// The profile is ignored, so the result equals that of initBTWithProtocol().
ZPRMobileCommunicator *ZPRMobileCommunicator::initBTWithProtocolProfile(const QString &protocol,
                                                                        const QVariant &profile, QObject *parent)
{
    (void)profile;
    return initBTWithProtocol(protocol, parent);
}

// Leaves the connector's accepted list empty, so setupConnection() without an argument matches no
// meter; the form that takes an accessory still opens that meter's first name.
ZPRMobileCommunicator *ZPRMobileCommunicator::initBTWithProtocol(const QString &protocol, QObject *parent)
{
    auto *communicator = new ZPRMobileCommunicator(parent);
    communicator->setConnector(new ZPRBluetoothConnector(protocol));
    return communicator;
}

ZPRMobileCommunicator *ZPRMobileCommunicator::initBTWithProtocols(const QStringList &protocols, QObject *parent)
{
    auto *communicator = new ZPRMobileCommunicator(parent);
    // The single name stays empty because the session is chosen from the accepted list set next.
    auto *connector = new ZPRBluetoothConnector(QString());
    connector->setSupportedProtocols(protocols);
    communicator->setConnector(connector);
    return communicator;
}

ZPRMobileCommunicator *ZPRMobileCommunicator::initSocketWithHost(const QString &host, quint32 port,
                                                                 const QVariant &profile, QObject *parent)
{
    (void)profile;
    auto *communicator = new ZPRMobileCommunicator(parent);
    communicator->setConnector(new ZPRSocketConnector(host, port));
    return communicator;
}

void ZPRMobileCommunicator::setConnector(ZPRMobileConnectRequestProtocol *connector)
{
    // Without this test, setting the same connector again would dismiss it, schedule its deletion
    // and then keep using it.
    if (m_connector == connector)
        return;
    if (m_connector) {
        // Disconnected from reports first, so nothing the dismissal does can reach the receiver as
        // news of the link.
        m_connector->setResponseProtocol(nullptr);
        m_connector->dismissConnection();
        // Deleted from the event loop, because the old connector may be the caller right now.
        m_connector->deleteLater();
    }
    m_connector = connector;
    if (connector) {
        // Ownership passes to this object, so the caller must not delete the connector.
        connector->setParent(this);
        connector->setResponseProtocol(this);
    }
}

bool ZPRMobileCommunicator::checkConnectionAvalibale()
{
    return m_connector && m_connector->checkConnectionAvalibale();
}

QList<QVariantMap> ZPRMobileCommunicator::getAllAccessory()
{
    if (!m_connector || !m_connector->respondsToGetAllAccessory())
        return {};
    return m_connector->getAllAccessory();
}

void ZPRMobileCommunicator::setupConnection()
{
    if (m_connector)
        m_connector->setupConnection();
}

void ZPRMobileCommunicator::setupConnection(Accessory *accessory)
{
    if (m_connector)
        m_connector->setupConnection(accessory);
}

void ZPRMobileCommunicator::setupConnectionById(int index)
{
    if (m_connector)
        m_connector->setupConnectionById(index);
}

void ZPRMobileCommunicator::dismissConnection()
{
    if (m_connector)
        m_connector->dismissConnection();
}

void ZPRMobileCommunicator::sendData(const QByteArray &bytes)
{
    // Bytes are not queued here: if the connector cannot take them at this moment, they are
    // dropped and the caller is not told.
    if (checkConnectionAvalibale())
        m_connector->sendData(bytes);
}

bool ZPRMobileCommunicator::isConnected()
{
    return checkConnectionAvalibale();
}

QList<Accessory *> ZPRMobileCommunicator::getDeviceAccessories()
{
    if (!m_connector)
        return {};
    return m_connector->getDeviceAccessories();
}

// Can run while setupConnection() is still on the stack, so the receiver has to be set before a
// connection is requested.
void ZPRMobileCommunicator::setupConnectionSuccessful(bool connected)
{
    if (m_communicateProtocol)
        m_communicateProtocol->connectionSessionWasSetup(connected);
}

void ZPRMobileCommunicator::receiveData(const QByteArray &bytes)
{
    if (m_communicateProtocol)
        m_communicateProtocol->receiveData(bytes);
}

void ZPRMobileCommunicator::connectionWasDisconnected()
{
    // The receiver may dismiss the connector during this call, so nothing may follow it here.
    if (m_communicateProtocol)
        m_communicateProtocol->connectionWasDisconnected();
}

void ZPRMobileCommunicator::connectionWasFailed()
{
    if (m_communicateProtocol)
        m_communicateProtocol->connectionWasFailed();
}
