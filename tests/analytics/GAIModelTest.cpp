// The field table, the two-layer model and the hit builder.
#include "GAIConstants.h"
#include "GAIHitBuilder.h"
#include "GAIHitFormat.h"
#include "GAIHitMetaModel.h"
#include "GAIModel.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

namespace {

// Checks the field table, the rules for writing to a model, and what the hit builder takes out of
// one. The helper fills a model with raw writes, the one way past read-only fields, giving it
// enough for an "event" hit. Tests then add values under a field key or as "&" plus a URL
// parameter, build a hit, and read it back by URL parameter. Building changes the model: values
// set for one hit are used up even when the build fails, so the order of writes and builds
// matters.
GAIModel trackerLikeModel()
{
    GAIModel m(GAIHitMetaModel::sharedInstance());
    m.rawSetValue("UA-1", kGAIHitFormatTrackingId, false);
    m.rawSetValue("cid-1", kGAIHitFormatClientId, false);
    m.rawSetValue("ZOVA Meter", kGAIHitFormatAppName, false);
    m.rawSetValue("1", kGAIHitFormatVersion, false);
    return m;
}

TEST(GAIHitFormat, TableHoldsEveryFieldOnce)
{
    EXPECT_EQ(GAIHitFormat::allKeys().size(), 58);
    QStringList parameters;
    for (const auto &[key, info] : GAIHitFormat::hitMetaInfos())
        parameters << info->urlParameter();
    // Dropping duplicates and still counting 58 shows that no two keys share a URL parameter,
    // which would let one field overwrite another in a hit.
    parameters.removeDuplicates();
    EXPECT_EQ(parameters.size(), 58);
    EXPECT_EQ(GAIHitFormat::urlParameterForKey(kGAIHitFormatCacheBuster), "z");
    EXPECT_EQ(GAIHitFormat::metaInfoForKey(kGAIHitFormatSampleRate)->assumedValue(), "100");
    EXPECT_TRUE(GAIHitFormat::metaInfoForKey(kGAIHitFormatHitType)->isTemporary());
    EXPECT_EQ(GAIHitFormat::metaInfoForKey("nothing"), nullptr);

    GAIMetaModel meta;
    LogCapture log;
    // An empty URL parameter yields no field object, only a log line.
    EXPECT_EQ(GAIMetaInfo::create("", false, std::nullopt, nullptr, nullptr), nullptr);
    EXPECT_TRUE(log.contains("ERROR: Missing or empty URL parameter!"));
    EXPECT_TRUE(meta.addField(GAIMetaInfo::create("a", false, std::nullopt, nullptr, nullptr), "k"));
    // A key that is already taken is refused and the first field stays, so "k" still leads to "a"
    // afterwards.
    EXPECT_FALSE(meta.addField(GAIMetaInfo::create("b", false, std::nullopt, nullptr, nullptr), "k"));
    EXPECT_EQ(meta.metaInfoForKey("k")->urlParameter(), "a");
}

TEST(GAIModel, ReadOnlyFieldsTakeOnlyRawWrites)
{
    GAIModel m(GAIHitMetaModel::sharedInstance());
    LogCapture log;
    // The tracking id is tried by key and as "&tid", so the ampersand form is no way round the
    // read-only rule. Each refusal logs one line, hence the count of 3.
    const struct {
        QString key;
    } refused[] = {{kGAIHitFormatTrackingId}, {"&tid"}, {kGAIHitFormatCacheBuster}};
    for (const auto &c : refused) {
        EXPECT_FALSE(m.setValue("UA-9", c.key)) << c.key.toStdString();
    }
    EXPECT_EQ(log.count("but this field is read-only."), 3);
    EXPECT_TRUE(m.rawSetValue("UA-9", kGAIHitFormatTrackingId, false));
    EXPECT_EQ(m.get("&tid"), "UA-9");
    EXPECT_EQ(m.get(kGAIHitFormatTrackingId), "UA-9");
    // A list is refused because it has no single text form, while the number 5 is accepted and
    // read back as "5".
    EXPECT_FALSE(m.setValue(QVariant(QStringList{"x"}), kGAIHitFormatScreen));
    EXPECT_TRUE(log.contains("Cannot set non-string value"));
    EXPECT_TRUE(m.setValue(5, "eventValue"));
    EXPECT_EQ(m.get("eventValue"), "5");
}

TEST(GAIModel, OneHitValuesGoWithTheNextHitOnly)
{
    GAIModel m = trackerLikeModel();
    m.setValue("Main", kGAIHitFormatScreen);
    // The last argument limits the value to one hit. "&xx" names the URL parameter directly, so it
    // reaches the hit as "xx".
    m.setValue("custom", "&xx", true);
    m.setValue(QVariant(), kGAIHitFormatScreen, true); // masks the screen for one hit
    auto first = GAIHitBuilder::hitWithType("event", m);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->value("xx"), "custom");
    EXPECT_FALSE(first->contains("cd"));
    EXPECT_EQ(first->value("t"), "event");
    // The second build sees only the lasting values: "xx" is gone and "Main" is back, because the
    // null masked the screen without replacing it.
    auto second = GAIHitBuilder::hitWithType("event", m);
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->contains("xx"));
    EXPECT_EQ(second->value("cd"), "Main");
    // Plain keys no field describes stay in the model but are never sent.
    m.setValue("kept", "unknownKey");
    EXPECT_EQ(m.get("unknownKey"), "kept");
}

TEST(GAIModel, AssumedValuesAreLeftOut)
{
    // A value equal to the field's assumed value is omitted from the hit. The sample rate assumes
    // "100", so 100 is left out and 50 is sent.
    const struct {
        QString key;
        QString value;
        bool sent;
    } cases[] = {{kGAIHitFormatAnonymizeIp, "0", false},
                 {kGAIHitFormatAnonymizeIp, "1", true},
                 {kGAIHitFormatSampleRate, "100", false},
                 {kGAIHitFormatSampleRate, "50", true}};
    for (const auto &c : cases) {
        GAIModel m = trackerLikeModel();
        m.setValue(c.value, c.key);
        const auto hit = GAIHitBuilder::hitWithType("event", m);
        ASSERT_TRUE(hit);
        const QString parameter = GAIHitFormat::urlParameterForKey(c.key);
        EXPECT_EQ(hit->contains(parameter), c.sent) << c.key.toStdString() << "=" << c.value.toStdString();
    }
}

TEST(GAIHitBuilder, RequiredParametersPerType)
{
    // The extras come before the five common parameters, and the list comparison is
    // order-sensitive. An unknown type such as "whatever" needs just the common five.
    const struct {
        QString type;
        QStringList extra;
    } cases[] = {{"appview", {"description"}},
                 {"event", {}},
                 {"social", {"socialNetwork", "socialAction"}},
                 {"tran", {"transactionId"}},
                 {"item", {"transactionId", "itemName"}},
                 {"exception", {}},
                 {"timing", {}},
                 {"whatever", {}}};
    for (const auto &c : cases)
        EXPECT_EQ(GAIHitBuilder::requiredParametersForHitType(c.type),
                  c.extra + QStringList({"apiVersion", "trackingId", "clientId", "appName", "hitType"}))
            << c.type.toStdString();

    GAIModel m = trackerLikeModel();
    m.setValue("gone", "&one", true);
    LogCapture log;
    // The model lacks only the screen description, so "event" would build from it but "appview"
    // gives nothing and logs the missing key.
    EXPECT_EQ(GAIHitBuilder::hitWithType("appview", m), std::nullopt);
    EXPECT_TRUE(log.contains("ERROR: Missing parameter(s): description"));
    EXPECT_EQ(m.get("&one"), std::nullopt); // one-hit values are gone all the same
}

} // namespace
