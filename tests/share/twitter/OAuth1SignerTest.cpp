/*
 * Tests OAuth 1.0 signing from the inside out: base strings and a signature against known values,
 * then a composer's tweet as it reaches a loopback server, then the keychain items that make
 * sending possible. The fixture directs the Twitter address to the loopback server, replaces the
 * keychain with one in memory and installs its service as the shared one for the composer. Nonce
 * and timestamp differ from tweet to tweet, so the signature is recomputed from the pairs in the
 * received header. The remaining cases limit how long and how much a reply may run.
 */
#include "KeychainTwitterService.h"
#include "EventWait.h"
#include "OAuth1Signer.h"

#include "LoopbackHttpServer.h"
#include "LoopbackOnlyNetworkAccessManager.h"
#include "ManualTimerService.h"
#include "MemorySecretBackend.h"
#include "SFHFKeychainUtils.h"
#include "TwitterRequest.h"
#include "ShareComposerTextView.h"
#include "ZOVAShareController.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

TEST(OAuth1Signer, TheWorkedExampleGivesItsPublishedSignature)
{
    // RFC 5849, section 1.2 (the printer and the photo service).
    const OAuth1Signer::Credentials c{QStringLiteral("dpx95u4j0o4d8s18"), QStringLiteral("kd24iq12o263ja94"),
                                      QStringLiteral("nnch734d00sl2jdk"), QStringLiteral("pfkkdhi9sl3r4s00")};
    const QUrl url(QStringLiteral("http://photos.example.net/photos?file=vacation.jpg&size=original"));
    // The signature itself is not in the list, as it is computed from these pairs. Their order
    // here does not matter because the base string sorts them.
    OAuth1Signer::Params oauth{{QStringLiteral("oauth_consumer_key"), c.consumerKey},
                               {QStringLiteral("oauth_token"), c.token},
                               {QStringLiteral("oauth_signature_method"), QStringLiteral("HMAC-SHA1")},
                               {QStringLiteral("oauth_timestamp"), QStringLiteral("137131202")},
                               {QStringLiteral("oauth_nonce"), QStringLiteral("chapoH")}};
    const QByteArray base = OAuth1Signer::signatureBaseString(QStringLiteral("GET"), url, oauth);
    // The two query pairs are merged with the five oauth pairs and sorted by name, so "file" comes
    // first and "size" last. The joined list is then encoded as a whole, which turns "=" into %3D
    // and "&" into %26.
    EXPECT_EQ(base, QByteArray("GET&http%3A%2F%2Fphotos.example.net%2Fphotos&file%3Dvacation.jpg%26oauth_consumer_key%3D"
                               "dpx95u4j0o4d8s18%26oauth_nonce%3DchapoH%26oauth_signature_method%3DHMAC-SHA1%26"
                               "oauth_timestamp%3D137131202%26oauth_token%3Dnnch734d00sl2jdk%26size%3Doriginal"));
    EXPECT_EQ(OAuth1Signer::signature(base, c.consumerSecret, c.tokenSecret), QStringLiteral("MdnDzJ1jTUFmFwW/IAHpM5tji7G="));
    // Default ports are dropped, others kept; the scheme and host are lower case.
    EXPECT_TRUE(OAuth1Signer::signatureBaseString(QStringLiteral("post"), QUrl(QStringLiteral("HTTPS://Api.Example.com:443/a")), {})
                    .startsWith("POST&https%3A%2F%2Fapi.example.com%2Fa&"));
    EXPECT_TRUE(OAuth1Signer::signatureBaseString(QStringLiteral("GET"), QUrl(QStringLiteral("http://h:8080/a")), {})
                    .startsWith("GET&http%3A%2F%2Fh%3A8080%2Fa&"));
}

TEST(OAuth1Signer, EncodedPathsAndFormQueriesFollowTheRfc)
{
    // RFC 5849 3.4.1.1 and 3.4.1.2: the path is signed as sent (still encoded), and the query
    // is form-encoded, so "+" is a space and "%2B" a plus.
    const OAuth1Signer::Params oauth{{QStringLiteral("oauth_consumer_key"), QStringLiteral("9djdj82h48djs9d2")},
                                     {QStringLiteral("oauth_token"), QStringLiteral("kkg2d1bg8f75shh5")},
                                     {QStringLiteral("oauth_signature_method"), QStringLiteral("HMAC-SHA1")},
                                     {QStringLiteral("oauth_timestamp"), QStringLiteral("137131201")},
                                     {QStringLiteral("oauth_nonce"), QStringLiteral("7d8f3e4a")}};
    // The oauth pairs already sorted and encoded. They stay together in each expected string, with
    // names such as "a2" sorting before them and "q" after.
    const QByteArray oauthPart = "oauth_consumer_key%3D9djdj82h48djs9d2%26oauth_nonce%3D7d8f3e4a%26"
                                 "oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D137131201%26"
                                 "oauth_token%3Dkkg2d1bg8f75shh5";
    struct Case
    {
        const char *method;
        const char *url;
        // Pairs from a form body are signed together with those of the query.
        QByteArray formBody;
        QByteArray expected;
    };
    // In the first row b5 arrives as %3D%253D and decodes to "=%3D". It is encoded once as a
    // value, %3D%253D, and again with the whole list, %253D%25253D. The name a3 occurs twice and
    // is then ordered by value, "2 q" before "a". In the last row the empty piece between "&&" is
    // dropped, and "flag" counts as a name with an empty value.
    const Case cases[] = {
        {"POST", "http://example.com/request?b5=%3D%253D&a3=a&c%40=&a2=r%20b", "c2&a3=2+q",
         "POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D%253D%25253D%26"
         "c%2540%3D%26c2%3D%26" + oauthPart},
        {"GET", "http://EXAMPLE.COM:80/r%20v/X?id=123", {},
         "GET&http%3A%2F%2Fexample.com%2Fr%2520v%2FX&id%3D123%26" + oauthPart},
        {"GET", "https://www.example.net:8080/?q=1", {}, "GET&https%3A%2F%2Fwww.example.net%3A8080%2F&" + oauthPart + "%26q%3D1"},
        {"GET", "http://h/s?p=a+b&p=a%2Bb&&flag", {},
         "GET&http%3A%2F%2Fh%2Fs&flag%3D%26" + oauthPart + "%26p%3Da%2520b%26p%3Da%252Bb"},
    };
    for (const Case &c : cases) {
        // The signer reads the query from the URL itself, but the body pairs have to be handed in
        // with the oauth pairs.
        EXPECT_EQ(OAuth1Signer::signatureBaseString(QString::fromLatin1(c.method), QUrl(QString::fromLatin1(c.url)),
                                                    oauth + OAuth1Signer::formPairs(c.formBody)),
                  c.expected)
            << c.url;
    }
}

namespace {

// Reads the name="value" pairs of an Authorization header into a hash. The leading "OAuth" has no
// quoted value after it and is skipped.
QHash<QString, QString> parseAuthorization(const QByteArray &header)
{
    QHash<QString, QString> pairs;
    static const QRegularExpression pair(QStringLiteral("([a-z_]+)=\"([^\"]*)\""));
    auto it = pair.globalMatch(QString::fromLatin1(header));
    while (it.hasNext()) {
        const auto m = it.next();
        // Values are percent-encoded inside the quotes, so a "+" in a Base64 signature arrives as
        // %2B and must be decoded before it is compared.
        pairs.insert(m.captured(1), QUrl::fromPercentEncoding(m.captured(2).toLatin1()));
    }
    return pairs;
}

class TwitterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        // Follows listen(), so the address handed over belongs to a running server.
        qputenv("ZOVA_TWITTER_URL", server.baseUrl().toString().toUtf8());
        keychain = std::make_shared<MemorySecretBackend>();
        SFHFKeychainUtils::setBackend(keychain);
        service.setNetworkAccessManager(&manager);
        TwitterService::setShared(&service);
    }
    void TearDown() override
    {
        // The shared pointer refers to a member of this fixture, so it must be cleared before the
        // fixture is destroyed.
        TwitterService::setShared(nullptr);
        SFHFKeychainUtils::setBackend(nullptr);
    }
    // With false the token secret is left out, which gives an account that cannot send.
    void putAccount(bool complete = true)
    {
        const QString s = QStringLiteral("ZOVA_Twitter");
        keychain->add(s, QStringLiteral("consumer_key"), s, "ck");
        // OAuth 1.0 joins the two encoded secrets with "&" to form the key. The "&" inside this
        // one therefore has to be encoded, giving cs%261&ts.
        keychain->add(s, QStringLiteral("consumer_secret"), s, "cs&1");
        keychain->add(s, QStringLiteral("token"), s, "tk");
        if (complete)
            keychain->add(s, QStringLiteral("token_secret"), s, "ts");
    }

    LoopbackHttpServer server;
    LoopbackOnlyNetworkAccessManager manager;
    std::shared_ptr<MemorySecretBackend> keychain;
    // Declared last, so it is destroyed before the network manager it points to.
    KeychainTwitterService service;
};

// Builds a composer ready to send, with a small picture and some text. The caller deletes it, and
// the timers must outlive it.
ZOVAShareController *openTwitterComposer(ManualTimerService &timers)
{
    auto *composer = new ZOVAShareController;
    composer->setTimerService(&timers);
    // The index is the target code less one, so 1 stands for Twitter.
    composer->setTitleIndex(1);
    QImage shot(16, 12, QImage::Format_RGB32);
    shot.fill(Qt::darkCyan);
    composer->setScrapImage(shot);
    composer->resize(320, 568);
    composer->loadViewIfNeeded();
    // The last character takes three bytes in UTF-8, so text sent in another encoding would not
    // match in the body.
    composer->contentHolderTextview()->setText(QStringLiteral("tweet 微"));
    return composer;
}

} // namespace

TEST_F(TwitterTest, WithoutAllFourItemsSendDoesNothing)
{
    EXPECT_FALSE(service.canSend());
    putAccount(false);
    EXPECT_FALSE(service.canSend());
    ManualTimerService timers;
    auto *composer = openTwitterComposer(timers);
    QSignalSpy closed(composer, &ZOVAShareController::composerClosed);
    composer->sendButtonAction();
    EXPECT_EQ(closed.count(), 0);
    // Lets events already posted run first, so a request started that way would show in the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(server.requestCount(), 0);
    delete composer;
}

TEST_F(TwitterTest, TheComposersTweetIsSignedAndCarriesMediaThenStatus)
{
    putAccount();
    EXPECT_TRUE(service.canSend());
    ManualTimerService timers;
    auto *composer = openTwitterComposer(timers);
    QSignalSpy closed(composer, &ZOVAShareController::composerClosed);
    composer->sendButtonAction();
    EXPECT_EQ(closed.count(), 1); // closes at once, without waiting for the reply
    ASSERT_TRUE(server.waitForRequests(1));
    const auto r = server.requests()[0];
    EXPECT_EQ(r.method, QByteArray("POST"));
    EXPECT_EQ(r.path, QStringLiteral("/1/statuses/update_with_media.json"));
    const QByteArray type = r.header("Content-Type");
    ASSERT_TRUE(type.startsWith("multipart/form-data; boundary="));
    // Takes everything after the first "=", so the boundary has to be the last parameter and stand
    // without quotes.
    const QByteArray boundary = type.mid(type.indexOf('=') + 1);
    // indexOf gives -1 for a missing part. Requiring media to be at least 0 and status to be
    // greater proves that both exist and that the picture comes first.
    const qsizetype media = r.body.indexOf("name=\"media[]\"");
    const qsizetype status = r.body.indexOf("name=\"status\"");
    ASSERT_GE(media, 0);
    ASSERT_GT(status, media);
    // These bytes open a PNG file, so the picture travels as binary PNG data.
    EXPECT_TRUE(r.body.contains("\x89PNG"));
    EXPECT_TRUE(r.body.contains(QStringLiteral("tweet 微").toUtf8()));
    EXPECT_TRUE(r.body.endsWith("--" + boundary + "--\r\n"));

    // The header verifies against the oauth pairs it names.
    const auto pairs = parseAuthorization(r.header("Authorization"));
    ASSERT_TRUE(r.header("Authorization").startsWith("OAuth "));
    EXPECT_EQ(pairs.value(QStringLiteral("oauth_consumer_key")), QStringLiteral("ck"));
    EXPECT_EQ(pairs.value(QStringLiteral("oauth_token")), QStringLiteral("tk"));
    EXPECT_EQ(pairs.value(QStringLiteral("oauth_signature_method")), QStringLiteral("HMAC-SHA1"));
    // All the pairs in the header except the signature. The multipart body takes no part in
    // signing, so neither the status text nor the picture is added.
    OAuth1Signer::Params signedPairs;
    for (auto it = pairs.cbegin(); it != pairs.cend(); ++it)
        if (it.key() != QLatin1String("oauth_signature"))
            signedPairs.append({it.key(), it.value()});
    const QUrl address = server.url(QStringLiteral("/1/statuses/update_with_media.json"));
    // The secrets are those stored by putAccount(); they are not sent, so they are given here
    // directly.
    EXPECT_EQ(pairs.value(QStringLiteral("oauth_signature")),
              OAuth1Signer::signature(OAuth1Signer::signatureBaseString(QStringLiteral("POST"), address, signedPairs),
                                      QStringLiteral("cs&1"), QStringLiteral("ts")));
    delete composer;
}

TEST_F(TwitterTest, TrickledAndFloodedRepliesEndAsFailuresAtTheirDeadlineAndCap)
{
    putAccount();
    // One bound per case: a deadline with no cap in reach, or a cap with the deadline far out.
    using namespace std::chrono_literals;
    const QString path = QString::fromLatin1(TwitterRequest::kUploadPath);
    struct Case
    {
        const char *name;
        LoopbackHttpServer::Reply reply;
        std::chrono::milliseconds deadline;
    };
    // The trickled JSON has 7 + 56 + 2 = 65 bytes, so at one a second it needs over a minute
    // against a deadline of 1.5 seconds. The other rows have 600 seconds, so they must end through
    // the size cap or the reset.
    const Case cases[] = {
        {"a byte a second", LoopbackHttpServer::Reply::trickle("{\"id\":\"" + QByteArray(56, '1') + "\"}", 1000), 1500ms},
        {"100 MB", LoopbackHttpServer::Reply::stream(100LL << 20, false), 600s},
        {"5 MB announced", LoopbackHttpServer::Reply::stream(5000000, true), 600s},
        {"reset after the head", LoopbackHttpServer::Reply::resetAfterHead(1000), 600s},
    };
    for (const Case &c : cases) {
        service.setTimeout(c.deadline);
        server.enqueue(path, c.reply);
        // The server's byte count adds up over the rows, so each row measures the difference.
        const qint64 sentBefore = server.bodyBytesSent();
        std::optional<int> status;
        QByteArray body;
        service.post(TwitterRequest::build(QImage(), QStringLiteral("hi")), [&](int s, const QByteArray &b) {
            status = s;
            body = b;
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return status.has_value(); }, kEventWaitMs)) << c.name;
        EXPECT_EQ(*status, 0) << c.name; // no answer, whatever status line came first
        EXPECT_TRUE(body.isEmpty()) << c.name;
        // 32 MiB is well under the 100 MiB on offer, yet leaves room for data already in socket
        // buffers when the client stops reading.
        EXPECT_LT(server.bodyBytesSent() - sentBefore, 32LL << 20) << c.name;
    }
}

// The keychain items that keep a tweet from being sent are named, in their order; an empty
// item counts as missing.
TEST(KeychainTwitterService, NamesTheMissingKeychainItems)
{
    struct Case
    {
        QStringList stored;   // with a value
        QStringList empty;    // present without a value
        // Listed in the order of "all", not in the order of storing.
        QStringList missing;
    };
    const QStringList all{"consumer_key", "consumer_secret", "token", "token_secret"};
    const Case cases[] = {
        {{}, {}, all},
        {{"consumer_key", "token"}, {}, {"consumer_secret", "token_secret"}},
        {{"consumer_key", "consumer_secret", "token"}, {"token_secret"}, {"token_secret"}},
        {all, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.join(' ').toStdString());
        // A new store for each row, so items from an earlier row cannot fill a gap.
        auto memory = std::make_shared<MemorySecretBackend>();
        SFHFKeychainUtils::setBackend(memory);
        for (const QString &account : c.stored)
            SFHFKeychainUtils::storeUsername(account, QStringLiteral("v-") + account, QStringLiteral("ZOVA_Twitter"), true);
        for (const QString &account : c.empty)
            memory->putItemWithoutData(QStringLiteral("ZOVA_Twitter"), account);
        KeychainTwitterService service;
        EXPECT_EQ(service.missingItems(), c.missing);
        // Sending is possible exactly when the list of missing items is empty.
        EXPECT_EQ(service.canSend(), c.missing.isEmpty());
        EXPECT_EQ(service.keychainService(), QStringLiteral("ZOVA_Twitter"));
        SFHFKeychainUtils::setBackend(nullptr);
    }
}
