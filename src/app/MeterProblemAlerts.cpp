#include "MeterProblemAlerts.h"

#include "Alert.h"
#include "I18NDriver.h"
#include "StartupCheck.h"

MeterProblemAlerts::MeterProblemAlerts(AccessoryManager &manager, QObject *parent)
    : QObject(parent), m_manager(manager)
{
    m_connection = connect(&manager, &AccessoryManager::accessoryUnavailable, this,
                           [this](const MeterConfig &meter, const SerialDeviceCheck::Failure &failure) {
                               unavailable(meter, failure);
                           });
}

MeterProblemAlerts::~MeterProblemAlerts()
{
    disconnect(m_connection);
}

QStringList MeterProblemAlerts::takeCurrentMessages()
{
    QStringList messages;
    for (const AccessoryManager::UnavailableMeter &entry : m_manager.unavailableMeters()) {
        if (markTold(entry.meter.devicePath, entry.failure.reason))
            messages << StartupCheck::meterUnavailableMessage(entry.meter, entry.failure);
    }
    return messages;
}

bool MeterProblemAlerts::markTold(const QString &devicePath, SerialDeviceCheck::Reason reason)
{
    const QString key = devicePath + QLatin1Char('\n') + QString::number(int(reason));
    if (m_told.contains(key))
        return false;
    m_told.insert(key);
    return true;
}

void MeterProblemAlerts::unavailable(const MeterConfig &meter, const SerialDeviceCheck::Failure &failure)
{
    if (!markTold(meter.devicePath, failure.reason))
        return;
    ++m_alertsShown;
    const I18NDriver &i18n = I18NDriver::defaultDriver();
    Alert::alert(i18n.getString(QStringLiteral("Meter_Unavailable_Title")),
                 StartupCheck::meterUnavailableMessage(meter, failure), i18n.getString(QStringLiteral("Ok_Title")));
}
