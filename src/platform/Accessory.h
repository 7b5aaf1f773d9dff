#pragma once

#include "AccessoryDelegate.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class AccessorySession;

// A connected meter. Serial devices have no manufacturer, firmware or serial number of
// their own; those stay empty unless the system reports them for the port.
class Accessory : public QObject
{
    Q_OBJECT
public:
    // Opens a session or returns nullptr and says why in *error.
    using SessionFactory =
        std::function<AccessorySession *(Accessory *accessory, const QString &protocolString, QString *error)>;

    explicit Accessory(QObject *parent = nullptr);
    ~Accessory() override;

    quint32 connectionID() const { return m_connectionID; }
    void setConnectionID(quint32 id) { m_connectionID = id; }
    QString manufacturer() const { return m_manufacturer; }
    void setManufacturer(const QString &text) { m_manufacturer = text; }
    QString name() const { return m_name; }
    void setName(const QString &text) { m_name = text; }
    QString modelNumber() const { return m_modelNumber; }
    void setModelNumber(const QString &text) { m_modelNumber = text; }
    QString serialNumber() const { return m_serialNumber; }
    void setSerialNumber(const QString &text) { m_serialNumber = text; }
    QString firmwareRevision() const { return m_firmwareRevision; }
    void setFirmwareRevision(const QString &text) { m_firmwareRevision = text; }
    QStringList protocolStrings() const { return m_protocolStrings; }
    void setProtocolStrings(const QStringList &names) { m_protocolStrings = names; }
    QString devicePath() const { return m_devicePath; }
    void setDevicePath(const QString &path) { m_devicePath = path; }

    bool isConnected() const { return m_connected; }

    AccessoryDelegate *delegate() const { return m_delegate; }
    void setDelegate(AccessoryDelegate *delegate) { m_delegate = delegate; }
    // Clears the delegate only when it is still the given one.
    void detachDelegate(AccessoryDelegate *delegate);

    void setSessionFactory(SessionFactory factory) { m_sessionFactory = std::move(factory); }

    // A session for one of this meter's protocol names, owned by parent; nullptr when the
    // meter is gone or its device cannot be opened. A failure is logged as a warning the
    // first time and quietly while it repeats, since reconnect attempts come every second.
    AccessorySession *openSession(const QString &protocolString, QObject *parent);

    // The meter went away: marks it disconnected and tells the delegate, once.
    void markDisconnected();

    QString displayName() const;

private:
    quint32 m_connectionID = 0;
    QString m_manufacturer;
    QString m_name;
    QString m_modelNumber;
    QString m_serialNumber;
    QString m_firmwareRevision;
    QStringList m_protocolStrings;
    QString m_devicePath;
    bool m_connected = true;
    AccessoryDelegate *m_delegate = nullptr;
    SessionFactory m_sessionFactory;
    QString m_lastOpenError;
};
