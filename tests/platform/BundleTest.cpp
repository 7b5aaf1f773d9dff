/*
 * Checks the bundled resources through the static lookups of Bundle: values of the info dictionary
 * by key, files by name, and property lists loaded as maps. The first test covers entries that
 * exist and files that do not. The second starts at the root map of the settings list, steps into
 * its nested maps and reads their rows with PropertyList. Rows are compared with literals and
 * partly by position, so reordering the resource can fail here even when no value is lost.
 */
#include "Bundle.h"
#include "PropertyList.h"

#include <QSet>

#include <gtest/gtest.h>

TEST(BundleTest, InfoDictionaryListsAccessoryProtocols)
{
    EXPECT_FALSE(Bundle::infoDictionary().isEmpty());
    EXPECT_FALSE(Bundle::supportedAccessoryProtocols().isEmpty());
    EXPECT_EQ(Bundle::objectForInfoDictionaryKey("CFBundleName").toString(), "ZOVA Meter");
    EXPECT_FALSE(Bundle::pathForResource("Info", "plist").isEmpty());
    EXPECT_TRUE(Bundle::pathForResource("NoSuchFile", "plist").isEmpty());
    EXPECT_TRUE(Bundle::dictionaryForResource("NoSuchFile.plist").isEmpty());
}

// The screens rely on this arrangement of the settings resource.
TEST(BundleTest, SettingPlistHasTheRowsTheScreensExpect)
{
    const QVariantMap root = Bundle::dictionaryForResource("Setting.plist");
    // Stops here when the resource did not load: an empty root would make the lookups below fail
    // one after another and hide the cause.
    ASSERT_FALSE(root.isEmpty());

    const QVariantMap params = root.value("SettingParams").toMap();
    const QStringList rates = PropertyList::stringList(params, "SampleRate");
    // Needed before the next check, since mid(0, 12) on a shorter list quietly returns what there
    // is.
    ASSERT_GE(rates.size(), 12);
    EXPECT_TRUE(rates.mid(0, 12).contains("1"));
    for (const QString &rate : rates) {
        // A rate is one number or a fraction: "1/2" gives two parts that both parse, "1/2/3" fails
        // on the count, and "1/" fails because its empty second part is no number.
        const QStringList parts = rate.split('/');
        bool ok = parts.size() <= 2;
        for (const QString &p : parts) {
            bool partOk = false;
            p.toDouble(&partOk);
            ok = ok && partOk;
        }
        EXPECT_TRUE(ok) << rate.toStdString();
    }
    const QStringList sizes = PropertyList::stringList(params, "SampleSize");
    EXPECT_TRUE(sizes.mid(0, 16).contains("5"));

    const QVariantMap alarm = root.value("Alarm").toMap();
    const QStringList units = PropertyList::stringList(alarm, "Unit");
    // Fatal, because the rows below index units from 0 to 6.
    ASSERT_EQ(units.size(), 7);
    EXPECT_EQ(units[0], "V -");
    const QVariantMap types = alarm.value("UnitType").toMap();
    // Compared as sets, since a map yields its keys sorted and not in the order of the list. Each
    // unit needs its own row, and no row may lack a unit.
    EXPECT_EQ(QSet<QString>(types.keyBegin(), types.keyEnd()), QSet<QString>(units.begin(), units.end()));
    const auto row = [&](int i) { return PropertyList::stringList(types, units[i]); };
    // The micro units are spelled as the unit classifier names readings ("uV", "uA"), or a
    // single alarm set in them would never match a reading.
    for (int i : {0, 1})
        EXPECT_EQ(row(i), (QStringList{"mV", "V", "uV"}));
    for (int i : {2, 3})
        EXPECT_EQ(row(i), (QStringList{"uA", "mA", "A"}));
    ASSERT_EQ(row(4).size(), 3);
    EXPECT_EQ(row(4)[0], QStringLiteral("\u03A9"));
    EXPECT_EQ(row(4)[1], QStringLiteral("K\u03A9"));
    EXPECT_EQ(row(5), (QStringList{"nF", "uF", "mF"}));
    ASSERT_EQ(row(6).size(), 2);
    // Only the last letter is checked, which leaves the spelling of the degree sign open.
    EXPECT_TRUE(row(6)[0].endsWith('C'));
    EXPECT_TRUE(row(6)[1].endsWith('F'));
    EXPECT_EQ(PropertyList::stringList(alarm, "UnitRange"),
              (QStringList{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));

    EXPECT_EQ(PropertyList::stringList(root, "AppsSupp"),
              (QStringList{"Ranvik Sebra", "Ranvik Quillo", "Ranvik Fenno"}));
    for (const char *tips : {"Tip", "Tip-Hanz"}) {
        const QVariantMap topics = root.value(tips).toMap();
        for (const char *topic : {"Voltage", "Current", "Resistance", "Attention"})
            EXPECT_FALSE(PropertyList::stringList(topics, topic).isEmpty()) << tips << " " << topic;
    }
}
