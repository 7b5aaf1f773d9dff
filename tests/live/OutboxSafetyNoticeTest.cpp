// What the live screen says about the recording in progress's file: once when it is no
// longer safe from a crash, once when it is again, and what became of a changed file.
#include "LiveSupport.h"
#include "OutboxSafetyNotice.h"

#include <gtest/gtest.h>

TEST(OutboxSafetyNoticeTest, UnsafeAndSafeAgainAreToldOncePerStretch)
{
    OutboxSafetyNotice notice;
    EXPECT_TRUE(notice.safeAgain().isEmpty()) << "nothing to take back";
    const QString unsafe = notice.failed(QStringLiteral("No space left on device"));
    EXPECT_EQ(unsafe, LiveSupport::text(QStringLiteral("Outbox_Unsafe")).arg(QStringLiteral("No space left on device")));
    EXPECT_TRUE(notice.failed(QStringLiteral("No space left on device")).isEmpty()) << "a refusal each second is not told";
    EXPECT_EQ(notice.safeAgain(), LiveSupport::text(QStringLiteral("Outbox_Safe_Again")));
    EXPECT_TRUE(notice.safeAgain().isEmpty());
    EXPECT_FALSE(notice.failed(QStringLiteral("Read-only file system")).isEmpty()) << "a new stretch is told again";
    notice.reset();
    EXPECT_FALSE(notice.unsafe());
    EXPECT_TRUE(notice.safeAgain().isEmpty()) << "a recording that ended is not told safe again";
}

// The start-up report named the cause: the failure is not told again, yet the way back is.
TEST(OutboxSafetyNoticeTest, ACauseToldAtStartIsNotToldAgain)
{
    OutboxSafetyNotice notice;
    EXPECT_TRUE(notice.failed(QStringLiteral("Permission denied"), true).isEmpty());
    EXPECT_TRUE(notice.unsafe());
    EXPECT_TRUE(notice.failed(QStringLiteral("Permission denied"), false).isEmpty());
    EXPECT_EQ(notice.safeAgain(), LiveSupport::text(QStringLiteral("Outbox_Safe_Again")));
}

TEST(OutboxSafetyNoticeTest, AChangedFileIsToldAsWhatHappened)
{
    struct Case
    {
        bool removed;
        quint64 lost;
        QString text;
    };
    const Case cases[] = {
        {true, 0, LiveSupport::text(QStringLiteral("Outbox_File_Removed"))},
        {false, 0, QString()}, // written again from memory: nothing to tell
        {false, 7168, LiveSupport::text(QStringLiteral("Outbox_File_Shortened")).arg(7168)},
    };
    const OutboxSafetyNotice notice;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lost);
        EXPECT_EQ(notice.fileChanged(c.removed, c.lost), c.text);
        EXPECT_FALSE(c.text.startsWith(QStringLiteral("Outbox_"))) << "the table has the key";
    }
}
