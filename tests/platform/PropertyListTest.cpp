/*
 * Exercises reading and writing XML property lists as Qt variants. One sample covers the element
 * kinds on the way in, a temporary file covers the way out and back, and a table of damaged inputs
 * has to be refused. Failure shows in two ways: parse gives a result that tests false, while the
 * dictionary helpers turn the same failure into an empty map.
 */
#include "LogCapture.h"
#include "PropertyList.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

const char *const kSample = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>SQLversion</key>
	<string>7</string>
	<key>list</key>
	<array>
		<string>a</string>
		<integer>-42</integer>
		<real>0.25</real>
		<true/>
		<false/>
		<date>2024-12-30T08:15:00Z</date>
		<data>AAEC/w==</data>
		<dict/>
		<array/>
		<string/>
	</array>
</dict>
</plist>
)";

} // namespace

TEST(PropertyListTest, ReadsEveryValueType)
{
    QString error;
    const auto root = PropertyList::parse(kSample, &error);
    ASSERT_TRUE(root) << error.toStdString();
    const QVariantMap dict = root->toMap();
    EXPECT_EQ(dict.value("SQLversion").toString(), "7");
    const QVariantList list = dict.value("list").toList();
    // Asserted rather than expected, because the indexed checks below would run past the end of a
    // shorter list.
    ASSERT_EQ(list.size(), 10);
    EXPECT_EQ(list[0], QVariant(QStringLiteral("a")));
    // Type ids are checked beside values because QVariant converts freely: a string "-42" would
    // also pass toLongLong.
    EXPECT_EQ(list[1].typeId(), QMetaType::LongLong);
    EXPECT_EQ(list[1].toLongLong(), -42);
    EXPECT_EQ(list[2].typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(list[2].toDouble(), 0.25);
    EXPECT_EQ(list[3], QVariant(true));
    EXPECT_EQ(list[4], QVariant(false));
    EXPECT_EQ(list[5].toDateTime(), QDateTime(QDate(2024, 12, 30), QTime(8, 15), Qt::UTC));
    // Base64 AAEC/w== decodes to the four bytes 00 01 02 ff.
    EXPECT_EQ(list[6].toByteArray(), QByteArray::fromHex("000102ff"));
    EXPECT_EQ(list[7].typeId(), QMetaType::QVariantMap);
    EXPECT_EQ(list[8].typeId(), QMetaType::QVariantList);
    EXPECT_EQ(list[9], QVariant(QString()));
}

TEST(PropertyListTest, RoundTripKeepsValuesAndTypes)
{
    QVariantMap nested{{"u", QStringLiteral("\u03A9 \u00B0C <&>")}};
    // The integer needs more than 32 bits, and the real would become 0.000000 if written with six
    // fixed decimals, so a writer that narrows or rounds either one is caught.
    const QVariantMap dict{
        {"text", QStringLiteral("x")},
        {"int", QVariant(qlonglong(1234567890123))},
        {"real", 1.5e-7},
        {"yes", true},
        {"when", QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC)},
        {"blob", QByteArray("\0\1\2", 3)},
        {"list", QVariantList{QStringLiteral("a"), 2, nested}},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("round.plist");
    ASSERT_TRUE(PropertyList::writeFile(dict, path));
    const auto back = PropertyList::readFile(path);
    ASSERT_TRUE(back);
    const QVariantMap got = back->toMap();
    EXPECT_EQ(got.value("text").toString(), "x");
    EXPECT_EQ(got.value("int").toLongLong(), 1234567890123);
    EXPECT_DOUBLE_EQ(got.value("real").toDouble(), 1.5e-7);
    EXPECT_EQ(got.value("yes"), QVariant(true));
    EXPECT_EQ(got.value("when").toDateTime(), dict.value("when").toDateTime());
    // The length is given because the first byte is zero; without it the C string would end there
    // and the array would be empty.
    EXPECT_EQ(got.value("blob").toByteArray(), QByteArray("\0\1\2", 3));
    const QVariantList list = got.value("list").toList();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[1].toLongLong(), 2);
    // Holds non-ASCII letters and markup characters, so it comes back equal only if the writer
    // both encodes and escapes text.
    EXPECT_EQ(list[2].toMap().value("u").toString(), nested.value("u").toString());
}

TEST(PropertyListTest, RefusesBrokenInput)
{
    const struct
    {
        const char *name;
        // A QByteArray with an explicit length keeps the binary case at its full 11 bytes: eight
        // of marker text and three raw ones.
        QByteArray bytes;
    } cases[] = {
        {"empty", ""},
        {"binary", QByteArray("bplist00\xd1\x01\x02", 11)},
        {"random", QByteArray::fromHex("8a17ff0042")},
        {"truncated", QByteArray(kSample).left(200)},
        {"unknown element", "<plist><dict><key>a</key><float>1</float></dict></plist>"},
        {"key without value", "<plist><dict><key>a</key></dict></plist>"},
        {"bad integer", "<plist><integer>12x</integer></plist>"},
        {"not a plist", "<html><body/></html>"},
        {"two roots", "<plist><string>a</string><string>b</string></plist>"},
        // A cloud file nested deeper than any real list must fail, not exhaust the stack.
        {"nested too deep", "<plist>" + QByteArray("<array>").repeated(200000) + QByteArray("</array>").repeated(200000)
                                + "</plist>"},
    };
    for (const auto &c : cases) {
        LogCapture log;
        EXPECT_FALSE(PropertyList::parse(c.bytes)) << c.name;
        EXPECT_TRUE(PropertyList::dictionaryFromData(c.bytes).isEmpty()) << c.name;
    }
}

TEST(PropertyListTest, AcceptsFileWithoutDoctype)
{
    const auto root = PropertyList::parse("<plist version=\"1.0\"><dict><key>k</key><array><string>v</string></array></dict></plist>");
    ASSERT_TRUE(root);
    EXPECT_EQ(PropertyList::stringList(root->toMap(), "k"), QStringList{"v"});
    EXPECT_TRUE(PropertyList::stringList(root->toMap(), "missing").isEmpty());
}

TEST(PropertyListTest, MissingFileGivesEmptyDictionary)
{
    LogCapture log;
    EXPECT_TRUE(PropertyList::dictionaryFromFile("/nonexistent/x.plist").isEmpty());
    // The parent folder does not exist, so the write has to report false instead of creating it.
    EXPECT_FALSE(PropertyList::writeFile(QVariantMap{{"a", 1}}, "/nonexistent/dir/x.plist"));
}
