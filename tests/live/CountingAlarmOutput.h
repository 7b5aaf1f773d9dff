#pragma once

#include "AlarmOutput.h"

// Counts alarm plays instead of making a sound.
class CountingAlarmOutput : public AlarmOutput
{
public:
    void play() override { ++plays; }
    int plays = 0;
};
