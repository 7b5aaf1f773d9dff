#pragma once

#include "ReadingRecord.h"
#include "ZOVAToolModel.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class AlarmOutput;

// The alarm check of every shown reading: against the in-use presets ("ALARM_ARRAY") while
// the multiple alarm is on, otherwise against the single alarm's limits ("Alarm_max",
// "Alarm_min") while it is on; nothing unless "ZOVA_ALARM_ON". Settings are read on every
// reading so a change in the settings screen counts at once.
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
    // A preset by its id; an unknown id gives an empty preset.
    using ToolLookup = std::function<ZOVAToolModel(int)>;

    // `output` may be null (no sound); `lookup` defaults to the record store.
    explicit AlarmChecker(AlarmOutput *output = nullptr, ToolLookup lookup = {});

    void setOutput(AlarmOutput *output) { m_output = output; }
    AlarmOutput *output() const { return m_output; }

    // Rebuilds the in-use presets from "ALARM_ARRAY" (on "UPDATE_ALARMS" and each appearance).
    void updateAlarmModelArray();
    const std::vector<ZOVAToolModel> &alarmModelArray() const { return m_alarmModelArray; }
    void setAlarmModelArray(std::vector<ZOVAToolModel> presets) { m_alarmModelArray = std::move(presets); }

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
    AlarmOutput *m_output;
    ToolLookup m_lookup;
    std::vector<ZOVAToolModel> m_alarmModelArray;
};
