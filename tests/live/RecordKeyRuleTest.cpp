#include "RecordKeyRule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A new recording needs a meter; a running one keeps its key to stop it; a recording waiting
// for its start time or the unit-change alert holds the keys off whatever else holds.
TEST(RecordKeyRuleTest, EnablesTheKeysOnlyWhenPressingCanDoSomething)
{
    struct Case
    {
        std::string name;
        RecordKeyRule::Inputs in;
        bool enabled;
    };
    const std::vector<Case> cases{
        {"no meter, nothing recording", {false, false, false, false}, false},
        {"meter linked", {true, false, false, false}, true},
        {"recording after the link dropped", {false, true, false, false}, true},
        {"recording with the meter", {true, true, false, false}, true},
        {"waiting for its start time", {true, false, true, false}, false},
        {"unit-change alert over a recording", {true, true, false, true}, false},
        {"unit-change alert, link dropped", {false, true, false, true}, false},
        {"waiting and alert up", {true, true, true, true}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RecordKeyRule::enabled(c.in), c.enabled) << c.name;
}
