#pragma once

#include "MeterConfig.h"
#include "SerialDeviceCheck.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>

class Accessory;

// The meters this computer can reach. Meters are configured as "DEVICE@NAME" (the
// --meter option, $ZOVA_METER comma-separated, or the settings file's "meters" entry);
// a configured meter counts as connected while its device exists and opens. The device
// list is polled once a second, so a device that is missing, busy or not permitted is
// tried again each second; connect and disconnect reports go out only while registered.
class AccessoryManager : public QObject
{
    Q_OBJECT
public:
    static AccessoryManager &sharedAccessoryManager();

    explicit AccessoryManager(QObject *parent = nullptr);
    ~AccessoryManager() override;

    QList<Accessory *> connectedAccessories() const;

    void registerForLocalNotifications();
    void unregisterForLocalNotifications();
    bool isRegisteredForLocalNotifications() const { return m_registered; }

    // "DEVICE@NAME"; nullopt when either side is empty.
    static std::optional<MeterConfig> parseMeter(const QString &text);
    // Logs and returns false for a malformed entry. Adding a meter checks for it at once.
    bool addConfiguredMeter(const QString &text);
    void addConfiguredMeter(const MeterConfig &meter);
    // Every entry of the list; returns how many were accepted.
    int addConfiguredMeters(const QStringList &texts);
    // $ZOVA_METER and the settings file's "meters" entry.
    void loadConfiguredMeters();
    // The entries of the "meters" key in the text of an INI settings file, read as plain
    // text: an entry starting with '@' is an entry, not one of the settings format's type
    // escapes (which would turn the whole list into something else). Quotes are removed,
    // backslash escapes read, and every comma separates two entries.
    static QStringList meterEntries(const QByteArray &iniText);
    void removeConfiguredMeter(const QString &devicePath);
    void clearConfiguredMeters();
    QList<MeterConfig> configuredMeters() const;

    // Adds a meter that is not watched on disk (another transport, tests); takes ownership.
    void attachAccessory(Accessory *accessory);
    // The meter's device failed or vanished: it is disconnected now and found again by a
    // later poll if its device comes back.
    void accessoryLost(Accessory *accessory);

    // One poll now.
    void refresh();

    // Configured meters whose device is there but cannot be opened, or is not there.
    struct UnavailableMeter
    {
        MeterConfig meter;
        SerialDeviceCheck::Failure failure;
    };
    QList<UnavailableMeter> unavailableMeters() const;

    // How a device is tried before its meter counts as connected; tests that stand plain
    // files in for devices pass their own. An empty function restores the serial check.
    using DeviceProbe = std::function<std::optional<SerialDeviceCheck::Failure>(const QString &devicePath)>;
    static void setDeviceProbe(DeviceProbe probe);

    // "UISupportedExternalAccessoryProtocols" of the bundle's Info.plist.
    static QStringList bundleSupportedProtocols();
    // Tests point this at a plist of their own; an empty path restores ":/Info.plist".
    static void setBundleInfoPath(const QString &path);

    static constexpr int pollIntervalMs = 1000;

signals:
    void accessoryConnected(Accessory *accessory);
    void accessoryDisconnected(Accessory *accessory);
    // A configured meter cannot be used, or cannot be used for another reason than before;
    // sent once per change of reason, not at every poll.
    void accessoryUnavailable(const MeterConfig &meter, const SerialDeviceCheck::Failure &failure);

private:
    struct Watched
    {
        MeterConfig meter;
        QPointer<Accessory> accessory;
        std::optional<SerialDeviceCheck::Failure> failure;
    };

    Accessory *createAccessory(const MeterConfig &meter);
    void connectAccessory(Accessory *accessory);
    void disconnectAccessory(Accessory *accessory);
    void poll(Watched &watched);
    // Records why the meter cannot be used; logs and reports only a change of reason.
    void setFailure(Watched &watched, const SerialDeviceCheck::Failure &failure);

    QTimer m_pollTimer;
    QList<Watched> m_watched;
    QList<QPointer<Accessory>> m_connected;
    bool m_registered = false;
    quint32 m_nextConnectionID = 1;
};
