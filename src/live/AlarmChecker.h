#pragma once

#include "ReadingRecord.h"
#include "ZOVAToolModel.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AlarmOutput;
class ZOVADBManager;

// The alarm check of every shown reading: against the in-use presets ("ALARM_ARRAY") while
// the multiple alarm is on, otherwise against the single alarm's limits ("Alarm_max",
// "Alarm_min") while it is on; nothing unless "ZOVA_ALARM_ON". Settings are read again at the
// first reading after any change of the settings, so a change in the settings screen counts at once.
class AlarmChecker
{
public:
    // The alarm switches and limit strings as stored.
    struct Settings
    {
        bool alarmOn = false;
        bool multiple = false;
        bool single = false;
        std::optional<QString> alarmMax; // "<coupling> <limit> <unit>"
        std::optional<QString> alarmMin;
        static Settings fromStore();
    };
    // A preset by its id; an unknown id gives an empty preset. Runs on a store reader.
    using ToolLookup = std::function<ZOVAToolModel(int)>;

    // `output` may be null (no sound); `lookup` defaults to the record store.
    explicit AlarmChecker(AlarmOutput *output = nullptr, ToolLookup lookup = {});
    ~AlarmChecker();

    void setOutput(AlarmOutput *output) { m_output = output; }
    AlarmOutput *output() const { return m_output; }

    // Asks a store reader for the in-use presets of "ALARM_ARRAY" (each appearance, and an
    // "UPDATE_ALARMS" that carries no list); the list changes when the answer arrives, then
    // `arrived` runs. An answer overtaken by a later ask or set is dropped; a read that fails
    // keeps the list as it was.
    void updateAlarmModelArray(std::function<void()> arrived = {});
    const std::vector<ZOVAToolModel> &alarmModelArray() const { return m_alarmModelArray; }
    // The in-use presets as a screen already holds them.
    void setAlarmModelArray(std::vector<ZOVAToolModel> presets)
    {
        ++m_asked;
        m_alarmModelArray = std::move(presets);
    }
    // The presets of `ids` in order, from `lookup` or else the record store (on a store reader).
    static std::vector<ZOVAToolModel> presetsOf(ZOVADBManager &db, const std::vector<int> &ids,
                                                const ToolLookup &lookup = {});

    // Checks one reading (that passed the drop filter) and plays the output once per
    // violation found; returns how many plays that were (0, 1, or 2 in single mode).
    int check(const ReadingRecord &reading);
    int check(float value, const QString &unit, const QString &coupling);

    // The rule itself, without side effects.
    static int plays(float value, const QString &unit, const QString &coupling, const Settings &settings,
                     const std::vector<ZOVAToolModel> &presets);
    // The in-use preset ids of an "ALARM_ARRAY" text, in order (a word without a number gives 0).
    static std::vector<int> parseAlarmArray(const std::optional<QString> &text);
    // The text parseAlarmArray reads: " " then " %d" per id ([] gives " ", [5, 7] "  5 7").
    static QString formatAlarmArray(const std::vector<int> &ids);
    static QString stringRemoveWhiteSpace(const QString &text);

    // The live screen's alarm-mode button: toggles the single alarm (switching it on also
    // switches the multiple alarm off). Returns whether the button is now selected.
    static bool alarmBtnAction();

private:
    // The settings as stored now: read again only after the settings changed.
    const Settings &currentSettings();

    AlarmOutput *m_output;
    Settings m_settings;
    std::optional<quint64> m_settingsGeneration;
    ToolLookup m_lookup;
    std::vector<ZOVAToolModel> m_alarmModelArray;
    // The context of the store's answers: a checker that is gone gets none.
    std::unique_ptr<QObject> m_answers;
    quint64 m_asked = 0;
};
