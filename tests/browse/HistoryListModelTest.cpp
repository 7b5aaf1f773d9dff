/*
 * Checks the count and date texts that the history list shows for its rows. The same four headers
 * are loaded twice through setList: first without grouped counts and with the English date format,
 * then with grouped counts and the dates as stored. A header that carries readings shows their
 * number instead of its stored count.
 */
#include "HistoryTestSupport.h"
#include "HistoryListModel.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

TEST(HistoryListModelTest, CountsAndDatesByFilterAndPresentation)
{
    // The expected texts hold English month names and AM or PM, so the machine's own locale is
    // kept out of them.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Row
    {
        const char *storedCount;
        std::optional<size_t> loaded;
        const char *date;
        const char *countAll;
        const char *countFiltered;
        const char *dateEnglish;
    };
    // Half past midnight reads 12:30 AM and noon 12 PM. A count that is no number shows as 0, and
    // a date that cannot be read is shown unchanged.
    const Row rows[] = {
        {"12", std::nullopt, "2014-05-06 00:30:00", "(12)", "(12)", "May 06,2014 12:30:00 AM"},
        {"12000", std::nullopt, "2014-05-06 12:00:00", "(12000)", "(12000)", "May 06,2014 12:00:00 PM"},
        {"abc", std::nullopt, "not a date", "(0)", "(0)", "not a date"},
        {"3", size_t(5), "", "(5)", "(5)", ""}, // a header carrying readings counts them
    };
    std::vector<ZOVAHistoryModel> headers;
    QHash<int32_t, int64_t> counts;
    for (int i = 0; i < int(std::size(rows)); ++i) {
        ZOVAHistoryModel m = HistoryTest::recording(QStringLiteral("r%1").arg(i));
        // Ids start at 1 and rows at 0, which is why id 3 is later found in row 2.
        m.historyRecordID = i + 1;
        m.historyRecordCount = QString::fromLatin1(rows[i].storedCount);
        m.recordDate = QString::fromLatin1(rows[i].date);
        if (rows[i].loaded)
            m.historyDetailArray.emplace(*rows[i].loaded, HistoryTest::reading(1, "V"));
        headers.push_back(m);
        // Strips the brackets, so "(12)" becomes 12. Rows that expect 0 and the row with loaded
        // readings get no grouped count.
        const int64_t n = QString::fromLatin1(rows[i].countFiltered).mid(1).chopped(1).toLongLong();
        if (n > 0 && !rows[i].loaded)
            counts.insert(i + 1, n);
    }
    HistoryListModel model;
    // Watches the model's signals and indexes through both loads; in this mode a breach is logged
    // and does not fail the case.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    model.setList(HistoryHeaderList::fromModels(headers), std::nullopt, false);
    for (int i = 0; i < int(std::size(rows)); ++i) {
        EXPECT_EQ(model.countText(i), QString::fromLatin1(rows[i].countAll)) << i;
        EXPECT_EQ(model.dateText(i), QString::fromLatin1(rows[i].dateEnglish)) << i;
    }
    model.setList(HistoryHeaderList::fromModels(headers), counts, true);
    for (int i = 0; i < int(std::size(rows)); ++i) {
        EXPECT_EQ(model.countText(i), QString::fromLatin1(rows[i].countFiltered)) << i;
        EXPECT_EQ(model.dateText(i), QString::fromLatin1(rows[i].date)) << i; // stored text as it is
    }
    EXPECT_EQ(model.rowOf(3), 2);
    EXPECT_EQ(model.rowOf(77), -1);
    EXPECT_EQ(model.headerAt(9), std::nullopt);
}
