#pragma once

#include "AccessoryManager.h"

#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QStringList>

// Tells the user, once per device and reason, why a configured meter cannot be used
// (missing, busy, no permission, not a serial device...). The accessory layer keeps trying
// every second; this only speaks when the reason is new.
class MeterProblemAlerts : public QObject
{
    Q_OBJECT
public:
    explicit MeterProblemAlerts(AccessoryManager &manager, QObject *parent = nullptr);
    ~MeterProblemAlerts() override;

    // The meters that cannot be used right now, as messages for the start-up report;
    // they count as told.
    QStringList takeCurrentMessages();
    int alertsShown() const { return m_alertsShown; }

private:
    void unavailable(const MeterConfig &meter, const SerialDeviceCheck::Failure &failure);
    bool markTold(const QString &devicePath, SerialDeviceCheck::Reason reason);

    AccessoryManager &m_manager;
    QMetaObject::Connection m_connection;
    QSet<QString> m_told;
    int m_alertsShown = 0;
};
