#pragma once

// Where an alarm goes: a short sound (and, on devices that have one, a vibration). Each
// offending reading calls play() again; nothing latches and nothing waits for the sound.
class AlarmOutput
{
public:
    virtual ~AlarmOutput() = default;
    virtual void play() = 0;
};
