#pragma once

#include "EventWait.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QQueue>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <functional>

class QTcpServer;
class QTcpSocket;

// An HTTP/1.1 server on 127.0.0.1 with an ephemeral port, for tests that talk to a service.
//
//   LoopbackHttpServer server;                      // or LoopbackHttpServer(Scheme::Https)
//   ASSERT_TRUE(server.listen());
//   server.enqueue("/collect", LoopbackHttpServer::Reply::withStatus(503)); // per path, in order
//   client.setUrl(server.url("/collect"));
//   ASSERT_TRUE(server.waitForRequests(1));
//   server.requests()[0].body ...
//
// A path with no scripted reply left gets the default reply (200, empty body). Requests are
// recorded in arrival order with method, path, query pairs in wire order, headers and body.
// Connections are kept alive. HTTPS uses the test CA's server certificate (tests/data/tls);
// a client must trust that CA (trustTestCa) exactly as it would any other: verification is
// never switched off. Scheme::HttpsUntrusted serves a self-signed certificate nobody trusts.
// Every wait is bounded; the server lives on the thread that made it.
class LoopbackHttpServer : public QObject
{
    Q_OBJECT
public:
    enum class Scheme { Http, Https, HttpsUntrusted };
    enum class Action {
        Respond, // status line, headers, Content-Length and body (after delayMs)
        Stall,   // read the request, never answer
        Close,   // close the connection without an answer
        Trickle, // status line and headers, then the body one byte every trickleMs
        Stream,  // status line and headers, then streamBytes of filler as fast as the client reads
        ResetAfterHead, // status line, headers announcing streamBytes and a little body, then a reset
        HeaderFlood,    // status line, then streamBytes of header lines that never end the head
    };
    struct Reply {
        int status = 200;
        QList<QPair<QByteArray, QByteArray>> headers; // e.g. {"Location", "/elsewhere"}
        QByteArray body;
        int delayMs = 0;
        Action action = Action::Respond;
        int trickleMs = 1000;
        qint64 streamBytes = 0;
        bool announceLength = true; // Stream: Content-Length, or chunked without it

        static Reply withStatus(int status, const QByteArray &body = {});
        static Reply redirectTo(const QByteArray &location, int status = 307);
        static Reply stall();
        static Reply closeConnection();
        static Reply trickle(const QByteArray &body, int intervalMs = 1000);
        static Reply stream(qint64 bytes, bool announceLength);
        static Reply resetAfterHead(qint64 announcedBytes);
        static Reply headerFlood(qint64 bytes);
    };
    struct Request {
        QByteArray method;
        QByteArray target; // as on the request line
        QString path;
        QList<QPair<QString, QString>> query;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        int connection = 0; // 1, 2, ... per accepted connection
        // The value of the first header with that name (case-insensitive), or empty.
        QByteArray header(const QByteArray &name) const;
    };

    explicit LoopbackHttpServer(Scheme scheme = Scheme::Http, QObject *parent = nullptr);
    ~LoopbackHttpServer() override;

    bool listen();
    void close(); // stops listening and drops every connection
    quint16 port() const;
    QUrl baseUrl() const; // "http(s)://127.0.0.1:<port>"
    QUrl url(const QString &path) const;

    void enqueue(const QString &path, const Reply &reply);
    void setDefaultReply(const Reply &reply);

    QList<Request> requests() const { return m_requests; }
    int requestCount() const { return int(m_requests.size()); }
    void clearRequests() { m_requests.clear(); }
    // Runs the event loop until at least n requests arrived; false after timeoutMs.
    bool waitForRequests(int n, int timeoutMs = kEventWaitMs);
    // From now on every new connection's request bytes are taken in at about this rate (a slow
    // uplink's server side), with small socket buffers so that the client's writes wait for it.
    // Zero: as fast as they come. Call after listen().
    void setReadRate(qint64 bytesPerSecond);
    // Request bytes taken in so far, over every connection.
    qint64 requestBytesRead() const { return m_requestBytesRead; }
    int openConnections() const { return int(m_buffers.size()); }
    int maxOpenConnections() const { return m_maxOpen; }
    // Whether the connection of that number (Request::connection) is still open.
    bool isOpen(int connection) const { return m_connectionIds.values().contains(connection); }
    // Body bytes written by Trickle and Stream replies (header bytes of HeaderFlood) so far.
    qint64 bodyBytesSent() const { return m_bodyBytesSent; }

    // Test-only TLS material (tests/data/tls).
    static QString testDataFile(const QString &name);
    static QSslCertificate testCa();
    // Adds the test CA to the process's default TLS configuration.
    static void trustTestCa();

private:
    void accept();
    void readFrom(QTcpSocket *socket, qint64 most = 0); // most: 0 for all that waits
    bool takeRequest(QTcpSocket *socket, QByteArray &buffer);
    void answer(QTcpSocket *socket, const Request &request);
    void write(QTcpSocket *socket, const Reply &reply);
    void trickle(QTcpSocket *socket, const Reply &reply);
    void stream(QTcpSocket *socket, const Reply &reply);
    void resetAfterHead(QTcpSocket *socket, const Reply &reply);
    // Writes slices of make(n) as the socket drains until `bytes` went out.
    void pump(QTcpSocket *socket, qint64 bytes, std::function<QByteArray(qint64)> make, QByteArray tail);
    static QByteArray head(const Reply &reply, const QByteArray &framing);

    Scheme m_scheme;
    QTcpServer *m_server = nullptr;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QHash<QTcpSocket *, int> m_connectionIds;
    QHash<QString, QQueue<Reply>> m_scripts;
    Reply m_default;
    QList<Request> m_requests;
    int m_connections = 0;
    int m_maxOpen = 0;
    qint64 m_bodyBytesSent = 0;
    qint64 m_readRate = 0;
    qint64 m_requestBytesRead = 0;
};
