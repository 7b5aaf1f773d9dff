// The alert of recordings stored late names each one, what it kept and where it is, says
// "waited" and "cut off" only of those they are true of, with plural forms right, in both
// languages.
#include "HeldSavesText.h"

#include "I18NDriver.h"
#include "ZovaResources.h"

#include <gtest/gtest.h>

namespace {

class HeldSavesTextTest : public ::testing::Test
{
protected:
    void SetUp() override { zovaInitResources(); }
    void TearDown() override { I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en")); }
};

HeldSaveNote history(const QString &name, quint64 readings, bool interrupted, bool waited)
{
    return HeldSaveNote{name, readings, interrupted, waited, {}};
}

TEST_F(HeldSavesTextTest, EachRecordingIsToldByNameWithWhatItKeptAndWhereItIs)
{
    const HeldSaveNote crash = history(QStringLiteral("Crash1"), 60, true, false);
    const HeldSaveNote kill{QStringLiteral("Kill1"), 1, true, false, QStringLiteral("Pump A")};
    const HeldSaveNote held = history(QStringLiteral("Q1"), 10, false, true);
    const HeldSaveNote empty = history(QStringLiteral("Early"), 0, true, false);
    struct Case
    {
        const char *what;
        QList<HeldSaveNote> notes;
        QString title[2];   // English, Chinese
        QString message[2];
    };
    const Case cases[] = {
        {"a crash cut it off: it never waited",
         {crash},
         {"Recording saved", "记录已保存"},
         {"A recording was saved after all:\n“Crash1”, 60 readings, is in History. It was cut off when the app "
          "stopped and is saved as far as it went.",
          "已补存 1 条记录：\n“Crash1”（60 个读数）在“历史”中。应用停止时它被中断，已保存到中断之处。"}},
        {"a project record: the project, not History; one reading",
         {kill},
         {"Recording saved", "记录已保存"},
         {"A recording was saved after all:\n“Kill1”, 1 reading, is a record of the project “Pump A”. It was cut "
          "off when the app stopped and is saved as far as it went.",
          "已补存 1 条记录：\n“Kill1”（1 个读数）是项目“Pump A”的记录。应用停止时它被中断，已保存到中断之处。"}},
        {"held ones waited; an empty one says so",
         {held, empty},
         {"Recordings saved", "记录已保存"},
         {"2 recordings were saved after all:\n“Q1”, 10 readings, is in History. It waited for the record store.\n"
          "“Early”, no readings, is in History. It was cut off when the app stopped and is saved as far as it went.",
          "已补存 2 条记录：\n“Q1”（10 个读数）在“历史”中。它曾等待记录库。\n"
          "“Early”（无读数）在“历史”中。应用停止时它被中断，已保存到中断之处。"}},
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
    const QString huge = QStringLiteral("first_") + QString(1 << 20, QLatin1Char('n')) + QStringLiteral("_last");
    const HeldSaveNote note{huge, 5, false, true, huge};
    for (const char *language : {"en", "zh-Hans"}) {
        SCOPED_TRACE(language);
        I18NDriver::defaultDriver().changeLanguage(QString::fromLatin1(language));
        const QString message = HeldSavesText::message({note});
        EXPECT_LT(message.size(), 600);
        EXPECT_EQ(message.count(QStringLiteral("first_")), 2);
        EXPECT_EQ(message.count(QStringLiteral("_last")), 2);
    }
}

// A few are named; past them a count, never "1 more".
TEST_F(HeldSavesTextTest, AFewAreNamedAndTheRestCounted)
{
    QList<HeldSaveNote> notes;
    for (int i = 1; i <= 6; ++i)
        notes << history(QStringLiteral("R%1").arg(i), 5, false, true);
    struct Case
    {
        qsizetype count;
        qsizetype named;
        QString more[2];
    };
    const Case cases[] = {
        {HeldSavesText::MaxNamed + 1, HeldSavesText::MaxNamed + 1, {}},
        {6, HeldSavesText::MaxNamed, {"3 more recordings were saved too.", "另有 3 条记录也已保存。"}},
    };
    for (int language = 0; language < 2; ++language) {
        I18NDriver::defaultDriver().changeLanguage(language == 0 ? QStringLiteral("en") : QStringLiteral("zh-Hans"));
        for (const Case &c : cases) {
            SCOPED_TRACE(std::to_string(language) + " " + std::to_string(c.count));
            const QStringList lines = HeldSavesText::message(notes.mid(0, c.count)).split(u'\n');
            ASSERT_EQ(lines.size(), 1 + c.named + (c.more[language].isEmpty() ? 0 : 1));
            for (qsizetype i = 0; i < c.named; ++i)
                EXPECT_TRUE(lines.at(1 + i).contains(QStringLiteral("“R%1”").arg(i + 1))) << lines.at(1 + i).toStdString();
            if (!c.more[language].isEmpty())
                EXPECT_EQ(lines.last(), c.more[language]);
        }
    }
}

} // namespace
