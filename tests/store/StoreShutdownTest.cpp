// What a quit answers when it could not close the store whole: the count of changes not made
// and of recordings not kept, each in its right number, before SQLite's words for why.
#include "StoreShutdown.h"

#include <gtest/gtest.h>

#include <vector>

TEST(StoreShutdownTest, TheQuitsAnswerCountsWhatWasLeftUndoneBeforeWhy)
{
    struct Case
    {
        const char *name;
        int changesNotMade;
        int recordingsLost;
        const char *lostWhy;
        const char *why;
        const char *answer;
    };
    const std::vector<Case> cases = {
        {"closed whole", 0, 0, "", "", ""},
        {"only the closing failed", 0, 0, "", "disk I/O error", "disk I/O error"},
        {"one change", 1, 0, "", "database is locked", "1 change asked before the quit could not be made; database is locked"},
        {"changes", 3, 0, "", "database is locked", "3 changes asked before the quit could not be made; database is locked"},
        {"one recording", 0, 1, "disk full", "", "1 recording could not be kept (disk full)"},
        {"a recording with no reason known", 0, 1, "", "", "1 recording could not be kept"},
        {"recordings and the closing", 0, 2, "disk full", "disk I/O error",
         "2 recordings could not be kept (disk full); disk I/O error"},
        {"both", 2, 1, "disk full", "work on the record store did not end in time",
         "1 recording could not be kept (disk full); 2 changes asked before the quit could not be made; work on the "
         "record store did not end in time"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StoreShutdown::problemText(c.changesNotMade, c.recordingsLost, QString::fromLatin1(c.lostWhy),
                                             QString::fromLatin1(c.why)),
                  QString::fromLatin1(c.answer));
    }
}
