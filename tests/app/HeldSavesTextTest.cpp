// The alert of recordings stored late names each one, what it kept and where it is, says
// "waited", "kept beside the store" and "cut off" only of those they are true of, with plural
// forms right, in both languages.
#include "HeldSavesText.h"

#include "I18NDriver.h"
#include "ZovaResources.h"

#include <gtest/gtest.h>

namespace {

// Hands lists of notes built in memory to HeldSavesText and compares the title and message it
// returns; no store or window takes part. The language is state of the one shared I18NDriver, so
// each test switches it before asking for a text, and the fixture sets English again afterwards.
// Expected texts stand in pairs, index 0 English and index 1 Chinese, which the loops over the
// language rely on. The tests cover the exact wording, the length with huge names, and the number
// of recordings named.
class HeldSavesTextTest : public ::testing::Test
{
protected:
    void SetUp() override { zovaInitResources(); }
    // Runs after a failed assertion too, so a test that stops while in Chinese does not pass that
    // language on.
    void TearDown() override { I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en")); }
};

// Sets only what most cases vary. The project, kept, its reason and still recording keep their
// defaults, which read as a finished recording in History; a case that needs them sets them on the
// returned note.
HeldSaveNote history(const QString &name, quint64 readings, bool interrupted, bool waited)
{
    HeldSaveNote note;
    note.name = name;
    note.readings = readings;
    note.interrupted = interrupted;
    note.waited = waited;
    return note;
}

// Each note switches on a different sentence, and whole strings are compared, so a sentence that
// does not belong fails a case just as a missing one does.
TEST_F(HeldSavesTextTest, EachRecordingIsToldByNameWithWhatItKeptAndWhereItIs)
{
    const HeldSaveNote crash = history(QStringLiteral("Crash1"), 60, true, false);
    HeldSaveNote kill = history(QStringLiteral("Kill1"), 1, false, false);
    // A project name alone changes the place told, from History to a record of that project.
    kill.project = QStringLiteral("Pump A");
    kill.stillRecording = true;
    const HeldSaveNote held = history(QStringLiteral("Q1"), 10, false, true);
    // Zero is worded as "no readings", not as a count, and one above loses its plural.
    const HeldSaveNote empty = history(QStringLiteral("Early"), 0, true, false);
    HeldSaveNote keptAtQuit = history(QStringLiteral("Quit1"), 2, false, false);
    keptAtQuit.kept = true;
    // The reason is a key, not the text shown: it comes out as "another program held the record
    // store", translated with the rest. Kept1 below has none, and its brackets disappear with it.
    keptAtQuit.keptWhy = QStringLiteral("Held");
    HeldSaveNote kept = history(QStringLiteral("Kept1"), 9, false, false);
    kept.kept = true;
    struct Case
    {
        const char *what;
        QList<HeldSaveNote> notes;
        QString title[2];   // English, Chinese
        QString message[2];
    };
    // A message is one opening line with the count, then one line for each note in list order. The
    // Chinese title is the same for one recording and for several, while the English one takes its
    // plural from the count.
    const Case cases[] = {
        {"the system went down: readings may be missing; it never waited",
         {crash},
         {"Recording saved", "记录已保存"},
         {"A recording was saved after all:\n“Crash1”, 60 readings, is in History. It was cut off when the system "
          "stopped and is saved as far as it reached the disk; its last readings may be missing.",
          "已补存 1 条记录：\n“Crash1”（60 个读数）在“历史”中。系统停止时它被中断，已保存到写入磁盘之处；最后的读数可能缺失。"}},
        {"a project record the app stopped while recording: the project, not History; one reading",
         {kill},
         {"Recording saved", "记录已保存"},
         {"A recording was saved after all:\n“Kill1”, 1 reading, is a record of the project “Pump A”. It was still "
          "being recorded when the app stopped; every reading taken is in it.",
          "已补存 1 条记录：\n“Kill1”（1 个读数）是项目“Pump A”的记录。应用停止时它仍在记录中；所有已取得的读数都在其中。"}},
        {"held ones waited; an empty one says so",
         {held, empty},
         {"Recordings saved", "记录已保存"},
         {"2 recordings were saved after all:\n“Q1”, 10 readings, is in History. It waited for the record store.\n"
          "“Early”, no readings, is in History. It was cut off when the system stopped and is saved as far as it "
          "reached the disk; its last readings may be missing.",
          "已补存 2 条记录：\n“Q1”（10 个读数）在“历史”中。它曾等待记录库。\n"
          "“Early”（无读数）在“历史”中。系统停止时它被中断，已保存到写入磁盘之处；最后的读数可能缺失。"}},
        {"kept beside the store by a quit, with why, or without one noted; never as having waited",
         {keptAtQuit, kept},
         {"Recordings saved", "记录已保存"},
         {"2 recordings were saved after all:\n“Quit1”, 2 readings, is in History. It was kept beside the record "
          "store when the app last stopped (another program held the record store).\n“Kept1”, 9 readings, is in "
          "History. It was kept beside the record store when the app last stopped.",
          "已补存 2 条记录：\n“Quit1”（2 个读数）在“历史”中。应用上次停止时，它被保存在记录库旁（另一个程序占用着记录库）。\n"
          "“Kept1”（9 个读数）在“历史”中。应用上次停止时，它被保存在记录库旁。"}},
    };
    for (int language = 0; language < 2; ++language) {
        I18NDriver::defaultDriver().changeLanguage(language == 0 ? QStringLiteral("en") : QStringLiteral("zh-Hans"));
        for (const Case &c : cases) {
            SCOPED_TRACE(std::to_string(language) + " " + c.what);
            EXPECT_EQ(HeldSavesText::title(c.notes), c.title[language]);
            EXPECT_EQ(HeldSavesText::message(c.notes), c.message[language]);
        }
    }
}

// A kept file's name of a megabyte (and its project's) is named by its ends: the alert stays
// a few lines long, in both languages.
TEST_F(HeldSavesTextTest, NamesOfAnyLengthAreBounded)
{
    // 1 << 20 is 1,048,576 letters between two markers, so the markers show whether both ends
    // survive the shortening.
    const QString huge = QStringLiteral("first_") + QString(1 << 20, QLatin1Char('n')) + QStringLiteral("_last");
    // Designated initializers must follow the order in which HeldSaveNote declares its fields.
    const HeldSaveNote note{.name = huge, .readings = 5, .waited = true, .project = huge};
    for (const char *language : {"en", "zh-Hans"}) {
        SCOPED_TRACE(language);
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(language));
        const QString message = HeldSavesText::message({note});
        // The limit covers the whole message: both shortened names and the sentences around them.
        EXPECT_LT(message.size(), 600);
        // Two, because the recording and its project carry the same name: each must show its
        // beginning, and below its end.
        EXPECT_EQ(message.count(QStringLiteral("first_")), 2);
        EXPECT_EQ(message.count(QStringLiteral("_last")), 2);
    }
}

// A few are named; past them a count, never "1 more".
TEST_F(HeldSavesTextTest, AFewAreNamedAndTheRestCounted)
{
    // R1 to R6 in order, so the number in a name tells its place in the list.
    QList<HeldSaveNote> notes;
    for (int i = 1; i <= 6; ++i)
        notes << history(QStringLiteral("R%1").arg(i), 5, false, true);
    struct Case
    {
        qsizetype count;
        // How many notes get a line of their own; the others are only counted in the closing line.
        qsizetype named;
        QString more[2];
    };
    // One note above the limit is still named, as the rest would be a single one. With 6 notes
    // only MaxNamed are named, and the expected "3 more" holds only while MaxNamed is 3.
    const Case cases[] = {
        {HeldSavesText::MaxNamed + 1, HeldSavesText::MaxNamed + 1, {}},
        {6, HeldSavesText::MaxNamed, {"3 more recordings were saved too.", "另有 3 条记录也已保存。"}},
    };
    for (int language = 0; language < 2; ++language) {
        I18NDriver::defaultDriver().changeLanguage(language == 0 ? QStringLiteral("en") : QStringLiteral("zh-Hans"));
        for (const Case &c : cases) {
            SCOPED_TRACE(std::to_string(language) + " " + std::to_string(c.count));
            const QStringList lines = HeldSavesText::message(notes.mid(0, c.count)).split(u'\n');
            // Both cases give five lines when MaxNamed is 3: 1 + 4 + 0 for four notes, 1 + 3 + 1
            // for six. It is an assertion because the lines are indexed below.
            ASSERT_EQ(lines.size(), 1 + c.named + (c.more[language].isEmpty() ? 0 : 1));
            for (qsizetype i = 0; i < c.named; ++i)
                EXPECT_TRUE(lines.at(1 + i).contains(QStringLiteral("“R%1”").arg(i + 1))) << lines.at(1 + i).toStdString();
            // An empty text means no closing line is expected; the size checked above already
            // rules out an extra one.
            if (!c.more[language].isEmpty()) {
                EXPECT_EQ(lines.last(), c.more[language]);
            }
        }
    }
}

} // namespace
