/*
 * Exercises the choice of interface language from LANGUAGE, LANG and a stored preference, and the
 * lookups made with the table that choice leads to. Two values run through the driver cases: the
 * preferred entry as the system names it, such as fr-FR, and the table that serves it, such as en.
 * No case restores the environment, so each language case sets both variables before it asks the
 * driver. The controller cases look beneath the driver, at the keys of the tables and at the
 * parser for their text.
 */
#include "I18NController.h"
#include "I18NDriver.h"
#include "NotificationCenter.h"
#include "SettingManager.h"
#include "UIImageVSExtensions.h"
#include "UserDefaults.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// A null pointer removes the variable instead of leaving it as it was, so the machine's own locale
// cannot decide a case.
void setLanguageEnvironment(const char *language, const char *lang)
{
    if (language)
        qputenv("LANGUAGE", language);
    else
        qunsetenv("LANGUAGE");
    if (lang)
        qputenv("LANG", lang);
    else
        qunsetenv("LANG");
}
} // namespace

// LANGUAGE goes before LANG, and only its first entry counts: de_DE:zh_CN gives de-DE and the
// English table, although Chinese comes second. A Chinese region becomes a script, so zh_TW gives
// zh-Hant, which the English table serves.
TEST(I18NDriverTest, LanguageChoiceFromTheEnvironment)
{
    const struct
    {
        const char *language;
        const char *lang;
        const char *entry;
        const char *table;
    } cases[] = {
        {nullptr, "zh_CN.UTF-8", "zh-Hans", "zh-Hans"},
        {nullptr, "zh_SG.UTF-8", "zh-Hans", "zh-Hans"},
        {nullptr, "zh_TW.UTF-8", "zh-Hant", "en"},
        {nullptr, "zh_HK.UTF-8", "zh-Hant", "en"},
        {nullptr, "en_GB.UTF-8", "en-GB", "en"},
        {nullptr, "fr_FR.UTF-8", "fr-FR", "en"},
        {nullptr, "C.UTF-8", "", "en"},
        {nullptr, nullptr, "", "en"},
        {"zh_CN:en_US", "en_US.UTF-8", "zh-Hans", "zh-Hans"},
        {"de_DE:zh_CN", "zh_CN.UTF-8", "de-DE", "en"},
        {"zh-Hans-CN", nullptr, "zh-Hans-CN", "zh-Hans"},
    };
    for (const auto &c : cases) {
        setLanguageEnvironment(c.language, c.lang);
        const QStringList preferred = I18NDriver::preferredLanguages();
        // value(0) gives an empty string for an empty list, so the C and unset rows need no check
        // of the length.
        EXPECT_EQ(preferred.value(0), QString::fromLatin1(c.entry)) << c.language << " " << c.lang;
        EXPECT_EQ(I18NDriver::tableForLanguage(preferred.value(0)), QString::fromLatin1(c.table))
            << c.language << " " << c.lang;
    }
}

TEST(I18NDriverTest, ChineseSystemGivesChineseTexts)
{
    setLanguageEnvironment(nullptr, "zh_CN.UTF-8");
    I18NDriver &driver = I18NDriver::defaultDriver();
    EXPECT_EQ(driver.setupInternationEnvironment(), QStringLiteral("zh-Hans"));
    EXPECT_EQ(driver.localeIdentifier(), QStringLiteral("zh-Hans"));
    EXPECT_EQ(driver.getString("Ok_Title"), QStringLiteral("\u786E\u5B9A"));
    // A key the table lacks comes back as the text itself.
    EXPECT_EQ(driver.getString("No_Such_Key"), QStringLiteral("No_Such_Key"));
}

TEST(I18NDriverTest, OtherSystemsGiveEnglishAndKeepTheirEntry)
{
    setLanguageEnvironment(nullptr, "fr_FR.UTF-8");
    I18NDriver &driver = I18NDriver::defaultDriver();
    // Before set-up the default (English) table answers.
    EXPECT_EQ(driver.getString("Cancel_Title"), QStringLiteral("Cancel"));
    EXPECT_EQ(driver.getCurrentLanguage(), QStringLiteral("fr-FR"));
    EXPECT_EQ(driver.getString("Ok_Title"), QStringLiteral("OK"));
    EXPECT_EQ(driver.getString("DATA_DETAIL_FUN"), QStringLiteral("Fun"));
}

TEST(I18NDriverTest, StoredPreferredLanguagesWin)
{
    setLanguageEnvironment(nullptr, "en_US.UTF-8");
    // The stored list outranks en_US from the environment. Set-up returns its first entry whole,
    // zh-Hans-CN, while localeIdentifier names the table, zh-Hans.
    UserDefaults::standardUserDefaults().setStringList(SettingKeys::AppleLanguages, {"zh-Hans-CN", "en"});
    I18NDriver &driver = I18NDriver::defaultDriver();
    EXPECT_EQ(driver.setupInternationEnvironment(), QStringLiteral("zh-Hans-CN"));
    EXPECT_EQ(driver.localeIdentifier(), QStringLiteral("zh-Hans"));
}

TEST(I18NDriverTest, ChangeLanguageNotificationSwitchesTablesOnly)
{
    setLanguageEnvironment(nullptr, "en_US.UTF-8");
    I18NDriver &driver = I18NDriver::defaultDriver();
    driver.setupInternationEnvironment();
    // No event loop runs before the next expectation, so the switch has to be complete when post
    // returns.
    NotificationCenter::defaultCenter().post(I18NDriver::ChangeLanguageNotification, QStringLiteral("zh-Hans"));
    EXPECT_EQ(driver.getString("Cancel_Title"), QStringLiteral("\u53D6\u6D88"));
    EXPECT_EQ(driver.getCurrentLanguage(), QStringLiteral("en-US"));
    // After this call a posted language changes nothing, and the table last chosen stays in place.
    driver.destroyEnvironment();
    NotificationCenter::defaultCenter().post(I18NDriver::ChangeLanguageNotification, QStringLiteral("en"));
    EXPECT_EQ(driver.localeIdentifier(), QStringLiteral("zh-Hans"));
}

TEST(I18NDriverTest, GetImageLoadsTheImageNamedByTheText)
{
    QTemporaryDir dir;
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(dir.filePath("Missing_Image_Key.png")));
    UIImageVSExtensions::setImageFolders({dir.path()});
    UIImageVSExtensions::setDevicePixelRatioSource([] { return 1.0; });
    // A key missing from the table loads the image whose base name is the key.
    EXPECT_FALSE(I18NDriver::defaultDriver().getImage("Missing_Image_Key").isNull());
    EXPECT_TRUE(I18NDriver::defaultDriver().getImage("Other_Key").isNull());
    // Clears the folder list before the temporary folder is deleted at the end of the scope.
    UIImageVSExtensions::setImageFolders({});
}

// A missing key shows up as raw text and not as an error, so the tables are compared in both
// directions.
TEST(I18NControllerTest, BothTablesHoldTheSameKeys)
{
    const auto en = I18NController::shareController().table("en");
    const auto zh = I18NController::shareController().table("zh-Hans");
    ASSERT_FALSE(en.isEmpty());
    QStringList onlyEn, onlyZh;
    for (auto it = en.cbegin(); it != en.cend(); ++it) {
        if (!zh.contains(it.key()))
            onlyEn.append(it.key());
        EXPECT_FALSE(it.value().isEmpty()) << it.key().toStdString();
    }
    for (auto it = zh.cbegin(); it != zh.cend(); ++it) {
        if (!en.contains(it.key()))
            onlyZh.append(it.key());
        EXPECT_FALSE(it.value().isEmpty()) << it.key().toStdString();
    }
    EXPECT_TRUE(onlyEn.isEmpty()) << "only in en: " << onlyEn.join(", ").toStdString();
    EXPECT_TRUE(onlyZh.isEmpty()) << "only in zh-Hans: " << onlyZh.join(", ").toStdString();
    // A key dropped from both tables would pass the comparison above; this list catches it.
    for (const char *key : {"Ok_Title", "Cancel_Title", "Warning_Title", "iCloudManager_iCloudRequest",
                            "iCloudManager_confirmationRequest", "DATA_DETAIL_NAME", "DATA_DETAIL_VALUE",
                            "DATA_DETAIL_FUN"})
        EXPECT_TRUE(en.contains(key)) << key;
}

TEST(I18NControllerTest, TableSyntaxErrorsSkipOnlyTheBadEntry)
{
    QStringList errors;
    const auto table = I18NController::parseStrings(QStringLiteral(
        "/* c */ \"a\" = \"x \\\"q\\\"\\n\";\n// line\n\"b\" = broken;\n\"c\"=\"\\u03A9\";\n\"d\" = \"unterminated"),
        &errors);
    EXPECT_EQ(table.value("a"), QStringLiteral("x \"q\"\n"));
    EXPECT_FALSE(table.contains("b"));
    EXPECT_EQ(table.value("c"), QStringLiteral("\u03A9"));
    EXPECT_FALSE(table.contains("d"));
    // One error each for b and d.
    EXPECT_EQ(errors.size(), 2);
}
