#pragma once

// Whether the record keys (portrait and landscape) can be pressed. Without a meter a new
// recording cannot start, so the key looks off, as it is; a recording that runs keeps its
// key, which stops it. While a recording waits for its start time or the unit-change alert
// asks what to do, the keys stay off whatever else holds.
class RecordKeyRule
{
public:
    struct Inputs
    {
        bool meterLinked = false;
        bool recording = false;
        bool scheduled = false;   // waiting for its start time
        bool unitAlertUp = false; // the unit-change alert asks
    };
    static bool enabled(const Inputs &in)
    {
        const bool held = in.scheduled || in.unitAlertUp;
        return !held && (in.meterLinked || in.recording);
    }
};
