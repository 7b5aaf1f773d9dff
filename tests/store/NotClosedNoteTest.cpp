// What the start after an unclean quit tells: "nothing is lost" only when nothing was left
// undone or unkept, never an empty reason, every reason in the user's language.
#include "I18NDriver.h"
#include "NotClosedNote.h"

#include <gtest/gtest.h>

namespace {

// One row of the first test. The bytes are read back as a start would read them, and the message
// is then checked in each language.
struct Case
{
    const char *name;
    QByteArray bytes;        // the note as the quit left it
    // Also false for an empty or cut-off note: what cannot be read must not be told as nothing
    // lost.
    bool nothingLost;        // the start may say nothing is lost
    // A key, not a text, so one row serves both languages.
    const char *reasonKey;   // the reason the message gives, in the user's language
};

} // namespace

TEST(NotClosedNoteTest, TheStartTellsWhatTheQuitLeftUndoneInTheUsersLanguage)
{
    // Goes through toBytes(), so these rows hold what the current code writes. Rows with literal
    // bytes cover notes it would not write whole: empty, cut short or in an earlier wording.
    const auto note = [](int changes, int lost, const char *reason) {
        return NotClosedNote{changes, lost, QString::fromLatin1(reason)}.toBytes();
    };
    // The cut note still has its count of 2 but neither the second count nor a reason, so it must
    // give the unknown reason. The earlier wording with a count must not say nothing is lost,
    // while a bare reason may.
    const std::vector<Case> cases = {
        {"only the closing failed", note(0, 0, "disk I/O error"), true, "Store_Reason_Disk_Error"},
        {"changes not made", note(2, 0, "database is locked"), false, "Store_Reason_Locked"},
        {"recordings not kept", note(0, 195, "database or disk is full"), false, "Store_Reason_Full"},
        {"changes not made in time", note(1, 0, "work on the record store did not end in time"), false,
         "Store_Reason_Not_In_Time"},
        {"a note the full disk left empty", QByteArray(), false, "Store_Reason_Unknown"},
        {"a note cut off after its count", QByteArrayLiteral("changes-not-made=2\nrecordings-l"), false,
         "Store_Reason_Unknown"},
        {"an earlier version's note", QByteArrayLiteral("2 changes asked before the quit could not be made; disk I/O error"),
         false, "Store_Reason_Disk_Error"},
        {"an earlier version's reason alone", QByteArrayLiteral("database disk image is malformed"), true,
         "Store_Reason_Malformed"},
    };
    I18NDriver &i18n = I18NDriver::defaultDriver();
    // The driver is shared with the other tests, so the language found here is put back at the
    // end.
    const QString before = i18n.localeIdentifier();
    const struct
    {
        const char *language;
        QString nothingLost;
    } languages[] = {{"en", QStringLiteral("Nothing is lost")}, {"zh-Hans", QStringLiteral("没有丢失任何数据")}};
    for (const auto &[language, nothingLost] : languages) {
        i18n.changeLanguage(QString::fromLatin1(language));
        // Proves the phrase is really in the translated text. If the wording changed, the rows
        // expecting its absence would pass without testing anything.
        ASSERT_TRUE(i18n.getString(QStringLiteral("Store_Not_Closed")).contains(nothingLost));
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(language) + ": " + c.name);
            const QString message = NotClosedNote::fromBytes(c.bytes).message();
            const QString reason = i18n.getString(QString::fromLatin1(c.reasonKey));
            // A key without a translation comes back as itself, and a message showing that raw key
            // would otherwise satisfy the next check.
            EXPECT_NE(reason, QString::fromLatin1(c.reasonKey));
            EXPECT_TRUE(message.contains(reason)) << message.toStdString();
            // Compared both ways: 195 lost recordings must not carry the phrase, and a quit where
            // only the closing failed must.
            EXPECT_EQ(message.contains(nothingLost), c.nothingLost) << message.toStdString();
            // An empty reason would leave bare brackets, half-width in English or full-width in
            // Chinese.
            EXPECT_FALSE(message.contains(QStringLiteral("()")) || message.contains(QStringLiteral("（）")))
                << message.toStdString();
        }
    }
    i18n.changeLanguage(before);
}

TEST(NotClosedNoteTest, ANoteReadsBackAsWritten)
{
    // The two counts differ, so swapping them in writing or reading would show.
    const NotClosedNote written{3, 1, QStringLiteral("database or disk is full")};
    const NotClosedNote read = NotClosedNote::fromBytes(written.toBytes());
    EXPECT_EQ(read.changesNotMade, 3);
    EXPECT_EQ(read.recordingsLost, 1);
    EXPECT_EQ(read.reason, written.reason);
    EXPECT_TRUE(NotClosedNote::fromBytes(QByteArray()).isEmpty());
}

// One change or one recording is told in the singular, more in the plural, in both languages.
TEST(NotClosedNoteTest, OneIsToldInTheSingular)
{
    struct Case
    {
        int changes, lost;
        const char *english;   // what the English message says of them
    };
    // One count is zero in each row, so the sum checked in the Chinese message is the number it
    // must show: 0 and 3 give 3.
    const Case cases[] = {{1, 0, "A change you asked for"}, {2, 0, "2 changes you asked for"},
                          {0, 1, "A recording could not be kept"}, {0, 3, "3 recordings could not be kept"}};
    I18NDriver &i18n = I18NDriver::defaultDriver();
    const QString before = i18n.localeIdentifier();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.changes) + "/" + std::to_string(c.lost));
        const NotClosedNote note{c.changes, c.lost, QStringLiteral("database is locked")};
        i18n.changeLanguage(QStringLiteral("en"));
        const QString english = note.message();
        EXPECT_TRUE(english.contains(QString::fromLatin1(c.english))) << english.toStdString();
        EXPECT_FALSE(english.contains(QStringLiteral("1 changes")) || english.contains(QStringLiteral("1 recordings")))
            << english.toStdString();
        // The same note is asked again, as the language is applied when message() is called, not
        // when the note is made.
        i18n.changeLanguage(QStringLiteral("zh-Hans"));
        const QString chinese = note.message();
        EXPECT_TRUE(chinese.contains(QString::number(c.changes + c.lost))) << chinese.toStdString();
        // Catches a placeholder left unfilled and an English text standing in for the Chinese one.
        EXPECT_FALSE(chinese.contains(QStringLiteral("%1")) || chinese.contains(QStringLiteral("changes")))
            << chinese.toStdString();
    }
    i18n.changeLanguage(before);
}
