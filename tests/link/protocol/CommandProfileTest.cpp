/*
 * Checks how ZPRMobileConvertor loads command profiles, caches them by name and picks the table
 * that later conversions use. The fixture swaps the profile reader for one that serves maps from
 * memory and records each request, so a test sees both the output and whether the cache was used.
 * loadProfileModule sets the current table, and loadProfileModuleForProtocol sets one under a
 * protocol key. A load has to come before the conversions that depend on it. The tests share one
 * convertor, so its cache and reader are reset around each.
 */
#include "CodecTestSupport.h"
#include "ZPRMobileConvertor.h"

#include "PropertyList.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace codectest;

namespace {

// A profile with a send and a receive command per module.
QVariantMap profileWith(const QString &tag)
{
    // The tag becomes the package header, so the encoded text tells which profile answered: tag
    // "aa" with a = 1 gives "aa01".
    const QVariantMap send = sendCommand({group({{QStringLiteral("a"), field(0)}})}, tag);
    const QVariantMap recv{{QStringLiteral("v"), recvField(0, 1)}};
    // Only meter has a get command; other exists so that a second module can be asked for from an
    // already cached profile.
    return QVariantMap{{QStringLiteral("meter"), QVariantMap{{QStringLiteral("set"), send}, {QStringLiteral("get"), recv}}},
                       {QStringLiteral("other"), QVariantMap{{QStringLiteral("set"), send}}}};
}

// Holds the in-memory profiles and the log of reads. The convertor itself outlives the fixture, so
// nothing pointing into the fixture may stay in it.
class CommandProfileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Drops profiles cached by earlier tests; otherwise a name such as "A" could be answered
        // without calling the reader.
        conv().profiles().clear();
        conv().profiles().setReader([this](const QString &name) -> std::optional<QVariantMap> {
            // Logged before the lookup, so a request for a missing file counts as well.
            reads << name;
            if (!files.contains(name))
                return std::nullopt;
            return files.value(name);
        });
    }
    void TearDown() override
    {
        conv().profiles().clear();
        // The reader captured this, so it must be removed before the fixture is destroyed.
        conv().profiles().setReader(nullptr);
    }
    static ZPRMobileConvertor &conv() { return ZPRMobileConvertor::defaultConvertor(); }

    QHash<QString, QVariantMap> files;
    QStringList reads;
};

const QVariantMap one{{QStringLiteral("a"), QStringLiteral("1")}};

} // namespace

TEST_F(CommandProfileTest, ProfilesAreReadOncePerNameAndEachGivesItsOwnModules)
{
    files.insert(QStringLiteral("A"), profileWith(QStringLiteral("aa")));
    files.insert(QStringLiteral("B"), profileWith(QStringLiteral("bb")));

    ASSERT_TRUE(conv().loadProfileModule(QStringLiteral("A"), QStringLiteral("meter")));
    EXPECT_EQ(conv().convertCommandWithHead(one, QStringLiteral("set"), true), QByteArray("aa01"));
    // Loading B after A gives B's modules (a single cache would keep answering with A's).
    ASSERT_TRUE(conv().loadProfileModule(QStringLiteral("B"), QStringLiteral("meter")));
    EXPECT_EQ(conv().convertCommandWithHead(one, QStringLiteral("set"), true), QByteArray("bb01"));
    ASSERT_TRUE(conv().loadProfileModule(QStringLiteral("A"), QStringLiteral("other")));
    // Three loads but two reads: the second load of A, for another module, came from the cache.
    EXPECT_EQ(reads, (QStringList{"A", "B"}));

    // A missing module drops the current table; every encoder then gives nil.
    EXPECT_FALSE(conv().loadProfileModule(QStringLiteral("A"), QStringLiteral("nope")));
    EXPECT_FALSE(conv().getProfile());
    EXPECT_EQ(conv().convertCommand(one, QStringLiteral("set")), std::nullopt);
    EXPECT_EQ(conv().convertWithRawCommand(one, QStringLiteral("set")), std::nullopt);
    // The read forms do not give nil without a table: this one returns an empty map, and
    // convertReadHexData still reports the length of the data, one byte as "1".
    EXPECT_EQ(conv().convertReadDataCommand(QByteArray::fromHex("12"), QStringLiteral("get")), QVariantMap());
    EXPECT_EQ(conv().convertReadHexData(QByteArray::fromHex("12"), QStringLiteral("get")),
              (QVariantMap{{QStringLiteral("data_length"), QStringLiteral("1")}}));

    // A missing file caches nothing: the next load tries again and finds it.
    EXPECT_FALSE(conv().loadProfileModule(QStringLiteral("C"), QStringLiteral("meter")));
    files.insert(QStringLiteral("C"), profileWith(QStringLiteral("cc")));
    EXPECT_TRUE(conv().loadProfileModule(QStringLiteral("C"), QStringLiteral("meter")));
    // Two requests for C show that the failed load was not remembered; a cached miss would leave
    // the count at 1 and the load failing.
    EXPECT_EQ(reads.count(QStringLiteral("C")), 2);
}

// The current table comes from A and the table of protocol p from B, so the headers aa and bb show
// which one each call used.
TEST_F(CommandProfileTest, PerProtocolTablesLeaveTheCurrentTableAlone)
{
    files.insert(QStringLiteral("A"), profileWith(QStringLiteral("aa")));
    files.insert(QStringLiteral("B"), profileWith(QStringLiteral("bb")));
    ASSERT_TRUE(conv().loadProfileModule(QStringLiteral("A"), QStringLiteral("meter")));
    ASSERT_TRUE(conv().loadProfileModuleForProtocol(QStringLiteral("B"), QStringLiteral("meter"), QStringLiteral("p")));
    EXPECT_EQ(conv().convertCommandWithHead(one, QStringLiteral("set"), true), QByteArray("aa01"));
    EXPECT_EQ(conv().convertCommandWithHeadForProtocol(one, QStringLiteral("set"), true, QStringLiteral("p")),
              QByteArray("bb01"));
    EXPECT_EQ(conv().convertWithRawCommandWithHeadForProtocol(one, QStringLiteral("set"), true, QStringLiteral("p")),
              QByteArray("bb01"));
    // The forms without a head give the binary byte 01, not the text "01".
    EXPECT_EQ(conv().convertCommandForProtocol(one, QStringLiteral("set"), QStringLiteral("p")), hex("01"));
    EXPECT_EQ(conv().convertWithRawCommandForProtocol(one, QStringLiteral("set"), QStringLiteral("p")), hex("01"));
    // A load whose module is missing keeps the earlier entry of that protocol.
    EXPECT_FALSE(conv().loadProfileModuleForProtocol(QStringLiteral("A"), QStringLiteral("nope"), QStringLiteral("p")));
    // This differs from loadProfileModule, where a missing module drops the current table.
    EXPECT_TRUE(conv().getProfile(QStringLiteral("p")));

    // The single byte 0x12 is decimal 18, which the converted map holds as the text "18" beside
    // the data length.
    const QByteArray reply = QByteArray::fromHex("12");
    EXPECT_EQ(conv().convertReadDataCommandForProtocol(reply, QStringLiteral("get"), QStringLiteral("p")),
              (QVariantMap{{QStringLiteral("v"), QStringLiteral("18")}, {QStringLiteral("data_length"), QStringLiteral("1")}}));
    EXPECT_EQ(conv().convertRawReadDataCommandForProtocol(reply, QStringLiteral("get"), QStringLiteral("p"))->size(), 2);
    // Unknown protocol or command: nil from the per-protocol forms.
    EXPECT_EQ(conv().convertReadDataCommandForProtocol(reply, QStringLiteral("get"), QStringLiteral("q")), std::nullopt);
    EXPECT_EQ(conv().convertRawReadDataCommandForProtocol(reply, QStringLiteral("nope"), QStringLiteral("p")),
              std::nullopt);
    // Nothing was ever loaded for q, and the call does not fall back to the current table, which
    // does have a set command.
    EXPECT_EQ(conv().convertCommandForProtocol(one, QStringLiteral("set"), QStringLiteral("q")), std::nullopt);
}

TEST_F(CommandProfileTest, BundleReaderTakesPropertyListFiles)
{
    // The default reader looks in the resources; a file reader shows the plist round trip.
    QTemporaryDir dir;
    ASSERT_TRUE(PropertyList::writeFile(profileWith(QStringLiteral("ee")), dir.filePath(QStringLiteral("E.plist"))));
    // Replaces the fixture's reader, so files and reads play no part here. The lambda refers to
    // the local dir and must be taken out again before the test returns.
    conv().profiles().setReader([&](const QString &name) -> std::optional<QVariantMap> {
        const auto root = PropertyList::readFile(dir.filePath(name + QStringLiteral(".plist")));
        if (!root)
            return std::nullopt;
        return root->toMap();
    });
    ASSERT_TRUE(conv().loadProfileModule(QStringLiteral("E"), QStringLiteral("meter")));
    EXPECT_EQ(conv().convertCommandWithHead(one, QStringLiteral("set"), true), QByteArray("ee01"));
    // Passing nullptr brings back the default reader, and clearing the cache makes the next load
    // really go through it.
    conv().profiles().setReader(nullptr);
    conv().profiles().clear();
    EXPECT_FALSE(conv().loadProfileModule(QStringLiteral("no-such-profile"), QStringLiteral("meter")));
    // Numbers are held between max and min, so -4 gives 0. The encoder treats the text "-1"
    // differently: there it counts as a huge unsigned value and gives the max.
    EXPECT_EQ(conv().valueWithLimit(300, 255, 0), 255);
    EXPECT_EQ(conv().valueWithLimit(-4, 255, 0), 0);
    EXPECT_EQ(conv().valueWithLimit(QStringLiteral("17"), 255, 0), 17);
}
