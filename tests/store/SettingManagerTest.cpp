/*
 * Checks how on/off switches and text settings pass through SettingManager into the key store that
 * UserDefaults holds. Values are written by one call and read back by another, and in places
 * UserDefaults is asked directly, so that what was really stored is seen. The tests share that one
 * store: the absent-key and defaults tests hold only if it has no settings when they begin.
 */
#include "SettingManager.h"
#include "UserDefaults.h"

#include <gtest/gtest.h>

TEST(SettingManagerTest, AbsentKeysAndSwitchesReadAsOff)
{
    EXPECT_FALSE(SettingManager::loadSetData(SettingKeys::SampleRate));
    EXPECT_FALSE(SettingManager::isAutoRecord());
    EXPECT_FALSE(SettingManager::isVoiceReporting());
    EXPECT_FALSE(SettingManager::isGPS());
    EXPECT_FALSE(SettingManager::iCloudTurnOn());
    EXPECT_FALSE(SettingManager::isUnitChange());
    EXPECT_FALSE(SettingManager::isOn(SettingKeys::AlarmOn));
    // Reading an absent key through loadSettingData leaves it absent.
    EXPECT_FALSE(SettingManager::loadSettingData("never"));
    // An entry made by a mere read would count as present, and writeAbsentDefaults would then pass
    // over that key.
    EXPECT_FALSE(UserDefaults::standardUserDefaults().contains("never"));
}

TEST(SettingManagerTest, SwitchesUseTheirKeysAndFlush)
{
    const struct
    {
        void (*set)(bool);
        bool (*get)();
        QLatin1StringView key;
    } switches[] = {
        {SettingManager::setAutoRecord, SettingManager::isAutoRecord, SettingKeys::AutoRecord},
        {SettingManager::setVoiceReporting, SettingManager::isVoiceReporting, SettingKeys::VoiceReporting},
        {SettingManager::setGPS, SettingManager::isGPS, SettingKeys::GPS},
        {SettingManager::setiCloud, SettingManager::iCloudTurnOn, SettingKeys::ICloudOn},
        {SettingManager::setUnitChange, SettingManager::isUnitChange, SettingKeys::UnitChange},
    };
    for (const auto &s : switches) {
        s.set(true);
        EXPECT_TRUE(s.get()) << s.key.data();
        // Asking the store by key catches a setter and getter that agree with each other but use
        // the wrong key.
        EXPECT_EQ(UserDefaults::standardUserDefaults().boolean(s.key), true) << s.key.data();
        s.set(false);
        EXPECT_FALSE(s.get()) << s.key.data();
        // Off is stored as a value rather than by removing the key, so a switch turned off stays
        // distinct from one never set.
        EXPECT_TRUE(UserDefaults::standardUserDefaults().contains(s.key)) << s.key.data();
    }
    // Pins the literal spelling of the stored key; changing it would leave values already saved
    // under it unread.
    EXPECT_TRUE(UserDefaults::standardUserDefaults().contains(QStringLiteral("iCouldOn")));
}

TEST(SettingManagerTest, TextKeysReadByTheirBooleanValue)
{
    SettingManager::saveSettringData(QStringLiteral("0"), SettingKeys::AlarmOn);
    EXPECT_EQ(SettingManager::loadSetData(SettingKeys::AlarmOn), QStringLiteral("0"));
    EXPECT_FALSE(SettingManager::isOn(SettingKeys::AlarmOn));
    SettingManager::saveSettringData(QStringLiteral("1"), SettingKeys::AlarmOn);
    EXPECT_TRUE(SettingManager::isOn(SettingKeys::AlarmOn));
    // "00" must read as off too, so neither a non-empty test nor a comparison with "0" alone would
    // do.
    SettingManager::saveSettringData(QStringLiteral("00"), SettingKeys::SingleAlarm);
    EXPECT_FALSE(SettingManager::isOn(SettingKeys::SingleAlarm));
    SettingManager::saveSettringData(QStringLiteral("DC 999 V"), SettingKeys::AlarmMax);
    EXPECT_EQ(SettingManager::loadSetData(SettingKeys::AlarmMax), QStringLiteral("DC 999 V"));
    EXPECT_EQ(SettingManager::loadSettingData(SettingKeys::AlarmMax), QVariant(QStringLiteral("DC 999 V")));
}

TEST(SettingManagerTest, DefaultsFillOnlyAbsentKeysAndOnlyOnce)
{
    SettingManager::saveSettringData(QStringLiteral("0"), SettingKeys::AlarmOn);
    SettingManager::writeAbsentDefaults();
    const QStringList keys = UserDefaults::standardUserDefaults().allKeys();
    // The ten include AlarmOn, saved above before the defaults were written.
    EXPECT_EQ(keys.size(), 10);
    for (const auto &[key, value] : SettingManager::settingsScreenDefaults())
        EXPECT_TRUE(keys.contains(key)) << key.toStdString();
    EXPECT_EQ(SettingManager::loadSetData(SettingKeys::AlarmOn), QStringLiteral("0"));
    EXPECT_EQ(SettingManager::loadSetData(SettingKeys::SampleRate), QStringLiteral("1"));
    EXPECT_EQ(SettingManager::loadSetData(SettingKeys::SampleSize), QStringLiteral("5"));
    EXPECT_EQ(SettingManager::loadSetData(SettingKeys::AlarmMin), QStringLiteral("DC 0 V"));
    // SampleRate goes from its default "1" to "30", and the second pass must neither reset it nor
    // add a key.
    SettingManager::saveSettringData(QStringLiteral("30"), SettingKeys::SampleRate);
    SettingManager::writeAbsentDefaults();
    EXPECT_EQ(UserDefaults::standardUserDefaults().allKeys().size(), 10);
    EXPECT_EQ(SettingManager::loadSetData(SettingKeys::SampleRate), QStringLiteral("30"));
}
