/*
 * Checks an alarm list cell on its own: the texts it starts with, the place of its delete button,
 * and what a press on that button reports.
 */
#include "FitLabel.h"
#include "ImageButton.h"
#include "ZOVAAlarmCell.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

TEST(ZOVAAlarmCellTest, StartsWithItsOwnTextsAndReportsDeleteWithItselfAndTheButton)
{
    ZOVAAlarmCell cell;
    EXPECT_EQ(cell.idLabel()->text(), "99.");
    EXPECT_EQ(cell.unitLabel()->text(), "mV");
    EXPECT_EQ(cell.nameLabel()->text(), "cnn");
    EXPECT_EQ(cell.rangeLabel()->text(), "DC 10mV-DC 100mV");
    EXPECT_EQ(cell.delButton()->geometry(), QRect(284, 3, 32, 33));
    EXPECT_FALSE(cell.delButton()->backgroundImage().isNull());
    cell.show();

    // No receiver: a press does nothing.
    QTest::mouseClick(cell.delButton(), Qt::LeftButton);

    QList<std::pair<ZOVAAlarmCell *, QAbstractButton *>> calls;
    QObject::connect(&cell, &ZOVAAlarmCell::deleteButtonAction,
                     [&](ZOVAAlarmCell *c, QAbstractButton *b) { calls.append({c, b}); });
    // The signal hands over the cell itself, so a receiver can read the tag from it; the press
    // must leave the 4 unchanged.
    cell.setTag(4);
    QTest::mouseClick(cell.delButton(), Qt::LeftButton);
    // Exactly one call is expected, because the press made before the connection is not delivered
    // later.
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].first, &cell);
    EXPECT_EQ(calls[0].second, cell.delButton());
    EXPECT_EQ(cell.tag(), 4);
}
