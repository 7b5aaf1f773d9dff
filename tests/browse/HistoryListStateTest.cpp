/*
 * Walks the state behind the history list through filter taps, compare mode and revealed delete
 * buttons, with no widgets involved. Compare mode starts only under a filter other than All; from
 * then on a tap picks a row instead of opening it. Taps name a recording by its id, while swipes
 * name a cell by a tag such as 100 or 101.
 */
#include "HistoryListState.h"

#include <gtest/gtest.h>

using S = HistoryListState;

TEST(HistoryListStateTest, FiltersListTheirExactTypeTexts)
{
    const std::pair<S::Filter, QString> cases[] = {
        {S::All, QString()},
        {S::Ohm, QString::fromUtf8("\xCE\xA9")}, // U+03A9, not the ohm sign U+2126
        {S::Amp, QStringLiteral("A")},
        {S::Volt, QStringLiteral("V")},
        {S::Cap, QStringLiteral("CAP")},
        {S::Tem, QStringLiteral("TEM")},
        {S::Hz, QStringLiteral("HZ")},
    };
    for (const auto &[filter, type] : cases)
        EXPECT_EQ(S::recordTypeFor(filter), type) << int(filter);
}

TEST(HistoryListStateTest, NavigationBarFollowsFilterAndCompareMode)
{
    S s;
    EXPECT_EQ(s.navBar(), S::NavBar::Meter);
    s.enterCompare(); // no compare under All
    EXPECT_FALSE(s.isCompareStatus());
    s.selectFilter(S::Volt);
    EXPECT_EQ(s.navBar(), S::NavBar::MeterCompare);
    s.enterCompare();
    EXPECT_EQ(s.navBar(), S::NavBar::CancelDone);
    // The filters are locked during a comparison, so the list the user picks from stays the same.
    EXPECT_FALSE(s.filterBarEnabled());
    s.cancelCompare();
    EXPECT_EQ(s.navBar(), S::NavBar::MeterCompare);
    EXPECT_TRUE(s.filterBarEnabled());
}

TEST(HistoryListStateTest, CompareSelectionKeepsTapOrderAndStopsAtFive)
{
    S s;
    s.selectFilter(S::Amp);
    s.enterCompare();
    // The ids are out of numeric order, so a selection that sorted them would be noticed.
    for (int32_t id : {9, 3, 7, 1, 5})
        EXPECT_EQ(s.tapRow(id), S::Tap::Selected);
    EXPECT_EQ(s.tapRow(2), S::Tap::LimitReached);
    EXPECT_EQ(s.selection(), (QList<int32_t>{9, 3, 7, 1, 5}));
    EXPECT_EQ(s.tapRow(3), S::Tap::Deselected);
    // Taking 3 out freed a place; 2 now fits and goes to the end, not into the gap.
    EXPECT_EQ(s.tapRow(2), S::Tap::Selected);
    // Hands over the picked ids and empties the selection but stays in compare mode, so a second
    // call returns an empty list.
    EXPECT_EQ(s.done(), (QList<int32_t>{9, 7, 1, 5, 2}));
    EXPECT_TRUE(s.selection().isEmpty());
    EXPECT_TRUE(s.isCompareStatus());
    EXPECT_TRUE(s.done().isEmpty()); // the "select one" alert
    s.swipe(100);                    // swipes do nothing in compare mode
    EXPECT_EQ(s.reveal().lastCellTag(), 0);
    s.tapRow(4);
    // Coming back to the screen ends compare mode and drops the row that was just picked.
    s.viewWillAppear();
    EXPECT_FALSE(s.isCompareStatus());
    EXPECT_TRUE(s.selection().isEmpty());
}

TEST(HistoryListStateTest, DeleteStateSwallowsTapsAndBackFirstHidesTheButton)
{
    S s;
    EXPECT_EQ(s.tapRow(1), S::Tap::OpenViewer);
    s.swipe(101);
    EXPECT_EQ(s.tapRow(1), S::Tap::Ignored);
    EXPECT_EQ(s.back(), S::Back::HideDelete);
    EXPECT_EQ(s.tapRow(1), S::Tap::OpenViewer);
    EXPECT_EQ(s.back(), S::Back::Dismiss);
    s.swipe(101);
    s.selectFilter(S::Hz); // a filter tap leaves the delete state
    EXPECT_EQ(s.reveal().lastCellTag(), 0);
    EXPECT_FALSE(s.reveal().isDelCellStatus());
}

TEST(HistoryListStateTest, DeleteFromAFilterInCompareModeLeavesAConsistentState)
{
    S s;
    s.selectFilter(S::Volt);
    s.swipe(100); // revealed before compare mode: its delete still works
    s.enterCompare();
    s.tapRow(11);
    s.tapRow(12);
    // Deleting one row also drops the other picked row, 12, because the return to All ends compare
    // mode as a whole.
    s.deleted(11);
    EXPECT_EQ(s.filter(), S::All);
    EXPECT_EQ(s.navBar(), S::NavBar::Meter); // no Compare button left under All
    EXPECT_FALSE(s.isCompareStatus());
    EXPECT_FALSE(s.isSelected(11));
    EXPECT_TRUE(s.done().isEmpty());
    EXPECT_FALSE(s.reveal().isRevealed(100));
}
