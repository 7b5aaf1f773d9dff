#pragma once

#include "MeterConfig.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <optional>

class Accessory;

// The meters this computer can reach. Meters are configured as "DEVICE@NAME" (the
// --meter option, $ZOVA_METER comma-separated, or the settings file's "meters" entry);
// a configured meter counts as connected while its device exists. The device list is
// polled once a second; connect and disconnect reports go out only while registered.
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

    // "UISupportedExternalAccessoryProtocols" of the bundle's Info.plist.
    static QStringList bundleSupportedProtocols();
    // Tests point this at a plist of their own; an empty path restores ":/Info.plist".
    static void setBundleInfoPath(const QString &path);

    static constexpr int pollIntervalMs = 1000;

signals:
    void accessoryConnected(Accessory *accessory);
    void accessoryDisconnected(Accessory *accessory);

private:
    struct Watched
    {
        MeterConfig meter;
        QPointer<Accessory> accessory;
        bool missingReported = false;
    };

    Accessory *createAccessory(const MeterConfig &meter);
    void connectAccessory(Accessory *accessory);
    void disconnectAccessory(Accessory *accessory);
    void poll(Watched &watched);

    QTimer m_pollTimer;
    QList<Watched> m_watched;
    QList<QPointer<Accessory>> m_connected;
    bool m_registered = false;
    quint32 m_nextConnectionID = 1;
};
