/*
 * Declares the session object that stands between a connector and the receiver of its reports.
 * Requests such as setupConnection and sendData come down from the owner, while the overrides of
 * ZPRMobileConnectResponseProtocol bring the connector's reports back up. Make a session with one
 * of the static init functions, give it a receiver with setCommunicateProtocol, and only then ask
 * it to connect, so that the first report finds a receiver.
 */
#pragma once

#include "ZPRMobileConnectRequestProtocol.h"
#include "ZPRMobileConnectResponseProtocol.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>

class Accessory;
class ZPRMobileCommunicateProtocol;

// Mediator of one session: owns one connector and passes its reports to the manager.
// Release it with deleteLater(); it may be reporting when the link is torn down.
class ZPRMobileCommunicator : public QObject, public ZPRMobileConnectResponseProtocol
{
    Q_OBJECT
public:
    explicit ZPRMobileCommunicator(QObject *parent = nullptr);
    ~ZPRMobileCommunicator() override;

    // The profile argument is accepted for the command codec and not used here.
    static ZPRMobileCommunicator *initBTWithProtocolProfile(const QString &protocol, const QVariant &profile,
                                                            QObject *parent = nullptr);
    static ZPRMobileCommunicator *initBTWithProtocol(const QString &protocol, QObject *parent = nullptr);
    static ZPRMobileCommunicator *initBTWithProtocols(const QStringList &protocols, QObject *parent = nullptr);
    static ZPRMobileCommunicator *initSocketWithHost(const QString &host, quint32 port, const QVariant &profile,
                                                     QObject *parent = nullptr);

    // ZPRMobileManager asks this before each sendData and drops the bytes when it answers false.
    bool checkConnectionAvalibale();
    QList<QVariantMap> getAllAccessory();
    void setupConnection();
    void setupConnection(Accessory *accessory);
    void setupConnectionById(int index);
    void dismissConnection();
    void sendData(const QByteArray &bytes);
    bool isConnected();
    QList<Accessory *> getDeviceAccessories();

    void setupConnectionSuccessful(bool connected) override;
    void receiveData(const QByteArray &bytes) override;
    void connectionWasDisconnected() override;
    void connectionWasFailed() override;

    ZPRMobileConnectRequestProtocol *connector() const { return m_connector.data(); }
    void setConnector(ZPRMobileConnectRequestProtocol *connector);
    ZPRMobileCommunicateProtocol *communicateProtocol() const { return m_communicateProtocol; }
    void setCommunicateProtocol(ZPRMobileCommunicateProtocol *receiver) { m_communicateProtocol = receiver; }

private:
    // Not owned, and a plain pointer that does not notice the receiver's end, so it must be set to
    // null before the receiver goes, as the manager's destructor does.
    ZPRMobileCommunicateProtocol *m_communicateProtocol = nullptr;
    // Reads as null once the connector is destroyed, so connector() can return null.
    QPointer<ZPRMobileConnectRequestProtocol> m_connector;
};
