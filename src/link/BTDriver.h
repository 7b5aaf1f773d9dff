#pragma once

#include "ZPRMobileManagerAccessoryDelegate.h"
#include "ZPRMobileManagerDataDelegate.h"
#include "ZPRMobileManagerSessionDelegate.h"

#include "NotificationCenter.h"
#include "RemoteDataChannel.h"

#include <QByteArray>
#include <QVariantMap>

#include <any>
#include <optional>

class BTDriverDelegate;

// The application's face of the meter link. It starts and stops the link and turns the
// link manager's reports into notifications:
//   "Notification_Receive_Data"      object: the received chunk (QByteArray)
//   "Notification_Connection_Setup"  object: bool, the session set-up result
//   "Notification_Connection_Lost"   no object
// The set-up result is posted before setupBTEnvironment() returns. Remote-key frames go
// out through sendRemoteData(). Main thread only.
class BTDriver : public ZPRMobileManagerAccessoryDelegate,
                 public ZPRMobileManagerDataDelegate,
                 public ZPRMobileManagerSessionDelegate,
                 public RemoteDataChannel
{
public:
    static BTDriver &defaultDriver();
    ~BTDriver() override;
    BTDriver(const BTDriver &) = delete;
    BTDriver &operator=(const BTDriver &) = delete;

    // Rebuilds the link manager's communicator (closing an open session silently) and
    // describes the first connected meter.
    std::optional<QVariantMap> hasConnectedAccessory();
    // No link operation answers this; always false.
    bool hasConnectedAccessories();
    // Starts the link with a protocol name passed along with every report.
    void setupBTEnvironment(const QString &protocol);
    // (Re)starts the link: closes the open session, if any, and opens a new one on the
    // first connected meter that offers an accepted protocol name.
    void setupBTEnvironment();
    // Closes the session without posting anything.
    void destroyEnviroment();
    // An open session that can take bytes now.
    bool isBluetoothConnected();
    // Converts "b0 94 00 b1"-style text and sends it; nullopt (nothing sent) when the text
    // does not convert.
    std::optional<QByteArray> sendHexData(const QString &hexPairs);
    void send(const QByteArray &bytes);
    void sendRemoteData(const QByteArray &bytes) override;

    void accessoryDidConnect(Accessory *accessory) override;
    // Observer of "Notification_Accessory_Disconnect_Name".
    void accessoryDisconnect(const std::any &object);
    void connectionSessionWasSetup(bool connected) override;
    using ZPRMobileManagerSessionDelegate::connectionWasDisconnected;
    void connectionWasDisconnected() override;
    void receiveData(const QByteArray &bytes) override;

    // Command profile codec (defined in BTDriverCommands.cpp). Profiles come from the
    // bundle's "protocol.plist"; nothing in the app sends commands this way.
    std::optional<QVariantMap> initProfile(const QString &module);
    std::optional<QVariant> loadProfile(const QString &key);
    void writeCommandWithHead(const QVariantMap &values, const QString &command, bool head);
    void writeCommand(const QVariantMap &values, const QString &command);
    QVariantMap readData(const QByteArray &data, const QString &command);
    QVariantMap receive(const QByteArray &data, const QString &command);
    std::optional<QByteArray> convertCommand(const QVariantMap &values, const QString &command);
    std::optional<QByteArray> convertCommandWithHead(const QVariantMap &values, const QString &command, bool head);
    QVariantMap receiveHex(const QByteArray &data, const QString &command);

    BTDriverDelegate *delegate() const { return m_delegate; }
    void setDelegate(BTDriverDelegate *delegate) { m_delegate = delegate; }

private:
    BTDriver();
    void start(bool logTarget);

    BTDriverDelegate *m_delegate = nullptr;
    ObserverToken m_disconnectObserver;
};
