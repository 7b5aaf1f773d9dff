#pragma once

#include <gtest/gtest.h>

#include <string>

// One meter of each frame family (and the 715's longer type-86 records), as the link
// tests plug them in: model code and accessory name.
struct MeterFamily
{
    int model;
    const char *name;
};

inline auto everyMeterFamily()
{
    return ::testing::Values(MeterFamily{7140, "VK-7140B"}, MeterFamily{7260, "VK-7260BT"},
                             MeterFamily{7370, "VK-7370"}, MeterFamily{7380, "VK-7380"},
                             MeterFamily{715, "VK-715"});
}

inline std::string meterFamilyName(const ::testing::TestParamInfo<MeterFamily> &info)
{
    return "Model" + std::to_string(info.param.model);
}
