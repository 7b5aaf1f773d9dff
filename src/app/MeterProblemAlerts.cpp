#include "MeterProblemAlerts.h"

#include "Alert.h"
#include "I18NDriver.h"
#include "StartupCheck.h"

#include <QPointer>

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
    int more = 0;
    for (const AccessoryManager::UnavailableMeter &entry : m_manager.unavailableMeters()) {
        if (!markTold(entry.meter.devicePath, entry.failure.reason))
            continue;
        if (messages.size() < ShownAtOnce)
            messages << StartupCheck::meterUnavailableMessage(entry.meter, entry.failure);
        else
            ++more;
    }
    if (more > 0)
        messages << moreMessage(more);
    return messages;
}

QString MeterProblemAlerts::moreMessage(int count)
{
    return I18NDriver::defaultDriver().getString(QStringLiteral("Meter_More_Unavailable")).arg(count);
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
    if (m_open >= ShownAtOnce) {
        ++m_untold;
        return;
    }
    show(StartupCheck::meterUnavailableMessage(meter, failure));
}

void MeterProblemAlerts::show(const QString &message)
{
    ++m_alertsShown;
    ++m_open;
    const I18NDriver &i18n = I18NDriver::defaultDriver();
    Alert::alert(i18n.getString(QStringLiteral("Meter_Unavailable_Title")), message,
                 i18n.getString(QStringLiteral("Ok_Title")), [self = QPointer<MeterProblemAlerts>(this)](int) {
                     if (!self)
                         return;
                     --self->m_open;
                     self->tellUntold();
                 });
}

void MeterProblemAlerts::tellUntold()
{
    if (m_untold == 0 || m_open >= ShownAtOnce)
        return;
    const int count = m_untold;
    m_untold = 0;
    show(moreMessage(count));
}
