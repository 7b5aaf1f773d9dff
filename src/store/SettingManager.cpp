/*
 * Reads and writes the app's settings, all through one shared UserDefaults store. Switches go in
 * as booleans by way of setFlag(), other settings as values through saveSettringData(), and a read
 * asks for the value, the text or the boolean of a key. Nothing is cached here, so each read goes
 * to the store. writeAbsentDefaults() fills in the settings screen's table without touching keys
 * that are already there.
 */
#include "SettingManager.h"

#include "UserDefaults.h"

namespace {
UserDefaults &store()
{
    return UserDefaults::standardUserDefaults();
}
} // namespace

std::optional<QVariant> SettingManager::loadSettingData(const QString &key)
{
    // Read before the removal, which runs only when there was no value, so the answer is the same
    // either way.
    auto value = store().value(key);
    if (!value)
        store().remove(key);
    return value;
}

void SettingManager::saveSettringData(const QVariant &value, const QString &key)
{
    // Handed to the settings' own writer: the caller, often the main thread, never waits
    // for the file.
    store().setValue(key, value);
}

// Unlike loadSettingData(), this leaves the store as it is when the key is absent.
std::optional<QString> SettingManager::loadSetData(const QString &key)
{
    return store().string(key);
}

bool SettingManager::isOn(const QString &key)
{
    return store().boolForKey(key);
}

void SettingManager::setFlag(const QString &key, bool on)
{
    store().setBool(key, on);
}

void SettingManager::setAutoRecord(bool on) { setFlag(SettingKeys::AutoRecord, on); }
bool SettingManager::isAutoRecord() { return store().boolForKey(SettingKeys::AutoRecord); }
void SettingManager::setVoiceReporting(bool on) { setFlag(SettingKeys::VoiceReporting, on); }
bool SettingManager::isVoiceReporting() { return store().boolForKey(SettingKeys::VoiceReporting); }
void SettingManager::setGPS(bool on) { setFlag(SettingKeys::GPS, on); }
bool SettingManager::isGPS() { return store().boolForKey(SettingKeys::GPS); }
void SettingManager::setiCloud(bool on) { setFlag(SettingKeys::ICloudOn, on); }
bool SettingManager::iCloudTurnOn() { return store().boolForKey(SettingKeys::ICloudOn); }
void SettingManager::setUnitChange(bool on) { setFlag(SettingKeys::UnitChange, on); }
bool SettingManager::isUnitChange() { return store().boolForKey(SettingKeys::UnitChange); }

const QList<QPair<QString, QString>> &SettingManager::settingsScreenDefaults()
{
    // Built once, at the first call, and kept until the program ends, so the reference handed out
    // stays valid.
    static const QList<QPair<QString, QString>> defaults{
        {SettingKeys::AlarmMin, QStringLiteral("DC 0 V")},
        {SettingKeys::AlarmMax, QStringLiteral("DC 999 V")},
        {SettingKeys::AlarmOn, QStringLiteral("1")},
        {SettingKeys::RecordingTimerMode, QStringLiteral("OFF")},
        {SettingKeys::ReportingInterval, QStringLiteral("2")},
        {SettingKeys::SampleRate, QStringLiteral("1")},
        {SettingKeys::SampleSize, QStringLiteral("5")},
        {SettingKeys::RecordingTime, QStringLiteral("0")},
        {SettingKeys::StartRecordMode, QStringLiteral("TIMER")},
        {SettingKeys::StartRecord, QStringLiteral("0")},
    };
    return defaults;
}

void SettingManager::writeAbsentDefaults()
{
    // A second run writes nothing as long as the keys are still there.
    for (const auto &[key, value] : settingsScreenDefaults()) {
        if (!store().contains(key))
            saveSettringData(value, key);
    }
}
