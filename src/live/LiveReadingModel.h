#pragma once

#include "AlarmChecker.h"
#include "LiveTrend.h"
#include "MainsWarning.h"
#include "ReadingRecord.h"
#include "UnitChangePrompt.h"
#include "ZOVAHistoryDetailModel.h"

#include <QDateTime>
#include <QString>

#include <optional>

class AlarmOutput;

// The intake of one reading into the live screen, as rules without widgets: keep it as the
// last reading, normalise unit and coupling, drop AC voltages at or past the filter limits,
// note a link that comes up by reading, HOLD, the alarm check, the mains warning, a change of
// unit, the MAX/MIN code, the texts and flags of the portrait panel or the landscape view,
// and the live trend point. The screen applies the returned outcome to its views in order.
class LiveReadingModel
{
public:
    // What the screen knows that the rules need.
    struct Context
    {
        bool linkButtonLit = false;  // the link button shows the link as up
        bool isRecording = false;
        int sampleCount = 0;         // samples of the running recording
        bool graphyViewMode = false; // portrait curve shown instead of digits
        bool landscapeGraphVisible = false;
        QDateTime now;
    };

    struct RangeLabel
    {
        QString text;
        bool visible = false;
        bool operator==(const RangeLabel &) const = default;
    };

    struct Outcome
    {
        bool dropped = false;       // nothing below is set then, except the normalised texts
        QString unit;               // getUnitFromUnitType(DataUnit, DataFun)
        QString coupling;           // getACDCKindFromUnit(DataFun)
        bool markLinkUp = false;    // the link counted as down: light the buttons
        bool hold = false;
        bool landscapeHoldLabel = false; // the orientation setting says landscape: follow `hold`
        int alarmPlays = 0;
        std::optional<bool> mainsIcon; // none: leave the icons as they are
        bool unitChanged = false;
        bool stopRecording = false; // an automatic recording with samples ends before the graphs clear
        std::optional<UnitChangePrompt> prompt; // shown while the "unit_change" switch is on
        int maxMinCode = 0;
        bool portrait = true;
        // Display.
        QString valueText;          // "DataValue" as received
        RangeLabel range;
        bool peak = false;
        bool buzzer = false;
        bool diode = false;
        QString panelCoupling;      // getACDCKindFromUnit(DataUnit): "DC", "AC" or other
        QString landscapeCoupling;  // "DC", "AC" or empty, overridden by "DataACDC"
        std::optional<QString> acdcOverride; // "DataACDC" when it is "AC" or "DC"
        std::optional<ZOVAHistoryDetailModel> plotPoint; // hand to both graphs
    };

    explicit LiveReadingModel(AlarmOutput *output = nullptr, AlarmChecker::ToolLookup lookup = {});

    Outcome onReading(const ReadingRecord &reading, const Context &context);

    // The rules alone.
    static bool dropReading(const QString &unit, const QString &coupling, const std::optional<QString> &valueText);
    static int maxMinCode(const std::optional<QString> &maxSign, const std::optional<QString> &minSign);
    static RangeLabel rangeLabel(const std::optional<QString> &autosign);

    // The last reading (also a dropped one: it is what sampling records).
    std::optional<ReadingRecord> dataInfoDictionary;
    // The previous shown reading's unit; none until the first one. An absent unit is "".
    std::optional<QString> lastUnit;
    bool isHold = false;

    AlarmChecker &alarms() { return m_alarms; }
    MainsWarning &mains() { return m_mains; }
    LiveTrend &trend() { return m_trend; }

private:
    AlarmChecker m_alarms;
    MainsWarning m_mains;
    LiveTrend m_trend;
    // The last meter unit and function classified, and the unit they gave: a meter sends the
    // same pair reading after reading.
    struct UnitSeen
    {
        QString meterUnit, function, unit;
    };
    std::optional<UnitSeen> m_unitSeen;
};
