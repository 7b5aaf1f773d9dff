#pragma once

#include "ZPRMobileCommunicateProtocol.h"
#include "ZPRMobileCommunicator.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

class Accessory;
class ZPRMobileManagerAccessoryDelegate;
class ZPRMobileManagerDataDelegate;
class ZPRMobileManagerSessionDelegate;

// The process-wide link manager: owns at most one communicator, keeps the accepted
// protocol names, watches for newly connected meters and passes every report of the
// session on to its delegates. Main thread only.
class ZPRMobileManager : public QObject, public ZPRMobileCommunicateProtocol
{
    Q_OBJECT
public:
    static ZPRMobileManager &defaultManager();
    ~ZPRMobileManager() override;

    // From the communicator.
    void connectionSessionWasSetup(bool connected) override;
    void receiveData(const QByteArray &bytes) override;
    void connectionWasDisconnected() override;
    void connectionWasFailed() override;
    bool isConnected() override;

    // Observer of the accessory manager's connect reports.
    void accessoryDidConnect(Accessory *accessory);
    void unregisterForLocalNotifications();

    // New communicators that the manager neither keeps nor wires; the caller owns them.
    ZPRMobileCommunicator *fetchBTCommunication(const QVariant &profile);
    ZPRMobileCommunicator *fetchSocketCommunication(const QString &host, quint32 port, const QVariant &profile);

    // These four replace the communicator first: an open session is closed silently.
    std::optional<QVariantMap> hasConnectedAccessory();
    std::optional<QVariantMap> hasConnectedAccessory(int index);
    std::optional<QVariantMap> getConnectedAccessory(int index);
    QList<Accessory *> getDeviceAccessories();
    // Keeps the communicator when there is one.
    QList<Accessory *> hasPairedAccessories();

    void setupBTCommunication();
    void setupSocketCommunication(const QString &host, quint32 port, const QVariant &profile);
    void setupCommunicationSession();
    void setupCommunicationSessionWithAccessory(Accessory *accessory);
    void setupCommunicationSessionWithId(int index);
    void dismissCommunication();
    // Sends only while a session is open and can take bytes now; otherwise the bytes are
    // dropped (logged). Nothing is queued here.
    void sendData(const QByteArray &bytes);

    // Encode with the shared converter's command profile and send to the open session
    // (defined in ZPRMobileManagerCommands.cpp). A command that does not encode sends nothing.
    void sendCommandWithHead(const QVariantMap &values, const QString &command, bool head);
    void sendCommand(const QVariantMap &values, const QString &command);
    void sendCommandWithHeadForProtocol(const QVariantMap &values, const QString &command, bool head,
                                        const QString &protocol);
    void sendCommandForProtocol(const QVariantMap &values, const QString &command, const QString &protocol);

    QString protocolStr() const { return m_protocolStr; }
    void setProtocolStr(const QString &protocol) { m_protocolStr = protocol; }
    QStringList supportedProtocols() const { return m_supportedProtocols; }
    void setSupportedProtocols(const QStringList &names) { m_supportedProtocols = names; }
    ZPRMobileManagerAccessoryDelegate *accessoryDelegate() const { return m_accessoryDelegate; }
    void setAccessoryDelegate(ZPRMobileManagerAccessoryDelegate *delegate) { m_accessoryDelegate = delegate; }
    ZPRMobileManagerSessionDelegate *sessionDelegate() const { return m_sessionDelegate; }
    void setSessionDelegate(ZPRMobileManagerSessionDelegate *delegate) { m_sessionDelegate = delegate; }
    ZPRMobileManagerDataDelegate *dataDelegate() const { return m_dataDelegate; }
    void setDataDelegate(ZPRMobileManagerDataDelegate *delegate) { m_dataDelegate = delegate; }
    ZPRMobileCommunicator *communicator() const { return m_communicater.data(); }

private:
    ZPRMobileManager();
    void releaseCommunicator();
    bool rebuildCommunicator();

    QString m_protocolStr;
    ZPRMobileManagerAccessoryDelegate *m_accessoryDelegate = nullptr;
    ZPRMobileManagerSessionDelegate *m_sessionDelegate = nullptr;
    ZPRMobileManagerDataDelegate *m_dataDelegate = nullptr;
    QPointer<ZPRMobileCommunicator> m_communicater;
    QStringList m_supportedProtocols;
    QMetaObject::Connection m_accessoryConnection;
};
