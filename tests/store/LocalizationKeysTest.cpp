#include "I18NController.h"
#include "UIImageVSExtensions.h"

#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

// Keys the screens look up through I18NDriver. A key missing from a table shows the key
// itself to the user, so every one must be in both tables. Add new keys here as screens use them.
namespace {

const char *const kTextKeys[] = {
    // buttons, titles, alerts
    "Ok_Title", "Cancel_Title", "Warning_Title", "Share_Title", "Save_Title",
    // cloud backup questions
    "iCloudManager_iCloudRequest", "iCloudManager_confirmationRequest",
    // chart point pop-up
    "DATA_DETAIL_NAME", "DATA_DETAIL_VALUE", "DATA_DETAIL_FUN",
    // live screen
    "METER_BACK", "Main_Save_Success", "Main_Warning_Info", "Main_record_name", "Main_Before_Record_tips_manual",
    "Main_Before_Record_tips_auto", "BLUETOOTH_SUCCESS", "BLUETOOTH_FAIL", "Alarm_Notice", "MAIN_ADD_VIEW_TITLE",
    "MAIN_ADD_VIEW_CANCEL", "MAIN_ADD_VIEW_ADD", "MAIN_ADD_VIEW_NAME", "MAIN_ADD_VIEW_GPS",
    // unit-change prompt
    "METER_TAB_RANGE", "METER_TAB_TIP", "METER_TAB_ATTENTION", "METER_TAB_INFO", "METER_TAB_V_AC", "METER_TAB_V_DC",
    "METER_TAB_mV_AC", "METER_TAB_mV_DC", "METER_TAB_OHM_DIODE", "METER_TAB_OHM_VALUE", "METER_TAB_CAP_VALUE",
    "METER_TAB_Hz_FREQUENCY", "METER_TAB_Hz_DUTY", "METER_TAB_TEMP_TEMPERATURE", "METER_TAB_mA_AC",
    "METER_TAB_mA_DC", "METER_TAB_10A_AC", "METER_TAB_10A_DC", "METER_TAB_uA_AC", "METER_TAB_uA_DC",
    // History list, compare screen, viewers and their exports
    "History_Title", "Meter_Title", "History_Filter_All", "Compare_Title", "Compare_Title_Upper", "Done_Title",
    "Back_Title", "History_Msg_Compare_History", "History_Msg_Select_One", "Color_Selector", "DATA_DETAIL_NO",
    "DATA_DETAIL_TIME", "DATA_DETAIL_RECORD_MODE", "DATA_DETAIL_ENGINEER_NAME", "DATA_DETAIL_SAMPLE_RATE",
    "DATA_DETAIL_SAMPLE_SIZE", "DATA_DETAIL_DURING", "DATA_DETAIL_GPS", "DATA_DETAIL_MAX", "DATA_DETAIL_MIN",
    "NETWORK_WARNING", "EMAIL_TITLE", "EMAIL_MSG", "Success_Title", "Export_Failed_Msg",
    // the desktop window's menus
    "Menu_View", "Menu_Rotate", "Menu_Developer", "Menu_Link_Test", "Menu_Picker_Test", "Menu_Chart_Gallery",
    "Menu_Alarm_Editor", "Menu_Intro_Video", "Menu_Weibo_Panel",
    // settings' times, list keys, the rename bar
    "Setting_Min_Sec", "Setting_Hr_Min", "Setting_Wheel_Hr", "Setting_Wheel_Min", "Setting_Wheel_Sec",
    "Delete_Row_Question", "Delete_Title", "Photo_Filter", "Camera_Title", "Camera_Capture",
    // the Weibo compose panel
    "新浪微博",
    // recordings stored late, an unwritable Library, store reasons, label colons
    "Saves_Held_Stored", "Saves_Held_Stored_One", "Saves_Held_Stored_Title", "Saves_Held_Stored_Title_One",
    "Saves_Held_In_History", "Saves_Held_In_Project", "Saves_Held_Readings", "Saves_Held_Readings_One",
    "Saves_Held_Readings_None", "Saves_Held_Waited", "Saves_Held_Interrupted", "Saves_Held_More",
    "Saves_Held_Still_Recording", "Saves_Held_Kept", "Saves_Held_Kept_Why", "Saves_Kept_Why_Time", "Saves_Kept_Why_Held",
    "Saves_Kept_Why_Renewal",
    "Library_Unwritable", "Outbox_Unwritable", "Store_Reason_Locked", "Store_Reason_Full", "Store_Reason_Disk_Error",
    "Label_Colon",
};

// Keys whose text is the base name of a bundle picture (the tab pictures differ by language).
const char *const kImageKeys[] = {
    "Home_Meter_Menu_Icon_Blue", "Home_Meter_Menu_Icon_Blue_Down", "Home_Meter_Menu_Icon_Alarm",
    "Home_Meter_Menu_Icon_Alarm_Down", "Home_Meter_Menu_Icon_Voice", "Home_Meter_Menu_Icon_Voice_Down",
    "Home_Meter_Menu_Icon_Setting", "Home_Meter_Menu_Icon_Setting_Down", "Home_Ment_Bluttooth", "Home_Ment_Bell",
    "Home_Ment_History_Bg", "Home_Ment_History_Bg_Down", "Home_Ment_Engineer_Bg", "Home_Ment_Engineer_Bg_Down",
    "Home_Ment_Tool_Bg", "Home_Ment_Tool_Bg_Down", "Home_Ment_More_Bg", "Home_Ment_More_Bg_Down",
};

const char *const kTables[] = {"en", "zh-Hans"};

} // namespace

TEST(LocalizationKeysTest, EveryTextKeyTheScreensUseIsTranslatedInBothTables)
{
    const auto en = I18NController::shareController().table("en");
    const auto zh = I18NController::shareController().table("zh-Hans");
    QStringList missing;
    for (const char *key : kTextKeys) {
        for (const char *id : kTables) {
            const auto table = I18NController::shareController().table(id);
            if (table.value(key).trimmed().isEmpty() || table.value(key) == QLatin1String(key))
                missing << QStringLiteral("%1 in %2").arg(QLatin1String(key), QLatin1String(id));
        }
        // A Chinese text identical to the English one was most likely never translated.
        if (en.contains(key)) {
            EXPECT_NE(en.value(key), zh.value(key)) << key;
        }
    }
    EXPECT_TRUE(missing.isEmpty()) << "missing: " << missing.join(", ").toStdString();
}

TEST(LocalizationKeysTest, EveryImageKeyNamesABundlePictureInBothTables)
{
    UIImageVSExtensions::setImageFolders({});
    QStringList missing;
    for (const char *key : kImageKeys) {
        for (const char *id : kTables) {
            const QString base = I18NController::shareController().table(id).value(key);
            if (base.isEmpty() || UIImageVSExtensions::pathForImage(base, QStringLiteral("png")).isEmpty())
                missing << QStringLiteral("%1 in %2 (\"%3\")").arg(QLatin1String(key), QLatin1String(id), base);
        }
    }
    EXPECT_TRUE(missing.isEmpty()) << "missing: " << missing.join(", ").toStdString();
}

// Chinese sentences take full-width commas and semicolons: a half-width one between Chinese
// characters reads as a typing slip (the legal statement once had them throughout).
TEST(LocalizationKeysTest, ChineseTextsUseFullWidthCommasAndSemicolons)
{
    const QRegularExpression halfWidth(QStringLiteral("\\p{Han}[,;]|[,;]\\p{Han}"));
    const auto zh = I18NController::shareController().table("zh-Hans");
    QStringList slips;
    for (auto it = zh.cbegin(); it != zh.cend(); ++it) {
        if (const auto m = halfWidth.match(it.value()); m.hasMatch())
            slips << QStringLiteral("%1: …%2…").arg(it.key(), m.captured());
    }
    EXPECT_TRUE(slips.isEmpty()) << slips.join(u'\n').toStdString();
    EXPECT_TRUE(zh.value("Copy_Right_Content").contains(u'，'));
}
