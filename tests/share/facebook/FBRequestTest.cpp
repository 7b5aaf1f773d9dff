/*
 * Checks FBRequest in two ways: its address builder and its reply parser are called directly over
 * tables, and complete requests are sent to a loopback HTTP server. In the second kind, send()
 * builds a request and connects it, the request reports to a recording delegate, and the test
 * spins the event loop until that delegate holds a result or an error. The order of recorded
 * events is then compared as a list, together with what the server received. Replies have to be
 * queued before the wait, and a test that sends several requests needs a fresh delegate for the
 * next one.
 */
#include "FacebookTestSupport.h"
#include "EventWait.h"

#include "LogCapture.h"
#include "PercentEncoding.h"

#include <QBuffer>
#include <QNetworkReply>
#include <QImage>

namespace {

using Pairs = QList<QPair<QString, QString>>;

TEST(FBRequestAddressTest, SerialisesTextPairsAfterTheRightJoint)
{
    const struct
    {
        QString base;
        FBParams params;
        QString method;
        QString expected;
    } cases[] = {
        {"https://g/me", {{"format", "json"}, {"sdk", "ios"}}, "GET", "https://g/me?format=json&sdk=ios"},
        {"https://g/me?x=1", {{"format", "json"}}, "GET", "https://g/me?x=1&format=json"},
        {"https://g/me", {}, "GET", "https://g/me?"},
        {"https://g/me", {{"message", "a b&c=d/e?f"}}, "POST", "https://g/me?message=a%20b%26c%3Dd%2Fe%3Ff"},
        {"https://g/me", {{"k y", "\u00e9"}}, "GET", "https://g/me?k y=%C3%A9"}, // keys as they are
    };
    for (const auto &c : cases)
        EXPECT_EQ(FBRequest::serializeURL(c.base, c.params, c.method), c.expected) << c.expected.toStdString();

    // Images and byte blocks never go into the address; a GET says it drops them.
    FBParams withFile{{"a", "1"}};
    // Two parameters that are not text, one of each kind, which is why the GET below logs two
    // lines.
    withFile.set("source", QImage(2, 2, QImage::Format_RGB32));
    withFile.set("blob", QByteArray("x"));
    LogCapture log;
    EXPECT_EQ(FBRequest::serializeURL("https://g/p", withFile, "POST"), "https://g/p?a=1");
    // The capture adds up over both calls, so the silent POST has to be checked before the GET
    // writes its lines.
    EXPECT_EQ(log.count("can not use GET to upload a file"), 0);
    EXPECT_EQ(FBRequest::serializeURL("https://g/p", withFile, "GET"), "https://g/p?a=1");
    EXPECT_EQ(log.count("can not use GET to upload a file"), 2);
}

TEST(FBRequestParseTest, ReplyTableDecidesResultOrError)
{
    // Load means a value and no error, Fail means an error, and Raw means neither: the body was no
    // usable JSON, and a full request then hands its bytes to the delegate instead.
    enum Outcome { Load, Fail, Raw };
    // Code 10000 appears where the reply gives no code of its own. An "error_code" may be a number
    // or a digit string: 190 stays 190 and "17" becomes 17. A bare JSON string counts as Raw
    // although it is valid JSON.
    const struct
    {
        QByteArray body;
        Outcome outcome;
        int code;
        QString message;
    } cases[] = {
        {"true", Load, 0, {}},
        {"false", Fail, 10000, "This operation can not be completed"},
        {"[1,2]", Load, 0, {}},
        {R"({"error":{"type":"OAuthException","message":"bad token"}})", Fail, 10000, "bad token"},
        {R"({"error_code":190,"error_msg":"expired"})", Fail, 190, "expired"},
        {R"({"error_code":"17"})", Fail, 17, {}},
        {R"({"error_msg":"soft","id":"1"})", Fail, 10000, "soft"},  // result and error: the error wins
        {R"({"error_reason":"why"})", Fail, 10000, {}},
        {R"({"id":"1"})", Load, 0, {}},
        {"<html>503</html>", Raw, 0, {}},
        {"", Raw, 0, {}},
        {"\"text\"", Raw, 0, {}},
        {"tru", Raw, 0, {}},
        {"\xff\xfe{}", Raw, 0, {}},
    };
    for (const auto &c : cases) {
        // Declared inside the loop, so an error from one row cannot be taken for the next row's.
        std::optional<ShareError> error;
        const std::optional<JsonValue> result = FBRequest::parseJsonResponse(c.body, &error);
        SCOPED_TRACE(c.body.toStdString());
        EXPECT_EQ(error.has_value(), c.outcome == Fail);
        if (error) {
            EXPECT_EQ(error->domain, "facebookErrDomain");
            EXPECT_EQ(error->code, c.code);
            EXPECT_EQ(error->description, c.message);
        }
        if (c.outcome == Load) {
            EXPECT_TRUE(result.has_value());
        }
        if (c.outcome == Raw) {
            EXPECT_FALSE(result.has_value());
        }
    }
    std::optional<ShareError> none;
    // A bare true has no keys, so the parser wraps it under "result" and the caller still gets an
    // object.
    EXPECT_EQ(*FBRequest::parseJsonResponse("true", &none), JsonValue::object({{"result", "true"}}));
}

class FBRequestTest : public FacebookServerTest
{
protected:
    // Gives back the shared pointer of a request that is already running. A test may drop it, as
    // the first one does, or hold it to question the request later.
    std::shared_ptr<FBRequest> send(const QString &path, FBParams params, const QString &method)
    {
        auto r = FBRequest::getRequestWithParams(std::move(params), method, &delegate, server.url(path).toString());
        r->connect();
        return r;
    }
    // Shared by the requests of one test. done() stays true once a result or error is stored, so
    // without a new recorder the next wait would end at once on the old outcome.
    RecordingRequestDelegate delegate;
};

TEST_F(FBRequestTest, GetSendsQueryPairsAndUserAgentWithoutBody)
{
    server.enqueue("/me", LoopbackHttpServer::Reply::withStatus(200, R"({"id":"42"})"));
    std::weak_ptr<FBRequest> weak = send("/me", {{"format", "json"}, {"sdk", "ios"}, {"sdk_version", "2"}, {"access_token", "T/K"}}, "GET");
    // Nobody holds the request any more: it keeps itself alive until it has reported.
    ASSERT_TRUE(waitFor([&] { return delegate.done(); }));
    // value(0) yields an empty request if none arrived, so the checks below fail instead of
    // reading past the list.
    const auto rq = server.requests().value(0);
    EXPECT_EQ(rq.method, "GET");
    EXPECT_EQ(rq.path, "/me");
    EXPECT_EQ(rq.query, (Pairs{{"format", "json"}, {"sdk", "ios"}, {"sdk_version", "2"}, {"access_token", "T/K"}}));
    // The query pairs are already decoded, so the escaping can be seen just in the raw target:
    // "T/K" travels as "T%2FK".
    EXPECT_TRUE(rq.target.endsWith("access_token=T%2FK"));
    EXPECT_EQ(rq.header("User-Agent"), "FacebookConnect");
    EXPECT_TRUE(rq.body.isEmpty());
    EXPECT_EQ(delegate.events, (QStringList{"loading", "response 200", "raw", "load"}));
    EXPECT_EQ(std::get<JsonValue>(*delegate.loaded), JsonValue::object({{"id", "42"}}));
    // One turn of the event loop lets the request let go of itself after its last report; the weak
    // pointer is looked at after that.
    QTest::qWait(0);
    EXPECT_TRUE(weak.expired());
}

TEST_F(FBRequestTest, PostSendsByteExactMultipartBodyWithImageAndBytes)
{
    // The pixel format matters at the end, where the decoded picture is converted back to ARGB32
    // to be compared.
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(QColor(10, 20, 30));
    FBParams params{{"message", "Hi there & \u00e9"}, {"format", "json"}};
    params.set("source", image);
    // The length is given because the first byte is zero: taken as a C string the block would be
    // empty instead of 5 bytes long.
    params.set("blob", QByteArray("\x00\x01raw", 5));
    params.set("sdk", QStringLiteral("ios")); // a text after the files still goes with the texts
    server.enqueue("/42/feed", LoopbackHttpServer::Reply::withStatus(200, R"({"id":"42_1"})"));
    auto r = send("/42/feed", params, "POST");
    ASSERT_TRUE(waitFor([&] { return delegate.done(); }));

    // Encodes the same image with Qt's PNG writer and default settings. The expected body holds
    // these bytes, so a request that encoded with another quality or format would no longer match.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const QByteArray b = "3i2ndDfv2rTHiSisAbouNdArYfORhtTPEefj3q2f";
    // Texts come first and files after them, each group in the order it was set, so "sdk" moves
    // ahead of "source". A text part carries name=, a file part filename= and a content type, and
    // the same delimiter line follows each part, the last one included.
    const QByteArray expected = "--" + b + "\r\n"
        "Content-Disposition: form-data; name=\"message\"\r\n\r\nHi there & \xc3\xa9\r\n--" + b + "\r\n"
        "Content-Disposition: form-data; name=\"format\"\r\n\r\njson\r\n--" + b + "\r\n"
        "Content-Disposition: form-data; name=\"sdk\"\r\n\r\nios\r\n--" + b + "\r\n"
        "Content-Disposition: form-data; filename=\"source\"\r\nContent-Type: image/png\r\n\r\n" + png + "\r\n--" + b + "\r\n"
        "Content-Disposition: form-data; filename=\"blob\"\r\nContent-Type: content/unknown\r\n\r\n" + QByteArray("\x00\x01raw", 5)
        + "\r\n--" + b + "\r\n";
    const auto rq = server.requests().value(0);
    EXPECT_EQ(rq.method, "POST");
    EXPECT_EQ(rq.header("Content-Type"), "multipart/form-data; boundary=" + b);
    EXPECT_EQ(rq.body, expected);
    EXPECT_FALSE(rq.body.endsWith("--" + b + "--\r\n"));
    // A POST repeats its texts in the address as well as in the body; the image and the bytes
    // appear in the body alone.
    EXPECT_EQ(rq.query, (Pairs{{"message", "Hi there & \u00e9"}, {"format", "json"}, {"sdk", "ios"}}));
    EXPECT_TRUE(rq.target.contains("message=Hi%20there%20%26%20%C3%A9"));
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(png, "PNG"));
    // The PNG reader may choose another pixel format for an opaque picture, and images of
    // different formats need not compare equal.
    EXPECT_EQ(decoded.convertToFormat(QImage::Format_ARGB32), image);
}

TEST_F(FBRequestTest, GetDropsImageWithLogLineAndStillSends)
{
    FBParams params{{"a", "1"}};
    params.set("source", QImage(1, 1, QImage::Format_RGB32));
    LogCapture log;
    auto r = send("/p", params, "GET");
    ASSERT_TRUE(waitFor([&] { return delegate.done(); }));
    EXPECT_TRUE(log.contains("can not use GET to upload a file"));
    EXPECT_EQ(server.requests().value(0).query, (Pairs{{"a", "1"}}));
    EXPECT_TRUE(server.requests().value(0).body.isEmpty());
}

TEST_F(FBRequestTest, StatusDoesNotDecideOnlyTheBodyDoes)
{
    // A 500 with a plain object loads and a 404 fails because of its error_code. The 502 loads
    // too, as raw bytes, since HTML gives the parser neither a value nor an error.
    const struct
    {
        LoopbackHttpServer::Reply reply;
        QStringList events;
    } cases[] = {
        {LoopbackHttpServer::Reply::withStatus(500, R"({"id":"1"})"), {"loading", "response 500", "raw", "load"}},
        {LoopbackHttpServer::Reply::withStatus(404, R"({"error_code":803})"), {"loading", "response 404", "raw", "fail"}},
        {LoopbackHttpServer::Reply::withStatus(502, "<html>bad gateway</html>"), {"loading", "response 502", "raw", "load"}},
    };
    for (const auto &c : cases) {
        // Clears the outcome of the row before, which would otherwise satisfy the wait
        // immediately.
        delegate = RecordingRequestDelegate();
        server.enqueue("/s", c.reply);
        auto r = send("/s", {}, "GET");
        ASSERT_TRUE(waitFor([&] { return delegate.done(); }));
        EXPECT_EQ(delegate.events, c.events);
    }
    // The delegate still holds the last row here, so the result must be the byte array side of the
    // variant and not a JsonValue.
    EXPECT_EQ(std::get<QByteArray>(*delegate.loaded), "<html>bad gateway</html>");
}

TEST_F(FBRequestTest, RedirectDeliversOnlyTheFinalBody)
{
    LoopbackHttpServer::Reply redirect = LoopbackHttpServer::Reply::redirectTo("/final", 302);
    // The redirect gets a valid JSON body of its own. If it were delivered, or joined to the final
    // one, the comparison of the raw bytes would show it.
    redirect.body = R"({"id":"first"})";
    server.enqueue("/start", redirect);
    server.enqueue("/final", LoopbackHttpServer::Reply::withStatus(200, R"({"id":"final"})"));
    auto r = send("/start", {}, "GET");
    ASSERT_TRUE(waitFor([&] { return delegate.done(); }));
    EXPECT_EQ(delegate.raw, R"({"id":"final"})");
    EXPECT_EQ(std::get<JsonValue>(*delegate.loaded), JsonValue::object({{"id", "final"}}));
}

TEST_F(FBRequestTest, TransportFailuresFailWithoutLoad)
{
    // Short enough for the stalled reply to run into it. The setting is static, and TearDown puts
    // the default back.
    FBRequest::setTimeout(std::chrono::milliseconds(500));
    server.enqueue("/stall", LoopbackHttpServer::Reply::stall());
    auto stalled = send("/stall", {}, "GET");
    ASSERT_TRUE(waitFor([&] { return delegate.done(); }));
    EXPECT_EQ(delegate.events, (QStringList{"loading", "fail"}));
    // "facebookErrDomain" marks errors read from a reply body; a transport failure has to carry a
    // different domain so that the two can be told apart.
    EXPECT_NE(delegate.failed->domain, "facebookErrDomain");

    delegate = RecordingRequestDelegate();
    // Every answer a close: the network stack retries a request whose connection closed once.
    server.setDefaultReply(LoopbackHttpServer::Reply::closeConnection());
    auto closed = send("/close", {}, "GET");
    ASSERT_TRUE(waitFor([&] { return delegate.done(); }));
    EXPECT_EQ(delegate.events, (QStringList{"loading", "fail"}));

    delegate = RecordingRequestDelegate();
    // The address is taken while the server still listens, and the request is built by hand
    // because send() would ask the closed server for it.
    const QUrl gone = server.url("/me");
    server.close();
    auto r = FBRequest::getRequestWithParams({}, "GET", &delegate, gone.toString());
    r->connect();
    ASSERT_TRUE(waitFor([&] { return delegate.done(); }));
    EXPECT_EQ(delegate.events, (QStringList{"loading", "fail"}));
}

// The message contains the very delimiter that separates the parts, so a receiver would see it end
// early and a new part begin. The request reports loading and then fails without going out.
TEST_F(FBRequestTest, TextHoldingTheBoundaryIsRefusedBeforeSending)
{
    auto r = send("/42/feed", {{"message", "x\r\n--3i2ndDfv2rTHiSisAbouNdArYfORhtTPEefj3q2f\r\ninjected"}}, "POST");
    ASSERT_TRUE(waitFor([&] { return delegate.done(); }));
    EXPECT_EQ(delegate.events, (QStringList{"loading", "fail"}));
    // Leaves time for a request sent by mistake to reach the server before the count is read.
    QTest::qWait(50);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(FBRequestTest, GoneDelegateHearsNothing)
{
    server.enqueue("/me", LoopbackHttpServer::Reply::withStatus(200, "{}"));
    // Being a QObject too, this delegate can be watched by a guard such as QPointer, which turns
    // null on deletion; the plain recorder offers no such sign.
    struct QObjectDelegate : QObject, RecordingRequestDelegate {};
    auto *d = new QObjectDelegate;
    auto r = FBRequest::getRequestWithParams({}, "GET", d, server.url("/me").toString());
    r->connect();
    // Deleted before the test next runs the event loop, so the reply finds its listener gone.
    delete d;
    ASSERT_TRUE(server.waitForRequests(1));
    // There is no delegate left to ask for done(), so the request itself is held and asked whether
    // it has ended.
    ASSERT_TRUE(waitFor([&] { return !r->loading(); }));
}

} // namespace

TEST_F(FBRequestTest, TrickledAndFloodedRepliesFailAtTheirDeadlineAndCap)
{
    // One bound per case: the trickle meets a deadline with no cap in reach (it would keep a
    // transfer time-out alive for a minute; the deadline counts from the start), the floods a
    // cap with the deadline far out of reach.
    using namespace std::chrono_literals;
    // 7 bytes before the digits, 56 digits and 2 after make 65 bytes. At one byte a second the
    // whole reply would take over a minute, against a deadline of 1.5 seconds.
    const QByteArray json = "{\"id\":\"" + QByteArray(56, '1') + "\"}";
    struct Case
    {
        const char *name;
        LoopbackHttpServer::Reply reply;
        std::chrono::milliseconds deadline;
        QNetworkReply::NetworkError code;
    };
    const Case cases[] = {
        {"a byte a second", LoopbackHttpServer::Reply::trickle(json, 1000), 1500ms, QNetworkReply::TimeoutError},
        {"100 MB", LoopbackHttpServer::Reply::stream(100LL << 20, false), 600s, QNetworkReply::UnknownContentError},
        {"5 MB announced", LoopbackHttpServer::Reply::stream(5000000, true), 600s, QNetworkReply::UnknownContentError},
        {"reset after the head", LoopbackHttpServer::Reply::resetAfterHead(1000), 600s, QNetworkReply::RemoteHostClosedError},
    };
    for (const Case &c : cases) {
        FBRequest::setTimeout(c.deadline);
        delegate = RecordingRequestDelegate();
        server.enqueue("/me", c.reply);
        // The server's count runs on over the rows, so the difference gives this row's bytes.
        const qint64 sentBefore = server.bodyBytesSent();
        auto r = send("/me", {}, "GET");
        ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.done(); }, kEventWaitMs)) << c.name;
        // No "response" is recorded, even in the row whose connection is reset after the head.
        EXPECT_EQ(delegate.events, (QStringList{"loading", "fail"})) << c.name;
        EXPECT_EQ(delegate.failed->code, int(c.code)) << c.name;
        EXPECT_LT(server.bodyBytesSent() - sentBefore, 32LL << 20) << c.name; // stopped, not read through
    }
}
