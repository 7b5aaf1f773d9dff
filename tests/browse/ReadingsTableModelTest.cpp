/*
 * Feeds two readings through the table model and reads back the text of its cells, first with the
 * 12-hour clock and then, after a second setReadings with true, with the 24-hour one. Both passes
 * share one model and one list, so the second also replaces readings already loaded.
 */
#include "HistoryTestSupport.h"
#include "ReadingsTableModel.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

TEST(ReadingsTableModelTest, RowsShowNumberNameFunctionValueAndTime)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    auto list = std::make_shared<ReadingColumns>();
    list->append(HistoryTest::reading(1.5f, QStringLiteral("V"), QStringLiteral("2014-05-06 13:01:02"), QStringLiteral("1.500")));
    list->append(HistoryTest::reading(0, QStringLiteral("V"), QStringLiteral("2014-05-06 00:01:02"), QStringLiteral("")));
    ReadingsTableModel model;
    // Attached while the model is still empty, so the tester also watches the changes setReadings
    // announces; Warning mode logs a broken model rule and does not fail the test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    model.setReadings(list, false);
    ASSERT_EQ(model.rowCount(), 2);
    ASSERT_EQ(model.columnCount(), 5);
    const auto cell = [&](int r, int c) { return model.data(model.index(r, c)).toString(); };
    EXPECT_EQ(cell(0, 0), QStringLiteral("1"));
    EXPECT_EQ(cell(0, 1), QStringLiteral("R"));
    EXPECT_EQ(cell(0, 2), QStringLiteral("DC"));
    EXPECT_EQ(cell(0, 3), QStringLiteral("1.500 V"));
    EXPECT_EQ(cell(0, 4), QStringLiteral("01:01:02 PM"));
    EXPECT_EQ(cell(1, 4), QStringLiteral("12:01:02 AM"));

    // An empty value is shown as 0.0000 and stays empty in the readings (a CSV written
    // later must not depend on which rows were drawn).
    EXPECT_EQ(cell(1, 3), QStringLiteral("0.0000 V"));
    EXPECT_EQ(list->extra(1), QStringLiteral(""));

    model.setReadings(list, true);
    EXPECT_EQ(cell(0, 4), QStringLiteral("13:01:02"));
    EXPECT_FALSE(model.index(2, 0).isValid());
}
