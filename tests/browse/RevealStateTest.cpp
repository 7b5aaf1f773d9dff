/*
 * Drives a fresh RevealState through sequences of swiped tags and checks which tag it remembers,
 * whether its delete status is on and which rows count as revealed. In these sequences one row at
 * most is revealed: a second swipe hides it, a swipe on another moves the reveal, and tag 0 means
 * none.
 */
#include "RevealState.h"

#include <gtest/gtest.h>

TEST(RevealStateTest, SwipeSequencesFollowTheRevealTable)
{
    struct Case
    {
        const char *name;
        std::vector<int> swipes;
        int lastCellTag;
        bool deleting;
        std::vector<int> revealed;
    };
    const Case cases[] = {
        {"nothing", {}, 0, false, {}},
        {"one swipe reveals", {100}, 100, true, {100}},
        {"same row twice hides", {100, 100}, 0, false, {}},
        {"second row moves the reveal", {100, 103}, 103, true, {103}},
        {"moved, then hidden", {100, 103, 103}, 0, false, {}},
        {"hidden, then another", {100, 100, 101}, 101, true, {101}},
        {"three rows", {100, 101, 102}, 102, true, {102}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RevealState s;
        for (int tag : c.swipes)
            s.swipe(tag);
        EXPECT_EQ(s.lastCellTag(), c.lastCellTag);
        EXPECT_EQ(s.isDelCellStatus(), c.deleting);
        // Tag 104 is in no sequence, so a row never swiped is probed as well.
        for (int tag = 100; tag < 105; ++tag) {
            const bool expected = std::find(c.revealed.begin(), c.revealed.end(), tag) != c.revealed.end();
            EXPECT_EQ(s.isRevealed(tag), expected) << tag;
        }
    }
}

TEST(RevealStateTest, ResetHidesEverything)
{
    RevealState s;
    s.swipe(102);
    s.reset();
    EXPECT_EQ(s.lastCellTag(), 0);
    EXPECT_FALSE(s.isDelCellStatus());
    EXPECT_FALSE(s.isRevealed(102));
}
