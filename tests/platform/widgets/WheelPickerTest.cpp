#include "WheelPicker.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {
QStringList numbers(int count)
{
    QStringList rows;
    for (int i = 0; i < count; ++i)
        rows << QString::number(i);
    return rows;
}

struct WheelPickerTest : ::testing::Test
{
    void SetUp() override
    {
        picker.resize(320, 216);
        picker.setNumberOfComponents(2);
        picker.setRows(0, numbers(10));
        picker.setRows(1, {"mV", "V", "uV"});
        picker.show();
    }
    WheelPicker picker;
};
} // namespace

TEST_F(WheelPickerTest, SelectionsFromCodeAreSilentAndClamped)
{
    QSignalSpy spy(&picker, &WheelPicker::rowSelected);
    picker.selectRow(7, 0);
    picker.selectRow(9, 1);  // past the end
    picker.selectRow(-3, 5); // unknown wheel
    EXPECT_EQ(picker.selectedRowInComponent(0), 7);
    EXPECT_EQ(picker.selectedRowInComponent(1), 2);
    EXPECT_EQ(picker.selectedText(1), "uV");
    EXPECT_EQ(picker.selectedRowInComponent(5), -1);
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(WheelPickerTest, ReloadKeepsTheRowInRangeAndClampsOtherwise)
{
    struct Case { int before; int newCount; int after; };
    const Case cases[] = {{1, 3, 1}, {2, 2, 1}, {2, 0, -1}, {0, 5, 0}};
    QSignalSpy spy(&picker, &WheelPicker::rowSelected);
    for (const Case &c : cases) {
        picker.setRows(1, {"a", "b", "c"});
        picker.selectRow(c.before, 1);
        picker.setRows(1, numbers(c.newCount));
        EXPECT_EQ(picker.selectedRowInComponent(1), c.after) << c.before << " in " << c.newCount;
    }
    // A wheel that had no rows opens on row 0 when rows arrive.
    picker.setRows(1, numbers(4));
    EXPECT_EQ(picker.selectedRowInComponent(1), 0);
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(WheelPickerTest, UserMovesAreReportedOncePerLanding)
{
    QSignalSpy spy(&picker, &WheelPicker::rowSelected);
    picker.selectRow(4, 0);

    // A click on the row two below the band selects it.
    QTest::mouseClick(&picker, Qt::LeftButton, {}, picker.rowCentre(0, 6));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0), QList<QVariant>({6, 0}));

    // A drag upwards by three rows moves three rows on.
    const QPoint start = picker.rowCentre(0, 6);
    QTest::mousePress(&picker, Qt::LeftButton, {}, start);
    QMouseEvent move(QEvent::MouseMove, start - QPoint(0, 3 * picker.rowHeight()), picker.mapToGlobal(start),
                     Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&picker, &move);
    QTest::mouseRelease(&picker, Qt::LeftButton, {}, start - QPoint(0, 3 * picker.rowHeight()));
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1), QList<QVariant>({9, 0}));

    // Keys on the focused wheel; moving past the end reports nothing.
    QTest::keyClick(&picker, Qt::Key_Down);
    EXPECT_EQ(spy.count(), 2);
    QTest::keyClick(&picker, Qt::Key_Right);
    QTest::keyClick(&picker, Qt::Key_Down);
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(2), QList<QVariant>({1, 1}));

    // A click on the selected row itself is no move.
    QTest::mouseClick(&picker, Qt::LeftButton, {}, picker.rowCentre(1, 1));
    EXPECT_EQ(spy.count(), 3);
}
