#pragma once

#include "ZPRMobileConnectRequestProtocol.h"

#include "Accessory.h"
#include "AccessoryDelegate.h"
#include "AccessorySession.h"
#include "ByteStreamDelegate.h"

#include <QPointer>
#include <QStringList>

#include <optional>

// Owns the session to one meter: picks the first connected meter offering an accepted
// protocol name, opens its streams, hands everything read during one input event upward
// as one chunk, and writes through a small buffer that keeps the unwritten rest of a
// partial write for the next has-space event.
class ZPRBluetoothConnector : public ZPRMobileConnectRequestProtocol,
                              public ByteStreamDelegate,
                              public AccessoryDelegate
{
public:
    // Keys of an accessory description.
    static constexpr QLatin1StringView ConnectionIDKey{"connectionID"};
    static constexpr QLatin1StringView ManufacturerKey{"manufacturer"};
    static constexpr QLatin1StringView NameKey{"name"};
    static constexpr QLatin1StringView FirmwareRevisionKey{"firmwareRevision"};
    static constexpr QLatin1StringView ProtocolStringsKey{"protocolStrings"};
    static constexpr QLatin1StringView SerialNumberKey{"serialNumber"};
    static constexpr QLatin1StringView ModelNumberKey{"modelNumber"};

    // Reads go through a local array of this size; one chunk may hold several reads.
    static constexpr qint64 readStep = 128;

    // initConnecterWithProtocol: the name is kept, not used to choose the session.
    explicit ZPRBluetoothConnector(const QString &protocol = QString(), QObject *parent = nullptr);
    ~ZPRBluetoothConnector() override;

    void setupAccessoryConnect(Accessory *accessory);
    void setupAccessoryConnectProtocol(Accessory *accessory, const QString &protocolString);
    void clearWriteData();
    void clearReadData();
    QList<Accessory *> getDeviceAccessories() override;
    bool respondsToGetAllAccessory() const override { return true; }
    QList<QVariantMap> getAllAccessory() override;
    Accessory *getAccessoryById(int index) override;
    void writeData();
    void readData();
    void streamHandleEvent(ByteStream *stream, int eventCode) override;
    void setResponseProtocol(ZPRMobileConnectResponseProtocol *receiver) override;
    void setupConnectionByConnectionID(int connectionID);
    void setupConnection() override;
    void setupConnection(Accessory *accessory) override;
    void setupConnectionById(int index) override;
    void dismissConnection() override;
    bool checkConnectionAvalibale() override;
    void sendData(const QByteArray &bytes) override;
    void accessoryDidDisconnect(Accessory *accessory) override;

    ZPRMobileConnectResponseProtocol *connectResponseProtocol() const { return m_connectResponseProtocol; }
    QString protocol() const { return m_protocol; }
    QStringList supportedProtocols() const { return m_supportedProtocols; }
    void setSupportedProtocols(const QStringList &names) { m_supportedProtocols = names; }
    bool isConnected() const { return m_isConnected; }
    // Bytes accepted and not yet written; nullopt when there is no write buffer.
    std::optional<QByteArray> pendingWriteData() const { return m_writeData; }
    AccessorySession *session() const { return m_session.data(); }

    static QVariantMap accessoryDescription(const Accessory *accessory);

private:
    void releaseSession();
    void attachToAccessory(Accessory *accessory);
    void detachFromAccessory();

    ZPRMobileConnectResponseProtocol *m_connectResponseProtocol = nullptr;
    QString m_protocol;
    QPointer<AccessorySession> m_session;
    QPointer<Accessory> m_accessory;
    bool m_isConnected = false;
    std::optional<QByteArray> m_writeData;
    std::optional<QByteArray> m_readData;
    QStringList m_supportedProtocols;
};
