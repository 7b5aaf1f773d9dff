/*
 * Checks the renaming of a reading during a recording. start() fixes the target as an index into
 * the readings, and confirm() later applies the typed text to that index, or refuses, and reports
 * which labels need the new name. Readings may arrive or the recording may end between the two
 * calls, so the tests give each call its own counts.
 */
#include "PointRenamer.h"

#include <gtest/gtest.h>

namespace {
// Names the readings by index, s0, s1 and so on, so a changed name shows which entry was hit.
void fill(RecordingReadings &list, int n)
{
    for (int i = 0; i < n; ++i) {
        ZOVAHistoryDetailModel reading;
        reading.valueName = QStringLiteral("s%1").arg(i);
        list.push_back(reading);
    }
}

// A reading without a name is listed as an empty string, which keeps positions aligned with the
// list.
QStringList names(const RecordingReadings &list)
{
    QStringList all;
    for (size_t i = 0; i < list.size(); ++i)
        all << list[i].valueName.value_or(QString());
    return all;
}
} // namespace

TEST(PointRenamerTest, StartOpensOnlyWhileRecordingAndTargetsTheNewest)
{
    PointRenamer renamer;
    EXPECT_FALSE(renamer.start(3, false, 3));
    EXPECT_FALSE(renamer.start(0, true, 0));   // no reading yet: nothing to rename
    EXPECT_TRUE(renamer.start(3, true, 3));
    // The index of the last of three readings, not its count.
    EXPECT_EQ(renamer.modifyTag(), 2);
}

TEST(PointRenamerTest, ConfirmTable)
{
    struct Case
    {
        const char *id;
        int samples;
        int currentRecordID; // at start
        bool recordingAtConfirm;
        int samplesAtConfirm;
        bool applied;
        bool newestLabel;
        const char *text = "x";
    };
    // In the second case the target is index 2 of three. By the confirm there are four readings,
    // so s2 becomes x, but index 3 is now the newest and its label must not change.
    const Case cases[] = {
        {"newest sample", 3, 3, true, 3, true, true},
        {"a newer sample arrived while editing", 3, 3, true, 4, true, false},
        {"no sample yet", 0, 0, true, 0, false, false},
        {"saved while the editor was open", 3, 3, false, 0, false, false},
        {"stopped but samples still listed", 3, 3, false, 3, false, false},
        {"nothing typed: the name is kept", 3, 3, true, 3, false, false, ""},
        {"only spaces typed: the name is kept", 3, 3, true, 3, false, false, "  "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        PointRenamer renamer;
        // No sample: the editor does not open, and a confirm that comes anyway changes nothing.
        EXPECT_EQ(renamer.start(c.currentRecordID, true, c.samples), c.samples > 0);
        RecordingReadings list;
        fill(list, c.samplesAtConfirm);
        const QStringList before = names(list);
        int current = c.samplesAtConfirm;
        // The last argument says that a pop view exists, so both the graph and the pop view labels
        // follow the applied flag here. The next test passes false.
        const PointRenamer::Outcome out =
            renamer.confirm(QString::fromUtf8(c.text), list, current, c.recordingAtConfirm, true);
        EXPECT_EQ(out.applied, c.applied);
        EXPECT_EQ(out.newestLabel, c.newestLabel);
        EXPECT_EQ(out.graphNameLabel, c.applied);
        EXPECT_EQ(out.popViewLabel, c.applied);
        if (c.applied) {
            EXPECT_EQ(list[size_t(renamer.modifyTag())].valueName, QString::fromUtf8(c.text));
        } else {
            EXPECT_EQ(names(list), before);
        }
    }
}

TEST(PointRenamerTest, PopViewLineOnlyWithAPopView)
{
    PointRenamer renamer;
    renamer.start(1, true, 1);
    RecordingReadings list;
    fill(list, 1);
    int current = 1;
    // Without a pop view the name is still applied to the reading, and only the pop view flag
    // stays off.
    const auto out = renamer.confirm("y", list, current, true, false);
    EXPECT_TRUE(out.applied);
    EXPECT_FALSE(out.popViewLabel);
    EXPECT_EQ(list[0].valueName, "y");
}
