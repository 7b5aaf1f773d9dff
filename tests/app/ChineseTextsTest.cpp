// The app's Chinese reads as Chinese: full-width punctuation in its own texts, SQLite's
// common reasons in the user's language, and no Latin space between two Chinese sentences.
#include "AlertText.h"
#include "I18NController.h"
#include "I18NDriver.h"
#include "StoreReasonText.h"
#include "ZovaResources.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// Loads the resources before each test, as the text tables are read from them, and puts the
// language back afterwards.
class ChineseTextsTest : public ::testing::Test
{
protected:
    void SetUp() override { zovaInitResources(); }
    // The driver is shared by the whole process, so a language left at zh-Hans would carry over
    // into later tests.
    void TearDown() override { I18NDriver::defaultDriver().changeLanguage(QStringLiteral("en")); }
};

TEST_F(ChineseTextsTest, TheAppsOwnChineseTextsUseFullWidthPunctuation)
{
    // Kept as they stand: texts the screens compare against ("记录模式:"…), the menus'
    // keyboard marks "(&V)", and the file dialog's filter, which Qt parses.
    const QSet<QString> kept{QStringLiteral("DATA_DETAIL_RECORD_MODE"), QStringLiteral("DATA_DETAIL_ENGINEER_NAME"),
                             QStringLiteral("Main_Btn_Record"), QStringLiteral("Photo_Filter")};
    // Looks for a half-width mark directly before or after a Han character, or a space after a
    // full-width stop or comma. "模式:" is caught, while "DC (V)" passes because no Han character
    // touches its brackets.
    static const QRegularExpression halfWidth(
        QStringLiteral("(\\p{Han}[(),:;!?])|([(),:;!?]\\p{Han})|(\\p{Han}\\()|(。 )|(， )"));
    const auto table = I18NController::shareController().table(QStringLiteral("zh-Hans"));
    // With an empty table the loop would find nothing and the test would pass without checking a
    // text.
    ASSERT_FALSE(table.isEmpty());
    // Offending texts are gathered, so that one failure lists them all with their keys.
    QStringList found;
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        if (kept.contains(it.key()) || it.key().startsWith(QLatin1String("Menu_")))
            continue;
        if (halfWidth.match(it.value()).hasMatch())
            found << it.key() + QStringLiteral(" = ") + it.value();
    }
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
}

TEST_F(ChineseTextsTest, CommonStoreReasonsAreToldInTheUsersLanguage)
{
    struct Case
    {
        QString sqlite;
        QString told[2]; // English, Chinese
    };
    // The disk error comes with its reason repeated in brackets and is still told as one phrase.
    // The last case has no translation and must come back unchanged in both languages, so that the
    // detail is not lost.
    const Case cases[] = {
        {QStringLiteral("database is locked"), {"another program holds it", "另一个程序正在占用它"}},
        {QStringLiteral("attempt to write a readonly database"), {"it is read-only", "它是只读的"}},
        {QStringLiteral("database or disk is full"), {"the disk is full", "磁盘已满"}},
        {QStringLiteral("disk I/O error (disk I/O error)"),
         {"the disk could not be read or written", "无法读写磁盘"}},
        {QStringLiteral("no such table: tb_History"), {"no such table: tb_History", "no such table: tb_History"}},
    };
    // The index picks both the language and the entry of told, so the order English, Chinese must
    // match in the two places.
    for (int language = 0; language < 2; ++language) {
        I18NDriver::defaultDriver().changeLanguage(language == 0 ? QStringLiteral("en") : QStringLiteral("zh-Hans"));
        for (const Case &c : cases) {
            SCOPED_TRACE(c.sqlite.toStdString() + " " + std::to_string(language));
            // The same reason is asked for again after the language changed, so a text remembered
            // from the first round would fail here.
            EXPECT_EQ(StoreReasonText::localized(c.sqlite), c.told[language]);
        }
    }
}

// Sentences run on as each script writes them: after "。" no space, after "." one.
TEST_F(ChineseTextsTest, SentencesAreJoinedAsTheirScriptWritesThem)
{
    struct Case
    {
        QStringList parts;
        QString joined;
    };
    // The third case builds its expected text with AlertText::path too, so it tests the joining
    // and not how a path is marked. In the last, the empty part must add no space of its own:
    // "One. Two." has one space, not two.
    const Case cases[] = {
        {{QStringLiteral("可在“历史”中查看。"), QStringLiteral("其中 1 条被中断。")},
         QStringLiteral("可在“历史”中查看。其中 1 条被中断。")},
        {{QStringLiteral("You find it in History."), QStringLiteral("It waited.")},
         QStringLiteral("You find it in History. It waited.")},
        {{QStringLiteral("无法读取 ") + AlertText::path(QStringLiteral("/a/b")) + QStringLiteral("。"), QStringLiteral("已保留。")},
         QStringLiteral("无法读取 ") + AlertText::path(QStringLiteral("/a/b")) + QStringLiteral("。已保留。")},
        {{QStringLiteral("One."), QString(), QStringLiteral("Two.")}, QStringLiteral("One. Two.")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AlertText::sentences(c.parts), c.joined) << c.joined.toStdString();
}

} // namespace
