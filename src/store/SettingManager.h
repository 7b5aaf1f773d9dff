#pragma once

#include <QLatin1StringView>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <optional>

// Every key kept in the settings store. The texts are stored on disk and read by every
// screen: they must not change (misspellings included).
namespace SettingKeys {
inline constexpr QLatin1StringView AutoRecord{"auto_record"};            // switch
inline constexpr QLatin1StringView VoiceReporting{"voice_reporting"};    // switch
inline constexpr QLatin1StringView GPS{"gps"};                           // switch
inline constexpr QLatin1StringView ICloudOn{"iCouldOn"};                 // switch
inline constexpr QLatin1StringView UnitChange{"unit_change"};            // switch
inline constexpr QLatin1StringView SampleRate{"sample_rate"};            // "1", "0.5", "1/10"…
inline constexpr QLatin1StringView SampleSize{"sample_size"};            // "5"…
inline constexpr QLatin1StringView StartRecordMode{"START_RECORD_MODE"}; // MANUAL, TIMER, ALARM
inline constexpr QLatin1StringView StartRecord{"start_record"};          // "%d" or "%d %d"
inline constexpr QLatin1StringView RecordingTimerMode{"RECORDING_TIMER_MODE"}; // TIMER, OFF
inline constexpr QLatin1StringView RecordingTime{"recording_time"};      // "%d" seconds
inline constexpr QLatin1StringView ReportingInterval{"reporting_interval"}; // "2" … "10"
inline constexpr QLatin1StringView AlarmOn{"ZOVA_ALARM_ON"};             // "1"/"0"
inline constexpr QLatin1StringView SingleAlarm{"ZOVA_SINGLE_ALARM"};     // "1"/"0"
inline constexpr QLatin1StringView MultipleAlarm{"ZOVA_MULTIP_ALARM"};   // "1"/"0"
inline constexpr QLatin1StringView AlarmMin{"Alarm_min"};                // "%@ %d %@"
inline constexpr QLatin1StringView AlarmMax{"Alarm_max"};
inline constexpr QLatin1StringView AlarmType{"Alarm_type"};
inline constexpr QLatin1StringView AlarmArray{"ALARM_ARRAY"};            // " " then " %d" per id
inline constexpr QLatin1StringView StandaloneAlarmMin{"ZOVA_ALARM_MIN"};
inline constexpr QLatin1StringView StandaloneAlarmMax{"ZOVA_ALARM_MAX"};
inline constexpr QLatin1StringView InterfaceOrientationMode{"Interface_Orientation_Mode"};
inline constexpr QLatin1StringView InterfaceLandscape{"Interface_Landscape"}; // value
inline constexpr QLatin1StringView InterfacePortrait{"Interface_Portrail"};   // value (sic)
inline constexpr QLatin1StringView LastUnit{"Last_Unit"};
inline constexpr QLatin1StringView BluetoothStatus{"bluetoothStatus"};   // "1"/"0"
inline constexpr QLatin1StringView LastPoint{"LAST_POINT"};
inline constexpr QLatin1StringView AppleLanguages{"AppleLanguages"};     // list; never written by us
} // namespace SettingKeys

// The only access to the persistent settings: class operations over
// UserDefaults::standardUserDefaults(). No defaults are registered: a key stays absent until
// a screen writes it.
class SettingManager
{
public:
    SettingManager() = delete;

    // Reads the key; an absent key is removed again (a no-op in effect).
    static std::optional<QVariant> loadSettingData(const QString &key);
    // Stores the value (in practice a text) and writes the store to disk at once. An invalid
    // QVariant removes the key.
    static void saveSettringData(const QVariant &value, const QString &key);
    // The stored text, or none when the key is absent.
    static std::optional<QString> loadSetData(const QString &key);
    // A "1"/"0" text key by its boolean value; absent is off.
    static bool isOn(const QString &key);

    static void setAutoRecord(bool on);
    static bool isAutoRecord();
    static void setVoiceReporting(bool on);
    static bool isVoiceReporting();
    static void setGPS(bool on);
    static bool isGPS();
    static void setiCloud(bool on);
    static bool iCloudTurnOn();
    // Stores without flushing; readers see the new value at once.
    static void setUnitChange(bool on);
    static bool isUnitChange();

    // The ten values the settings screen writes when their keys are absent, in key order of
    // the table: Alarm_min, Alarm_max, ZOVA_ALARM_ON, RECORDING_TIMER_MODE, reporting_interval,
    // sample_rate, sample_size, recording_time, START_RECORD_MODE, start_record.
    static const QList<QPair<QString, QString>> &settingsScreenDefaults();
    // Writes each of them whose key is absent; present values, "0" included, stay.
    static void writeAbsentDefaults();

private:
    static void setFlag(const QString &key, bool on);
};
