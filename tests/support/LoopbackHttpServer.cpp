/*
 * Accepts loopback connections, cuts requests out of per-socket buffers and plays back scripted
 * replies. accept() registers a socket, readFrom() appends what arrives, and takeRequest() removes
 * one complete request, records it and hands it to answer(), which picks a reply and runs its
 * action. A socket counts as open while it has an entry in m_buffers. Signals and timers drive all
 * of this, so the owning thread's event loop must turn for anything to happen. listen() comes
 * first, because port(), url() and the socket buffer size set by setReadRate() depend on a live
 * listening socket.
 */
#include "LoopbackHttpServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

#include <sys/socket.h>

namespace {

// Statuses not listed still get a non-empty phrase, so a test can script any number; clients act
// on the number, not the phrase.
QByteArray reasonFor(int status)
{
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
    }
}

// A file that cannot be opened gives empty bytes, which the callers then turn into a null
// certificate or key instead of stopping here.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

QByteArray LoopbackHttpServer::Request::header(const QByteArray &name) const
{
    // The list keeps wire order and duplicates, so the first match wins; an absent header and an
    // empty one look the same to the caller.
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

LoopbackHttpServer::Reply LoopbackHttpServer::Reply::withStatus(int status, const QByteArray &body)
{
    Reply r;
    r.status = status;
    r.body = body;
    return r;
}

LoopbackHttpServer::Reply LoopbackHttpServer::Reply::redirectTo(const QByteArray &location, int status)
{
    Reply r;
    r.status = status;
    r.headers = {{"Location", location}};
    return r;
}

LoopbackHttpServer::Reply LoopbackHttpServer::Reply::stall()
{
    Reply r;
    r.action = Action::Stall;
    return r;
}

LoopbackHttpServer::Reply LoopbackHttpServer::Reply::closeConnection()
{
    Reply r;
    r.action = Action::Close;
    return r;
}

LoopbackHttpServer::Reply LoopbackHttpServer::Reply::trickle(const QByteArray &body, int intervalMs)
{
    Reply r;
    r.body = body;
    r.trickleMs = intervalMs;
    r.action = Action::Trickle;
    return r;
}

LoopbackHttpServer::Reply LoopbackHttpServer::Reply::stream(qint64 bytes, bool announceLength)
{
    Reply r;
    r.streamBytes = bytes;
    r.announceLength = announceLength;
    r.action = Action::Stream;
    return r;
}

// Here streamBytes is only the length promised in Content-Length; the amount really sent is fixed
// in the instance method of the same name.
LoopbackHttpServer::Reply LoopbackHttpServer::Reply::resetAfterHead(qint64 announcedBytes)
{
    Reply r;
    r.streamBytes = announcedBytes;
    r.action = Action::ResetAfterHead;
    return r;
}

LoopbackHttpServer::Reply LoopbackHttpServer::Reply::headerFlood(qint64 bytes)
{
    Reply r;
    r.streamBytes = bytes;
    r.action = Action::HeaderFlood;
    return r;
}

LoopbackHttpServer::LoopbackHttpServer(Scheme scheme, QObject *parent) : QObject(parent), m_scheme(scheme) {}

LoopbackHttpServer::~LoopbackHttpServer()
{
    close();
}

QString LoopbackHttpServer::testDataFile(const QString &name)
{
    // ZOVA_TEST_DATA_DIR must be defined by the build as a string literal, since it is joined to
    // "/tls/" at compile time.
    return QStringLiteral(ZOVA_TEST_DATA_DIR "/tls/") + name;
}

QSslCertificate LoopbackHttpServer::testCa()
{
    return QSslCertificate(readFile(testDataFile(QStringLiteral("ca.pem"))), QSsl::Pem);
}

void LoopbackHttpServer::trustTestCa()
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    const QSslCertificate ca = testCa();
    // The check makes repeated calls harmless: the CA is added once per process. Only
    // configurations taken from the default afterwards contain it, so call this before the client
    // sets up its TLS.
    if (!config.caCertificates().contains(ca)) {
        config.addCaCertificate(ca);
        QSslConfiguration::setDefaultConfiguration(config);
    }
}

bool LoopbackHttpServer::listen()
{
    // Calling listen() again replaces the old server and drops its connections. Scripts, recorded
    // requests and counters stay.
    close();
    if (m_scheme == Scheme::Http) {
        m_server = new QTcpServer(this);
    } else {
        const bool trusted = m_scheme == Scheme::Https;
        const QString cert = testDataFile(trusted ? QStringLiteral("server.pem") : QStringLiteral("untrusted.pem"));
        const QString key = testDataFile(trusted ? QStringLiteral("server.key") : QStringLiteral("untrusted.key"));
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(QSslCertificate(readFile(cert), QSsl::Pem));
        config.setPrivateKey(QSslKey(readFile(key), QSsl::Rsa, QSsl::Pem));
        config.setPeerVerifyMode(QSslSocket::VerifyNone); // no client certificates
        auto *server = new QSslServer(this);
        server->setSslConfiguration(config);
        m_server = server;
    }
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &LoopbackHttpServer::accept);
    // Port 0 lets the system pick a free port, so test programs can run side by side; ask port()
    // or url() for it after each listen().
    return m_server->listen(QHostAddress::LocalHost, 0);
}

void LoopbackHttpServer::close()
{
    // keys() returns a copy, so the loop does not depend on the hash staying unchanged.
    for (QTcpSocket *socket : m_buffers.keys()) {
        // Must come before abort(), which emits disconnected: the handler from accept() would
        // otherwise alter the hashes and schedule the deletion during this loop.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    m_buffers.clear();
    m_connectionIds.clear();
    if (m_server) {
        m_server->close();
        m_server->deleteLater();
        m_server = nullptr;
    }
}

quint16 LoopbackHttpServer::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

QUrl LoopbackHttpServer::baseUrl() const
{
    QUrl url;
    url.setScheme(m_scheme == Scheme::Http ? QStringLiteral("http") : QStringLiteral("https"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port());
    return url;
}

QUrl LoopbackHttpServer::url(const QString &path) const
{
    QUrl url = baseUrl();
    url.setPath(path);
    return url;
}

void LoopbackHttpServer::enqueue(const QString &path, const Reply &reply)
{
    // The key is the bare path: a request for "/collect?v=1" takes its reply from the queue of
    // "/collect".
    m_scripts[path].enqueue(reply);
}

void LoopbackHttpServer::setReadRate(qint64 bytesPerSecond)
{
    m_readRate = bytesPerSecond;
    // Accepted connections take the listening socket's receive buffer, and with it the window
    // they offer from the start.
    const int size = int(std::clamp<qint64>(bytesPerSecond / 50, 4096, 1 << 20));
    // The buffer is about 20 ms of data within fixed bounds: 1000000 bytes per second gives 20000,
    // while 100000 gives 2000 and is raised to 4096. Without a listening socket only the rate is
    // stored.
    if (bytesPerSecond > 0 && m_server && m_server->isListening())
        ::setsockopt(int(m_server->socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}

void LoopbackHttpServer::setDefaultReply(const Reply &reply)
{
    m_default = reply;
}

bool LoopbackHttpServer::waitForRequests(int n, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Client and server may share this thread, so the loop has to process events rather than
    // sleep. n is the total recorded since the last clearRequests(), not a number of further
    // arrivals.
    while (m_requests.size() < n && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return m_requests.size() >= n;
}

void LoopbackHttpServer::accept()
{
    // One signal may stand for several waiting connections, so the queue is emptied each time.
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket *socket = m_server->nextPendingConnection();
        m_buffers.insert(socket, {});
        // Numbers start at 1 and are not reused, not even after close() and a new listen(), so a
        // recorded number keeps meaning one connection.
        m_connectionIds.insert(socket, ++m_connections);
        m_maxOpen = std::max(m_maxOpen, int(m_buffers.size()));
        if (m_readRate > 0) {
            constexpr int kTickMs = 20;
            // One tick's share of the rate: 100000 bytes per second gives 2000 bytes every 20 ms.
            // Rates below 50 would round to 0, which readFrom() takes as "read all", hence the
            // minimum of 1.
            const qint64 slice = std::max<qint64>(1, m_readRate * kTickMs / 1000);
            // Qt takes no more from the kernel than its buffer holds, and the kernel's is small.
            socket->setReadBufferSize(slice);
            // Parented to the socket, so the ticking ends when the socket is deleted.
            auto *tick = new QTimer(socket);
            connect(tick, &QTimer::timeout, this, [this, socket, slice] { readFrom(socket, slice); });
            tick->start(kTickMs);
        } else {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        }
        // Removing the entry is what marks the connection as closed for openConnections(),
        // isOpen() and a delayed reply.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            m_connectionIds.remove(socket);
            socket->deleteLater();
        });
        // Bytes may have arrived before readyRead was connected, and no further signal need come
        // for them. With a read rate set, the timer picks them up.
        if (socket->bytesAvailable() > 0 && m_readRate == 0)
            readFrom(socket);
    }
}

void LoopbackHttpServer::readFrom(QTcpSocket *socket, qint64 most)
{
    auto it = m_buffers.find(socket);
    if (it == m_buffers.end())
        return;
    const QByteArray bytes = most > 0 ? socket->read(most) : socket->readAll();
    m_requestBytesRead += bytes.size();
    it.value() += bytes;
    // Several requests may wait in one buffer. The entry is looked up anew each turn because
    // answering can close the connection and remove it.
    while (m_buffers.contains(socket) && takeRequest(socket, m_buffers[socket])) {
    }
}

// Takes one complete request off the front of the buffer and answers it.
bool LoopbackHttpServer::takeRequest(QTcpSocket *socket, QByteArray &buffer)
{
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    // False means the request is incomplete; the buffer is left untouched and parsing starts over
    // from its front when more bytes arrive.
    if (headEnd < 0)
        return false;
    // Splitting at '\n' leaves a '\r' at the end of each line, which trimmed() removes below.
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    Request request;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    qsizetype bodyStart = headEnd + 4;
    if (request.header("Transfer-Encoding").toLower() == "chunked") {
        QByteArray body;
        qsizetype pos = bodyStart;
        // Worked example with pos counted from the body: for "4\r\nabcd\r\n0\r\n\r\n" the first
        // size line ends at 1, so 1+2+4+2 = 9 bytes are needed and pos moves to 9. The next ends
        // at 10 with size 0, needs 14 bytes and finishes the body "abcd".
        for (;;) {
            const qsizetype lineEnd = buffer.indexOf("\r\n", pos);
            if (lineEnd < 0)
                return false;
            bool ok = false;
            // Chunk sizes are hexadecimal, and anything after a ';' is an extension that is
            // dropped.
            const qsizetype size = buffer.mid(pos, lineEnd - pos).split(';').value(0).trimmed().toLongLong(&ok, 16);
            if (!ok)
                return false;
            if (buffer.size() < lineEnd + 2 + size + 2)
                return false;
            body += buffer.mid(lineEnd + 2, size);
            pos = lineEnd + 2 + size + 2;
            if (size == 0)
                break;
        }
        request.body = body;
        buffer.remove(0, pos);
    } else {
        // A missing Content-Length converts to 0, so a plain GET is complete as soon as its head
        // is.
        const qsizetype length = request.header("Content-Length").toLongLong();
        if (buffer.size() < bodyStart + length)
            return false;
        request.body = buffer.mid(bodyStart, length);
        // Only this request's bytes go; the start of a following one stays at the front for the
        // next turn.
        buffer.remove(0, bodyStart + length);
    }
    const QUrl target(QString::fromLatin1(request.target));
    request.path = target.path();
    const QUrlQuery query(target);
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded))
        request.query.append({key, value});
    request.connection = m_connectionIds.value(socket);
    // Recorded before the answer, so requests that are stalled or cut off also count in
    // waitForRequests().
    m_requests.append(request);
    // Has to stay last: answering may drop the connection, and with it the entry that buffer
    // refers to.
    answer(socket, request);
    return true;
}

void LoopbackHttpServer::answer(QTcpSocket *socket, const Request &request)
{
    Reply reply = m_default;
    // A scripted reply is used up by one request; once the queue is empty the default serves
    // again.
    if (auto it = m_scripts.find(request.path); it != m_scripts.end() && !it->isEmpty())
        reply = it->dequeue();
    switch (reply.action) {
    case Action::Stall:
        // The connection stays open and registered, so a later request on it is still read and can
        // be answered.
        return;
    case Action::Close:
        socket->disconnectFromHost();
        return;
    case Action::Trickle:
        trickle(socket, reply);
        return;
    case Action::Stream:
        stream(socket, reply);
        return;
    case Action::ResetAfterHead:
        resetAfterHead(socket, reply);
        return;
    case Action::HeaderFlood:
        // Only the status line is sent, without head(), because head() would add the blank line
        // that ends the headers.
        socket->write("HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonFor(reply.status) + "\r\n");
        pump(socket, reply.streamBytes, [](qint64 n) {
            // Lines of at most 1 KiB: no single field is out of the ordinary, only their number.
            QByteArray lines;
            while (lines.size() < n) {
                const qint64 room = std::min<qint64>(n - lines.size(), 1024);
                // "X-F: " and the line end take 7 bytes, so a line fills room exactly. With n =
                // 1030 this gives one line of 1024 bytes, then 6 bytes of 'x', which keeps the
                // total equal to n.
                lines += room < 8 ? QByteArray(room, 'x') : "X-F: " + QByteArray(room - 7, 'y') + "\r\n";
            }
            return lines;
        }, {});
        return;
    case Action::Respond:
        break;
    }
    if (reply.delayMs <= 0) {
        write(socket, reply);
        return;
    }
    QPointer<QTcpSocket> guarded(socket);
    QTimer::singleShot(reply.delayMs, this, [this, guarded, reply] {
        // Both checks are needed: the pointer is null once the socket is deleted, but between
        // close() and the deferred deletion it is still set while its entry is already gone.
        if (guarded && m_buffers.contains(guarded.data()))
            write(guarded.data(), reply);
    });
}

// framing is one header line without its line end, either Content-Length or Transfer-Encoding; it
// tells the client where the body ends on a connection that stays open.
QByteArray LoopbackHttpServer::head(const Reply &reply, const QByteArray &framing)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonFor(reply.status) + "\r\n";
    bool hasType = false;
    for (const auto &[key, value] : reply.headers) {
        out += key + ": " + value + "\r\n";
        hasType = hasType || key.compare("Content-Type", Qt::CaseInsensitive) == 0;
    }
    if (!hasType)
        out += "Content-Type: text/plain\r\n";
    out += framing + "\r\n";
    out += "Connection: keep-alive\r\n\r\n";
    return out;
}

void LoopbackHttpServer::write(QTcpSocket *socket, const Reply &reply)
{
    socket->write(head(reply, "Content-Length: " + QByteArray::number(reply.body.size())) + reply.body);
}

void LoopbackHttpServer::trickle(QTcpSocket *socket, const Reply &reply)
{
    socket->write(head(reply, "Content-Length: " + QByteArray::number(reply.body.size())));
    auto *timer = new QTimer(socket); // ends with the connection
    // The count is shared state because the timer's callback runs many times. The body is captured
    // by value, since the reply is gone by the time of the first tick.
    auto sent = std::make_shared<qsizetype>(0);
    connect(timer, &QTimer::timeout, this, [this, socket, timer, sent, body = reply.body] {
        // Checked before sending, so the timer goes one tick after the last byte: "ab" at 1000 ms
        // sends at 1 s and 2 s and stops at 3 s.
        if (*sent >= body.size()) {
            timer->deleteLater();
            return;
        }
        socket->write(body.mid((*sent)++, 1));
        ++m_bodyBytesSent;
    });
    timer->start(reply.trickleMs);
}

// Filler written in slices as the socket drains, so a huge reply never sits in memory here.
void LoopbackHttpServer::stream(QTcpSocket *socket, const Reply &reply)
{
    const bool chunked = !reply.announceLength;
    socket->write(head(reply, chunked ? QByteArray("Transfer-Encoding: chunked")
                                      : "Content-Length: " + QByteArray::number(reply.streamBytes)));
    pump(socket, reply.streamBytes, [chunked](qint64 n) {
        const QByteArray slice(n, 'x');
        // A full 65536-byte slice becomes a chunk starting "10000\r\n". pump() counts n, so this
        // framing is not part of bodyBytesSent().
        return chunked ? QByteArray::number(n, 16) + "\r\n" + slice + "\r\n" : slice;
    }, chunked ? QByteArray("0\r\n\r\n") : QByteArray());
}

void LoopbackHttpServer::pump(QTcpSocket *socket, qint64 bytes, std::function<QByteArray(qint64)> make, QByteArray tail)
{
    // Shared because connect() stores its own copy of next: the first direct call and the later
    // signals must count down the same number.
    auto left = std::make_shared<qint64>(bytes);
    const auto next = [this, socket, left, make = std::move(make), tail = std::move(tail)] {
        constexpr qint64 kSlice = 64 * 1024;
        // One slice per turn of the event loop: the client under test shares this thread and
        // must get to see what arrived before more is sent.
        if (*left > 0 && socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < kSlice) {
            // For 150000 bytes the slices are 65536, 65536 and 18928.
            const qint64 n = std::min(*left, kSlice);
            if (socket->write(make(n)) < 0)
                return;
            *left -= n;
            m_bodyBytesSent += n;
            if (*left == 0 && !tail.isEmpty())
                socket->write(tail);
        }
    };
    // bytesWritten comes as the socket drains, so each write that leaves calls for the next slice.
    // The connection outlives the reply, but once nothing is left it sends no more.
    connect(socket, &QTcpSocket::bytesWritten, this, next);
    next();
}

// A reset, not a close: the client sees the connection break in the middle of the body.
void LoopbackHttpServer::resetAfterHead(QTcpSocket *socket, const Reply &reply)
{
    socket->write(head(reply, "Content-Length: " + QByteArray::number(reply.streamBytes)) + QByteArray(16, 'x'));
    // Hands the head and the 16 filler bytes to the kernel now; the 50 ms then give the client
    // time to read them, since a reset can discard data still under way.
    socket->flush();
    QPointer<QTcpSocket> guarded(socket);
    QTimer::singleShot(50, this, [guarded] {
        if (!guarded)
            return;
        // Linger switched on with a time of zero makes closing the socket send a reset instead of
        // the normal end of stream.
        const linger hard{1, 0};
        ::setsockopt(int(guarded->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        guarded->abort();
    });
}
