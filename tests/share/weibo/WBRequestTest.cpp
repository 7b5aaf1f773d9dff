/*
 * Checks how WBRequest places its parameters on the wire and how it turns a reply into one outcome
 * for its delegate. The address and form helpers are tested alone, while most other tests send
 * requests to a loopback server and compare bytes. GET puts parameters into the address; POST puts
 * them into the body, as a form for kind 1 and as multipart for kind 2. After connect() the
 * delegate hears a result or an error, unless disconnect() comes first. Code 100 stands for an
 * error told by the service and 101 for a body that can't be used, while transport failures have a
 * domain of their own.
 */
#include "WBRequest.h"
#include "WeiboTestSupport.h"

#include "TQJSON.h"

#include <QBuffer>
#include <QImage>

namespace {

struct RecordingDelegate : WBRequestDelegate
{
    QList<JsonValue> results;
    QList<ShareError> errors;
    // Reply bodies as they arrived, before they are judged. They are no outcome in themselves, so
    // calls() leaves them out.
    QList<QByteArray> raw;
    void requestDidReceiveRawData(WBRequest *, const QByteArray &data) override { raw << data; }
    void requestDidFailWithError(WBRequest *, const ShareError &error) override { errors << error; }
    void requestDidFinishLoadingWithResult(WBRequest *, const JsonValue &result) override { results << result; }
    // Results and errors together. Waiting for the sum lets a test go on after either outcome, so
    // that a wrong one fails a check and not the wait.
    int calls() const { return int(results.size() + errors.size()); }
};

// The expected picture bytes are made at run time with Qt's own writer, because PNG output may
// differ between Qt builds. QBuffer writes straight into the array, so it needs no closing before
// the return.
QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class WBRequestTest : public WeiboServiceFixture
{
protected:
    // Creates the request and connects it at once. The caller has to keep the returned pointer,
    // since dropping it destroys the request while it is still running.
    std::unique_ptr<WBRequest> start(const QString &method, const WBParams &params, int kind,
                                     const QString &path = QStringLiteral("/2/x.json"), const WBHeaders &headers = {})
    {
        std::unique_ptr<WBRequest> r(WBRequest::requestWithURL(server.url(path).toString(), method, params, kind,
                                                               headers, &delegate));
        r->connect();
        return r;
    }
    RecordingDelegate delegate;
};

} // namespace

TEST(WBRequestAddress, GetAddressesCarryTheFormEncoding)
{
    const WBParams ab{{QStringLiteral("a"), QStringLiteral("1 2")}, {QStringLiteral("b"), 7},
                      {QStringLiteral("c"), QStringLiteral("x/y")}};
    // A GET address gets its question mark even without parameters, and a query that is already
    // there is continued with "&". POST and the lower-case "get" leave the address as it was.
    const struct
    {
        QString url;
        WBParams params;
        QString method;
        QString out;
    } cases[] = {
        {QStringLiteral("https://h/p"), {}, QStringLiteral("GET"), QStringLiteral("https://h/p?")},
        {QStringLiteral("https://h/p?k=v"), ab, QStringLiteral("GET"), QStringLiteral("https://h/p?k=v&a=1%202&c=x%2Fy")},
        {QStringLiteral("https://h/p"), ab, QStringLiteral("POST"), QStringLiteral("https://h/p")},
        {QStringLiteral("https://h/p"), ab, QStringLiteral("get"), QStringLiteral("https://h/p")}, // case-sensitive
    };
    for (const auto &c : cases)
        EXPECT_EQ(WBRequest::serializeURL(c.url, c.params, c.method), c.out) << c.out.toStdString();
    // A number is no text: left out of forms without a word.
    EXPECT_EQ(WBRequest::stringFromDictionary(ab), QStringLiteral("a=1%202&c=x%2Fy"));
    EXPECT_EQ(WBRequest::stringFromDictionary({}), QString());
}

TEST(WBRequestAddress, TheTokenIsAddedOrReplaced)
{
    // The token given here wins over one already among the parameters. It replaces the old value
    // without adding a second entry, so "old" is gone and the name appears once.
    std::unique_ptr<WBRequest> r(WBRequest::requestWithAccessToken(
        QStringLiteral("T"), QStringLiteral("https://h/p"), QStringLiteral("POST"),
        {{QStringLiteral("access_token"), QStringLiteral("old")}, {QStringLiteral("s"), QStringLiteral("v")}}, 1, {},
        nullptr));
    EXPECT_EQ(WBRequest::stringFromDictionary(r->params()), QStringLiteral("access_token=T&s=v"));
}

TEST_F(WBRequestTest, WireFormsAreByteExactAndCarryNoAuthorization)
{
    server.setDefaultReply(LoopbackHttpServer::Reply::withStatus(200, "{}"));
    // Three requests run at the same time and may reach the server in any order. They are told
    // apart below by method and content type, not by index.
    auto get = start(QStringLiteral("GET"), {{QStringLiteral("uid"), QStringLiteral("4 2")}}, 1);
    auto form = start(QStringLiteral("POST"), {{QStringLiteral("status"), QStringLiteral("a b&c/d 微")},
                                               {QStringLiteral("n"), 3}}, 1);
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    // The picture stands first on purpose of the order check: in the body the texts come first,
    // and pic and raw follow in their own order.
    auto multi = start(QStringLiteral("POST"),
                       {{QStringLiteral("pic"), QVariant::fromValue(image)},
                        {QStringLiteral("status"), QStringLiteral("hi & bye")},
                        {QStringLiteral("n"), 3},
                        {QStringLiteral("raw"), QByteArray("\x01\x02", 2)}},
                       2);
    ASSERT_TRUE(server.waitForRequests(3));
    ASSERT_TRUE(waitFor([&] { return delegate.calls() == 3; }));
    EXPECT_EQ(delegate.results.size(), 3);

    for (const auto &r : server.requests()) {
        EXPECT_TRUE(r.header("Authorization").isEmpty());
        EXPECT_EQ(r.path, QStringLiteral("/2/x.json"));
    }
    const auto requests = server.requests();
    // With no match this returns an empty request, so the comparisons that follow fail with a
    // readable difference.
    const auto find = [&](const QByteArray &contentTypeStart) {
        for (const auto &r : requests)
            if (r.header("Content-Type").startsWith(contentTypeStart))
                return r;
        return LoopbackHttpServer::Request{};
    };
    // Found by its method, since find() needs a content type to go by.
    LoopbackHttpServer::Request getRequest;
    for (const auto &r : requests)
        if (r.method == "GET")
            getRequest = r;
    EXPECT_EQ(getRequest.target, QByteArray("/2/x.json?uid=4%202"));
    EXPECT_TRUE(getRequest.body.isEmpty());

    const auto f = find("application/x-www-form-urlencoded");
    EXPECT_EQ(f.method, QByteArray("POST"));
    // The number n is left out of a form, and the last character goes out as its three UTF-8 bytes
    // E5 BE AE.
    EXPECT_EQ(f.body, QByteArray("status=a%20b%26c%2Fd%20%E5%BE%AE"));

    const auto m = find("multipart/form-data");
    EXPECT_EQ(m.header("Content-Type"),
              QByteArray("multipart/form-data; boundary=293iosfksdfkiowjksdf31jsiuwq003s02dsaffafass3qw"));
    // A delimiter is the boundary with two dashes in front, and the closing one has two more
    // behind it.
    const QByteArray b = "--293iosfksdfkiowjksdf31jsiuwq003s02dsaffafass3qw";
    // Text parts first in their order (a number as its text), then the byte parts.
    const QByteArray expected = b + "\r\nContent-Disposition: form-data; name=\"status\"\r\n\r\nhi & bye\r\n"
        + b + "\r\nContent-Disposition: form-data; name=\"n\"\r\n\r\n3\r\n"
        + b + "\r\nContent-Disposition: form-data; name=\"pic\"; filename=\"file.png\"\r\n"
              "Content-Type: image/png\r\nContent-Transfer-Encoding: binary\r\n\r\n" + png(image) + "\r\n"
        + b + "\r\nContent-Disposition: form-data; name=\"raw\"\r\n"
              "Content-Type: content/unknown\r\nContent-Transfer-Encoding: binary\r\n\r\n\x01\x02"
        + "\r\n" + b + "--\r\n";
    // Unlike the form, multipart keeps the number n and leaves "hi & bye" unescaped, because the
    // parts are separated by the boundary and not by "&". The image is named and typed as a PNG,
    // while plain bytes get no file name.
    EXPECT_EQ(m.body, expected);
}

TEST_F(WBRequestTest, MultipartTextsOnlyStillEndWithTheClosingDelimiter)
{
    // Never connected: postBody() builds the body by itself, so neither a server nor a delegate is
    // needed.
    std::unique_ptr<WBRequest> r(WBRequest::requestWithURL(QStringLiteral("https://h/p"), QStringLiteral("POST"),
                                                           {{QStringLiteral("a"), QStringLiteral("1")}}, 2, {}, nullptr));
    EXPECT_EQ(r->postBody(), QByteArray("--293iosfksdfkiowjksdf31jsiuwq003s02dsaffafass3qw\r\n"
                                        "Content-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n"
                                        "--293iosfksdfkiowjksdf31jsiuwq003s02dsaffafass3qw--\r\n"));
}

TEST_F(WBRequestTest, RepliesAreJudgedByTheirBodyNotTheirStatus)
{
    // An error_code other than 200, whether number or text, gives 100. A body that isn't a JSON
    // object or array gives 101, which covers an empty reply, HTML, a lone string and broken
    // UTF-8. So status 500 with an id succeeds, while status 200 with no body fails.
    const struct
    {
        int status;
        QByteArray body;
        int errorCode; // 0: success
        QString info;
    } cases[] = {
        {200, "{\"id\":1}", 0, {}},
        {200, "[1,2]", 0, {}},
        {200, "{\"error_code\":200}", 0, {}},
        {500, "{\"id\":1}", 0, {}},
        {400, "{\"error_code\":21327,\"error\":\"expired_token\"}", 100, QStringLiteral("expired_token")},
        {200, "{\"error_code\":\"10013\"}", 100, QStringLiteral("10013")},
        {200, "", 101, QStringLiteral("200")},
        {502, "<html>bad gateway</html>", 101, QStringLiteral("200")},
        {200, "\"just text\"", 101, QStringLiteral("200")},
        {200, "\xff\xfe{}", 101, QStringLiteral("200")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        // A new recorder for each row keeps the counts at one. It is declared before the request,
        // so it is destroyed after it and outlives any callback.
        RecordingDelegate d;
        server.enqueue(QStringLiteral("/2/r.json"), LoopbackHttpServer::Reply::withStatus(c.status, c.body));
        std::unique_ptr<WBRequest> r(WBRequest::requestWithURL(server.url(QStringLiteral("/2/r.json")).toString(),
                                                               QStringLiteral("GET"), {}, 1, {}, &d));
        r->connect();
        ASSERT_TRUE(waitFor([&] { return d.calls() == 1; }));
        // The raw body is handed on once whatever the verdict, and unchanged, even where it is
        // empty or can't be parsed.
        ASSERT_EQ(d.raw.size(), 1);
        EXPECT_EQ(d.raw[0], c.body);
        if (c.errorCode == 0) {
            EXPECT_EQ(d.results.size(), 1);
        } else {
            ASSERT_EQ(d.errors.size(), 1);
            EXPECT_EQ(d.errors[0].domain, QStringLiteral("WeiBoSDKErrorDomain"));
            EXPECT_EQ(d.errors[0].code, c.errorCode);
            // When the service sends no error text, its code has to show up here: the row with
            // "10013" has nothing else to report.
            EXPECT_TRUE(d.errors[0].description.contains(c.info)) << d.errors[0].description.toStdString();
        }
    }
}

TEST_F(WBRequestTest, DisconnectDuringAStallReportsNothing)
{
    server.enqueue(QStringLiteral("/2/x.json"), LoopbackHttpServer::Reply::stall());
    auto r = start(QStringLiteral("POST"), {{QStringLiteral("status"), QStringLiteral("x")}}, 1);
    // The request must have arrived first, so that disconnect() cuts an exchange in progress and
    // not one that is still waiting to be sent.
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_TRUE(r->isInFlight());
    r->disconnect();
    EXPECT_FALSE(r->isInFlight());
    server.close(); // the connection drops too: still nothing may follow
    // Silence can't be waited for, so the pause gives late signals from the dropped connection
    // time to arrive before the counts are read.
    settle();
    EXPECT_EQ(delegate.calls(), 0);
    EXPECT_TRUE(delegate.raw.isEmpty());
}

// The method comes before the body kind. A POST of kind 0 sends its parameters nowhere, a PUT
// drops them even with the form kind, and a GET puts them into the address even with the multipart
// kind.
TEST_F(WBRequestTest, BodyKindsAndMethodsDecideWhereParametersGo)
{
    const WBParams params{{QStringLiteral("status"), QStringLiteral("x")}};
    auto none = start(QStringLiteral("POST"), params, 0, QStringLiteral("/2/none"));
    auto put = start(QStringLiteral("PUT"), params, 1, QStringLiteral("/2/put"));
    auto getWithMultipart = start(QStringLiteral("GET"), params, 2, QStringLiteral("/2/get"));
    ASSERT_TRUE(server.waitForRequests(3));
    // The three arrive in no fixed order, so the path tells which expectation applies.
    for (const auto &r : server.requests()) {
        SCOPED_TRACE(r.target.toStdString());
        if (r.path == QLatin1String("/2/none")) {
            EXPECT_EQ(r.target, QByteArray("/2/none"));
            EXPECT_TRUE(r.body.isEmpty());
        } else if (r.path == QLatin1String("/2/put")) {
            EXPECT_EQ(r.method, QByteArray("PUT"));
            EXPECT_EQ(r.target, QByteArray("/2/put"));
            EXPECT_TRUE(r.body.isEmpty());
        } else {
            EXPECT_EQ(r.target, QByteArray("/2/get?status=x"));
            EXPECT_TRUE(r.body.isEmpty());
        }
    }
}

TEST_F(WBRequestTest, FailuresWithoutAStatusAreTransportErrors)
{
    // A text holding the boundary is refused before anything is sent.
    auto smuggle = start(QStringLiteral("POST"),
                         {{QStringLiteral("status"), QStringLiteral("x\r\n--293iosfksdfkiowjksdf31jsiuwq003s02dsaffafass3qw\r\n")}},
                         2, QStringLiteral("/2/smuggle"));
    // The refusal comes through the delegate like other failures, so callers need no separate
    // check after connect().
    ASSERT_TRUE(waitFor([&] { return delegate.calls() == 1; }));
    ASSERT_EQ(delegate.errors.size(), 1);
    EXPECT_EQ(delegate.errors[0].code, 101);
    EXPECT_EQ(delegate.errors[0].description, QStringLiteral("204"));

    // Closed twice: the network layer may try a dropped connection once more.
    server.enqueue(QStringLiteral("/2/close"), LoopbackHttpServer::Reply::closeConnection());
    server.enqueue(QStringLiteral("/2/close"), LoopbackHttpServer::Reply::closeConnection());
    auto closed = start(QStringLiteral("GET"), {}, 1, QStringLiteral("/2/close"));
    ASSERT_TRUE(waitFor([&] { return delegate.calls() == 2; }));
    // One recorder serves the three requests of this test, so the indexes run on: 0 is the refused
    // text, 1 the closed connection and 2 the timeout.
    EXPECT_EQ(delegate.errors[1].domain, QStringLiteral("WBRequestTransportDomain"));

    // A static setting, so it applies to requests made afterwards and not to a single one. It is
    // set here to keep the stall short.
    WBRequest::setTimeoutMs(200);
    server.enqueue(QStringLiteral("/2/stall"), LoopbackHttpServer::Reply::stall());
    auto stalled = start(QStringLiteral("GET"), {}, 1, QStringLiteral("/2/stall"));
    ASSERT_TRUE(waitFor([&] { return delegate.calls() == 3; }));
    // Transport errors carry the QNetworkReply error value as their code, unlike the 100 and 101
    // used for bodies.
    EXPECT_EQ(delegate.errors[2].code, int(QNetworkReply::TimeoutError));
    EXPECT_EQ(delegate.errors[2].description, QStringLiteral("timed out"));
    // Checked at the end, when two later requests have run their course, so that a late arrival of
    // the refused one would be seen.
    for (const auto &r : server.requests())
        EXPECT_NE(r.path, QStringLiteral("/2/smuggle"));
}

TEST_F(WBRequestTest, TrickledAndFloodedRepliesFailAtTheirDeadlineAndCap)
{
    // One bound per case: a deadline with no cap in reach, or a cap with the deadline far out.
    struct Case
    {
        const char *name;
        LoopbackHttpServer::Reply reply;
        // Limits the whole exchange, not the gap between bytes.
        int deadlineMs;
        QNetworkReply::NetworkError code;
    };
    // The first row sends 7 + 56 + 2 = 65 bytes, one a second. Its gaps of 1000 ms stay below 1500
    // ms, so a timer restarted by each byte would not fire, whereas a deadline for the whole reply
    // does.
    const Case cases[] = {
        {"a byte a second", LoopbackHttpServer::Reply::trickle("{\"id\":\"" + QByteArray(56, '1') + "\"}", 1000), 1500,
         QNetworkReply::TimeoutError},
        {"100 MB", LoopbackHttpServer::Reply::stream(100LL << 20, false), 600000, QNetworkReply::UnknownContentError},
        // Cut at the head, inside the signal the request also handles: no crash, one failure.
        {"5 MB announced", LoopbackHttpServer::Reply::stream(5000000, true), 600000, QNetworkReply::UnknownContentError},
        {"reset after the head", LoopbackHttpServer::Reply::resetAfterHead(1000), 600000, QNetworkReply::RemoteHostClosedError},
        // Qt reads these without end and would not even see the abort: the deadline still holds
        // (well before the head's own bound).
        {"endless header lines", LoopbackHttpServer::Reply::headerFlood(400LL << 20), 1500, QNetworkReply::TimeoutError},
    };
    for (const Case &c : cases) {
        WBRequest::setTimeoutMs(c.deadlineMs);
        RecordingDelegate d;
        server.enqueue(QStringLiteral("/2/x.json"), c.reply);
        // The server's counter runs on from row to row, so each row is measured by the difference.
        const qint64 sentBefore = server.bodyBytesSent();
        std::unique_ptr<WBRequest> r(WBRequest::requestWithURL(server.url(QStringLiteral("/2/x.json")).toString(),
                                                               QStringLiteral("GET"), {}, 1, {}, &d));
        r->connect();
        // The wait of 120000 ms is shorter than the 600000 ms deadline of the middle rows. Those
        // can therefore pass only if the cap or the reset ends them, not the deadline.
        ASSERT_TRUE(waitFor([&] { return d.calls() == 1; }, 120000)) << c.name;
        ASSERT_EQ(d.errors.size(), 1) << c.name;
        EXPECT_EQ(d.errors[0].domain, QStringLiteral("WBRequestTransportDomain")) << c.name;
        EXPECT_EQ(d.errors[0].code, int(c.code)) << c.name << " sent " << server.bodyBytesSent() - sentBefore << " requests " << server.requestCount();
        EXPECT_TRUE(d.raw.isEmpty()) << c.name; // a cut reply is never handed on as data
        // 32 << 20 is 33554432 bytes, about a third of what the 100 MB row has to offer, so the
        // transfer must have been stopped and not merely reported as failed.
        EXPECT_LT(server.bodyBytesSent() - sentBefore, 32LL << 20) << c.name;
    }
}
