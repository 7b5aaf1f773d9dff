/*
 * Turns the accessory manager's reports of unusable meters into alerts without flooding the user.
 * Each report passes markTold(), which lets a device and reason through once, and then either
 * opens an alert or raises m_untold when ShownAtOnce are already open. An answered alert or a
 * meter that links again frees a place, and tellUntold() then shows the waiting count.
 * takeCurrentMessages() shares the same memory, so what it returns is not told again as an alert.
 */
#include "MeterProblemAlerts.h"

#include "Accessory.h"
#include "Alert.h"
#include "I18NDriver.h"
#include "NotificationNames.h"
#include "StartupCheck.h"

#include <QPointer>

#include <memory>

MeterProblemAlerts::MeterProblemAlerts(AccessoryManager &manager, QObject *parent)
    : QObject(parent), m_manager(manager)
{
    m_connections << connect(&manager, &AccessoryManager::accessoryUnavailable, this,
                             [this](const MeterConfig &meter, const SerialDeviceCheck::Failure &failure) {
                                 unavailable(meter, failure);
                             });
    // The device is back, or the link to it is up again (LINK lit): an alert saying it is
    // missing would now stand over its readings.
    m_connections << connect(&manager, &AccessoryManager::accessoryConnected, this, [this] { linkedAgain(); });
    m_linkObserver = ObserverToken(NotificationCenter::defaultCenter().addObserver(
        Notifications::BluetoothConnected, [self = QPointer<MeterProblemAlerts>(this)](const std::any &) {
            // Straight away on our thread, queued from another.
            if (self)
                QMetaObject::invokeMethod(self.data(), [self] {
                    if (self)
                        self->linkedAgain();
                });
        }));
}

MeterProblemAlerts::~MeterProblemAlerts()
{
    // Cut here because QObject's own destructor would do it only after m_told and m_open are gone,
    // and a signal in between would reach dead members.
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
}

QStringList MeterProblemAlerts::takeCurrentMessages()
{
    QStringList messages;
    int more = 0;
    for (const AccessoryManager::UnavailableMeter &entry : m_manager.unavailableMeters()) {
        // Marks the meter as told even if it is only counted below. Five new problems give three
        // messages and a fourth that counts 2.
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
    // The reason is part of the key, so a device that was missing and is now busy is told again.
    // linkedAgain() cuts the path back out at the line break.
    const QString key = devicePath + QLatin1Char('\n') + QString::number(int(reason));
    if (m_told.contains(key))
        return false;
    m_told.insert(key);
    return true;
}

void MeterProblemAlerts::unavailable(const MeterConfig &meter, const SerialDeviceCheck::Failure &failure)
{
    // Comes before the limit check, so a problem that is reported repeatedly raises m_untold only
    // once.
    if (!markTold(meter.devicePath, failure.reason))
        return;
    if (m_open.size() >= ShownAtOnce) {
        ++m_untold;
        return;
    }
    show(StartupCheck::meterUnavailableMessage(meter, failure), meter.devicePath);
}

void MeterProblemAlerts::show(const QString &message, const QString &devicePath)
{
    ++m_alertsShown;
    const I18NDriver &i18n = I18NDriver::defaultDriver();
    // An answerer may answer before show() has returned the id.
    auto id = std::make_shared<quint64>(0);
    // If the answer comes inside Alert::alert(), the callback has nothing to remove yet. Inserting
    // the id afterwards would then leave an entry that no answer clears, and it would hold one of
    // the places for good.
    auto answered = std::make_shared<bool>(false);
    const quint64 shown = Alert::alert(
        i18n.getString(QStringLiteral("Meter_Unavailable_Title")), message, i18n.getString(QStringLiteral("Ok_Title")),
        [self = QPointer<MeterProblemAlerts>(this), id, answered](int) {
            *answered = true;
            // The alert can outlive this object, hence the guarded pointer.
            if (!self)
                return;
            self->m_open.remove(*id);
            self->tellUntold();
        });
    *id = shown;
    if (!*answered)
        m_open.insert(shown, devicePath);
}

void MeterProblemAlerts::linkedAgain()
{
    QSet<QString> linked;
    for (const Accessory *accessory : m_manager.connectedAccessories())
        linked.insert(accessory->devicePath());
    for (auto it = m_open.begin(); it != m_open.end();) {
        // An alert that only counts meters has no device path, so it stays until it is answered.
        if (it.value().isEmpty() || !linked.contains(it.value())) {
            ++it;
            continue;
        }
        Alert::dismiss(it.key());
        it = m_open.erase(it);
    }
    // Gone again later, it is told again.
    m_told.removeIf([&linked](const QString &key) { return linked.contains(key.section(QLatin1Char('\n'), 0, 0)); });
    // Dismissed alerts may have freed a place for the waiting count.
    tellUntold();
}

void MeterProblemAlerts::tellUntold()
{
    if (m_untold == 0 || m_open.size() >= ShownAtOnce)
        return;
    const int count = m_untold;
    // Cleared before show(), because an immediate answer calls this method again and would tell
    // the same count twice. With three alerts open and two more problems, the first answer brings
    // one alert that counts 2.
    m_untold = 0;
    show(moreMessage(count));
}
