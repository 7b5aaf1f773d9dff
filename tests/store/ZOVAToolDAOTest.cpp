/*
 * Stores two alarm presets, reads them back singly and as a list, then deletes one and looks it up
 * again. The ids 1 and 2 are expected by number, so tb_Alarm_record must be empty at the start.
 */
#include "LogCapture.h"
#include "StoreTestSupport.h"
#include "ZOVAToolDAO.h"

#include <gtest/gtest.h>

using namespace StoreTest;

namespace {

TEST(ZOVAToolDAOTest, PresetsRoundTripOldestFirstAndDeletedIdGivesFreshModel)
{
    ASSERT_TRUE(store().createAllTableNeeded());
    ZOVAToolModel low;
    low.alarmName = QStringLiteral("low");
    low.alarmType = QStringLiteral("DC V");
    low.alarmMin = -20;
    low.alarmMax = -5;
    ZOVAToolModel high = low;
    high.alarmName = QStringLiteral("high's");
    high.alarmMin = 100;
    high.alarmMax = 2000000000;
    EXPECT_EQ(store().addToolByToolModel(low), 1);
    EXPECT_EQ(store().addToolByToolModel(high), 2);

    const auto all = store().getAllTools();
    ASSERT_EQ(all.size(), 2u);
    low.alarmID = 1;
    high.alarmID = 2;
    EXPECT_EQ(all[0], low);
    EXPECT_EQ(all[1], high);
    EXPECT_EQ(store().getToolById(2), high);

    LogCapture log;
    EXPECT_TRUE(store().delToolByAlarmID(1));
    // The logged statement shows the placeholder, not the id bound to it. The capture has to exist
    // before the delete runs.
    EXPECT_TRUE(log.contains(QStringLiteral("sql DELETE FROM tb_Alarm_record WHERE alarmID = ?")));
    const ZOVAToolModel deleted = store().getToolById(1);
    EXPECT_EQ(deleted, ZOVAToolModel());
    EXPECT_EQ(deleted.alarmID, 0);
    EXPECT_FALSE(deleted.alarmName);
    EXPECT_EQ(store().getAllTools().size(), 1u);
}

} // namespace
