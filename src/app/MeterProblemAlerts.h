#pragma once

#include "AccessoryManager.h"
#include "NotificationCenter.h"

#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QStringList>

// Tells the user, once per device and reason, why a configured meter cannot be used
// (missing, busy, no permission, not a serial device...). The accessory layer keeps trying
// every second; this only speaks when the reason is new. However many meters fail, at most
// ShownAtOnce alerts wait for an answer; the rest are counted in one more alert. A meter
// that links again takes its alert away, and a later problem with it is told again.
class MeterProblemAlerts : public QObject
{
    Q_OBJECT
public:
    static constexpr int ShownAtOnce = 3;

    explicit MeterProblemAlerts(AccessoryManager &manager, QObject *parent = nullptr);
    ~MeterProblemAlerts() override;

    // The meters that cannot be used right now, as messages for the start-up report (at
    // most ShownAtOnce, then one that counts the others); they all count as told.
    QStringList takeCurrentMessages();
    int alertsShown() const { return m_alertsShown; }

private:
    void unavailable(const MeterConfig &meter, const SerialDeviceCheck::Failure &failure);
    bool markTold(const QString &devicePath, SerialDeviceCheck::Reason reason);
    void show(const QString &message, const QString &devicePath = {});
    void tellUntold();
    // Takes away the alerts about meters that are connected now.
    void linkedAgain();
    static QString moreMessage(int count);

    AccessoryManager &m_manager;
    QList<QMetaObject::Connection> m_connections;
    ObserverToken m_linkObserver;
    QSet<QString> m_told;
    int m_alertsShown = 0;
    QHash<quint64, QString> m_open; // alert id → its meter's device (none for a count), shown and not answered yet
    int m_untold = 0;    // problems waiting to be counted in the next alert
};
