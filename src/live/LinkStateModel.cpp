/*
 * Tracks whether the meter link is up and turns a set-up or loss into a saved status, a timed
 * notice and the choice of keys shown. On set-up the last accessory name is mapped to a model
 * code, which is stored in devicetype, a variable outside this class. The names source, the
 * restart action and the change callback are replaceable functions. Notice timers capture this
 * object, so the destructor cancels them.
 */
#include "LinkStateModel.h"

#include "Accessory.h"
#include "AccessoryManager.h"
#include "BTDriver.h"
#include "DeviceType.h"
#include "Logging.h"
#include "SettingManager.h"

LinkStateModel::LinkStateModel(TimerService &timers, NamesSource names)
    : m_timers(timers)
{
    setNamesSource(std::move(names));
    m_restart = [] { BTDriver::defaultDriver().setupBTEnvironment(); };
}

void LinkStateModel::setNamesSource(NamesSource names)
{
    m_names = std::move(names);
    // An empty function selects the accessory manager, so m_names can be called without a check
    // afterwards.
    if (!m_names) {
        m_names = [] {
            QStringList list;
            for (Accessory *accessory : AccessoryManager::sharedAccessoryManager().connectedAccessories())
                list << accessory->name();
            return list;
        };
    }
}

LinkStateModel::~LinkStateModel()
{
    for (TimerService::Id id : m_removals)
        m_timers.cancel(id);
}

void LinkStateModel::changed()
{
    if (m_changed)
        m_changed();
}

void LinkStateModel::showNotice(const QString &key, int msec)
{
    // A second notice reuses the same view; each pending removal still removes it.
    m_noticeKey = key;
    m_noticeVisible = true;
    // With a loss notice at 0 s and a set-up notice at 2 s, the first timer hides the second
    // notice at 3 s, not 4 s.
    const TimerService::Id id = m_timers.singleShot(msec, [this] {
        m_noticeVisible = false;
        changed();
    });
    // Ids whose timers are over are dropped before the new one goes in, which keeps the list from
    // growing with each notice.
    std::erase_if(m_removals, [this](TimerService::Id old) { return !m_timers.isActive(old); });
    m_removals.push_back(id);
}

void LinkStateModel::setBluetoothButtonHL()
{
    m_connected = true;
    SettingManager::saveSettringData(QStringLiteral("1"), SettingKeys::BluetoothStatus);
    showNotice(QStringLiteral("BLUETOOTH_SUCCESS"), UpNoticeMs);
    checkBluetoothDevAndChangeView();
    changed();
}

void LinkStateModel::setBluetoothButtonUnHL(const std::function<void()> &beforeNotice)
{
    m_connected = false;
    SettingManager::saveSettringData(QStringLiteral("0"), SettingKeys::BluetoothStatus);
    // The link already counts as down here, but the view has not been told yet.
    if (beforeNotice)
        beforeNotice();
    showNotice(QStringLiteral("BLUETOOTH_FAIL"), LostNoticeMs);
    m_keysShown = true;
    changed();
}

// Leaves the notice, the model code and the keys as they are, and does not call the change
// callback.
void LinkStateModel::markUpByReading()
{
    m_connected = true;
    SettingManager::saveSettringData(QStringLiteral("1"), SettingKeys::BluetoothStatus);
}

bool LinkStateModel::bluetoothBtnAction()
{
    if (m_connected)
        return false;
    if (m_restart)
        m_restart();
    return true;
}

QString LinkStateModel::devConnectedName(const QStringList &names)
{
    const QString name = names.isEmpty() ? QString() : names.last().toUpper();
    qCDebug(lcLive).noquote() << "dev concected:" << name;
    return name;
}

QString LinkStateModel::devConnectedName() const
{
    return devConnectedName(m_names());
}

LinkStateModel::Detection LinkStateModel::detect(const QString &upperName)
{
    Detection d;
    d.code = deviceTypeForAccessoryName(upperName);
    // The 7140, 6052 and 7260 take no remote keys.
    d.keysShown = d.code != 7140 && d.code != 6052 && d.code != 7260;
    return d;
}

LinkStateModel::Detection LinkStateModel::checkBluetoothDevAndChangeView()
{
    const Detection d = detect(devConnectedName());
    devicetype = d.code;
    m_keysShown = d.keysShown;
    return d;
}
