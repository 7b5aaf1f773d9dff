#include "NetworkBound.h"

#include "Logging.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QHostInfo>
#include <QMutex>
#include <QPointer>
#include <QTimer>

#include <filesystem>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace {
constexpr char kBreach[] = "zova.networkBound.breach";
constexpr char kDeadline[] = "zova.networkBound.deadlineMs";
constexpr char kCap[] = "zova.networkBound.maxBodyBytes";
constexpr char kHeadMs[] = "zova.networkBound.headDeadlineMs";
constexpr char kHeadCut[] = "zova.networkBound.headCut";
constexpr char kBody[] = "zova.networkBound.body";

void breach(QNetworkReply *reply, NetworkBound::Breach why);

// One open TCP connection of this process. A socket is known by its inode, which, unlike a
// descriptor number, no later connection takes while this one is open.
struct Socket
{
    int fd = -1;
    quint64 inode = 0;
    QHostAddress peer;
    int peerPort = -1;
    quint32 sinceSentMs = 0; // since it last sent data
};

QList<Socket> openTcpSockets()
{
    QList<Socket> sockets;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        bool ok = false;
        Socket s;
        s.fd = QString::fromStdString(entry.path().filename().string()).toInt(&ok);
        struct stat info{};
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        int type = 0;
        socklen_t typeLength = sizeof type;
        if (!ok || ::fstat(s.fd, &info) != 0 || !S_ISSOCK(info.st_mode)
            || ::getsockopt(s.fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0 || type != SOCK_STREAM
            || ::getpeername(s.fd, reinterpret_cast<sockaddr *>(&peer), &length) != 0)
            continue;
        s.inode = info.st_ino;
        s.peer = QHostAddress(reinterpret_cast<const sockaddr *>(&peer));
        s.peerPort = peer.ss_family == AF_INET ? ntohs(reinterpret_cast<const sockaddr_in &>(peer).sin_port)
                   : peer.ss_family == AF_INET6 ? ntohs(reinterpret_cast<const sockaddr_in6 &>(peer).sin6_port)
                                                : -1;
        tcp_info tcp{};
        socklen_t tcpLength = sizeof tcp;
        s.sinceSentMs = ::getsockopt(s.fd, IPPROTO_TCP, TCP_INFO, &tcp, &tcpLength) == 0 ? tcp.tcpi_last_data_sent : UINT32_MAX;
        sockets.append(s);
    }
    return sockets;
}

// The connections live replies went out on (socket inode, replies). Replies of the HTTP
// helper live on worker threads.
QMutex g_claimsLock;
QHash<quint64, int> g_claims;

// The TCP connection a reply's request went out on. Qt shows no socket: it is taken to be the
// connection to the reply's server and port that sent last, of those no other live reply
// holds, when the request has gone out.
class Connection
{
public:
    ~Connection() { release(); }
    void claimFor(const QUrl &url, const QList<QHostAddress> &addresses)
    {
        release();
        const int port = url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
        const auto same = [&](const QHostAddress &peer) {
            return addresses.isEmpty() || std::any_of(addresses.cbegin(), addresses.cend(), [&](const QHostAddress &a) {
                       return a.isEqual(peer, QHostAddress::ConvertV4MappedToIPv4);
                   });
        };
        QMutexLocker lock(&g_claimsLock);
        const Socket *best = nullptr;
        const QList<Socket> sockets = openTcpSockets();
        for (const Socket &s : sockets)
            if (s.peerPort == port && same(s.peer) && !g_claims.contains(s.inode) && (!best || s.sinceSentMs < best->sinceSentMs))
                best = &s;
        m_inode = best ? best->inode : 0;
        m_released = !best;
        if (best)
            ++g_claims[m_inode];
    }
    // The connection is free for another request; it stays known, to be shut down later.
    void release()
    {
        if (!claimed())
            return;
        QMutexLocker lock(&g_claimsLock);
        if (--g_claims[m_inode] <= 0)
            g_claims.remove(m_inode);
        m_released = true;
    }
    quint64 inode() const { return m_inode; }

    // Qt's network thread reads a head byte by byte for as long as bytes are waiting and takes
    // an abort only between reads: from a server that sends faster than it parses, the abort
    // never arrives. A socket shut down under it ends that read. Only this one connection is
    // shut down, and not while another live reply went out on it: the others to the same
    // server are no business of this reply.
    static void shutDown(quint64 inode)
    {
        if (inode == 0)
            return;
        QMutexLocker lock(&g_claimsLock);
        if (g_claims.contains(inode))
            return;
        for (const Socket &s : openTcpSockets())
            if (s.inode == inode) {
                qCInfo(lcPlatform).noquote() << "connection to" << s.peer.toString() << "port" << s.peerPort << "shut down";
                ::shutdown(s.fd, SHUT_RDWR);
            }
    }

private:
    bool claimed() const { return m_inode != 0 && !m_released; }
    quint64 m_inode = 0;
    bool m_released = false;
};

// The head's deadline, going with its reply. It counts from the request having gone out
// whole: for a request with a body, from the last of the body having been handed on (Qt
// tells requestSent once the head line is written, and a picture on a slow line takes far
// longer than the head's bound to go out); until then only the overall deadline applies.
// Counted again for each redirected request, over once a head has come or the reply ended
// on its own. When it passes with no head, the reply is cut and its connection shut down.
// A reply let go of before (cut at its overall deadline, cancelled, dropped by its client)
// may still have Qt's network thread reading its head, so its connection is still shut down
// when the deadline passes, unless another live reply has gone out on it meanwhile.
class HeadGuard : public QObject
{
public:
    HeadGuard(QNetworkReply *reply, std::chrono::milliseconds deadline)
        : QObject(reply), m_reply(reply),
          m_bodyExpected(reply->request().header(QNetworkRequest::ContentLengthHeader).toLongLong() > 0)
    {
        resolve(reply->url());
        m_timer.setSingleShot(true);
        m_timer.setInterval(deadline);
        connect(&m_timer, &QTimer::timeout, this, [this, reply] {
            if (!reply->isFinished()) {
                reply->setProperty(kHeadCut, true);
                breach(reply, NetworkBound::Breach::Deadline);
            }
            m_connection.release();
            Connection::shutDown(m_connection.inode());
        });
        connect(reply, &QNetworkReply::requestSent, this, [this, reply] {
            m_connection.claimFor(reply->url(), m_addresses);
            m_sent = true;
            arm();
        });
        connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64 total) {
            if (total > 0 && sent == total && !m_bodyGone) {
                m_bodyGone = true;
                arm();
            }
        });
        connect(reply, &QNetworkReply::redirected, this, [this, reply](const QUrl &url) {
            // Only these resend the body; the others go on without one.
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            m_bodyExpected = m_bodyExpected && (status == 307 || status == 308);
            m_sent = m_bodyGone = false;
            m_timer.stop();
            resolve(url);
        });
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] { m_timer.stop(); });
        connect(reply, &QNetworkReply::finished, this, [this, reply] {
            if (reply->error() != QNetworkReply::OperationCanceledError)
                m_timer.stop();
            // Done with its connection: Qt may send the next request on it.
            m_connection.release();
        });
    }
    ~HeadGuard() override
    {
        m_connection.release();
        if (!m_timer.isActive())
            return;
        const qint64 left = std::max<qint64>(0, m_timer.interval() - m_since.elapsed());
        QTimer::singleShot(std::chrono::milliseconds(left), QCoreApplication::instance(),
                           [inode = m_connection.inode()] { Connection::shutDown(inode); });
    }

private:
    void arm()
    {
        if (m_sent && (!m_bodyExpected || m_bodyGone) && !m_reply->isFinished()) {
            m_since.start();
            m_timer.start();
        }
    }
    void resolve(const QUrl &url)
    {
        m_addresses.clear();
        const QHostAddress literal(url.host());
        if (!literal.isNull()) {
            m_addresses = {literal};
            return;
        }
        // Qt looks the name up for its connection as well; the answer comes from its cache.
        QHostInfo::lookupHost(url.host(), this, [this](const QHostInfo &info) { m_addresses = info.addresses(); });
    }

    QNetworkReply *m_reply;
    bool m_bodyExpected;
    bool m_sent = false;
    bool m_bodyGone = false;
    QList<QHostAddress> m_addresses;
    Connection m_connection;
    QTimer m_timer;
    QElapsedTimer m_since;
};

// The body, read off the reply as it comes so that Qt never holds more than one read buffer
// of it, and counted: the cap holds for a chunked body as for one whose length was announced.
// Once past a bound nothing more is read, so what this holds stays within the cap.
class BodyReader : public QObject
{
public:
    BodyReader(QNetworkReply *reply, qint64 cap) : QObject(reply), m_reply(reply), m_cap(cap)
    {
        reply->setReadBufferSize(NetworkBound::kReadBufferBytes);
        connect(reply, &QNetworkReply::readyRead, this, &BodyReader::read);
        // Whatever came with the end, before any client's own handler of finished() asks.
        connect(reply, &QNetworkReply::finished, this, &BodyReader::read);
    }
    void read()
    {
        if (NetworkBound::breached(m_reply))
            return;
        const QByteArray bytes = m_reply->readAll();
        m_count += bytes.size();
        if (m_cap > 0 && m_count > m_cap) {
            m_body = QByteArray();
            breach(m_reply, NetworkBound::Breach::TooLarge);
            return;
        }
        m_body += bytes;
    }
    QByteArray take()
    {
        read();
        return std::exchange(m_body, QByteArray());
    }
    qint64 count() const { return m_count; }

private:
    QNetworkReply *m_reply;
    qint64 m_cap;
    qint64 m_count = 0;
    QByteArray m_body;
};

BodyReader *bodyReaderOf(const QNetworkReply *reply)
{
    return reply ? static_cast<BodyReader *>(reply->property(kBody).value<QObject *>()) : nullptr;
}

void breach(QNetworkReply *reply, NetworkBound::Breach why)
{
    if (reply->property(kBreach).isValid())
        return;
    // Qt reports the last progress of a reply that arrived in one go while finishing it:
    // marked all the same, so that its clients turn it down.
    reply->setProperty(kBreach, int(why));
    const BodyReader *body = bodyReaderOf(reply);
    qCWarning(lcPlatform).noquote() << "request to" << reply->url().toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)
                                    << "stopped:" << NetworkBound::describe(reply)
                                    << QStringLiteral("(%1 body bytes read)").arg(body ? body->count() : 0);
    // Not aborted here: the check runs inside a signal the client also receives, and an abort
    // now would finish (and let the client drop) the reply before the client's own handler of
    // that same signal runs. The mark above already makes every client turn the reply down.
    QMetaObject::invokeMethod(
        reply,
        [reply] {
            if (!reply->isFinished())
                reply->abort();
        },
        Qt::QueuedConnection);
}

QString inSeconds(const char *text, qint64 ms)
{
    return ms % 1000 == 0 ? QString::fromLatin1(text).arg(ms / 1000).arg(QStringLiteral("s"))
                          : QString::fromLatin1(text).arg(ms).arg(QStringLiteral("ms"));
}
} // namespace

void NetworkBound::watch(QNetworkReply *reply, const Limits &limits)
{
    reply->setProperty(kDeadline, qint64(limits.deadline.count()));
    reply->setProperty(kCap, limits.maxBodyBytes);
    if (limits.deadline.count() > 0) {
        auto *timer = new QTimer(reply);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, reply, [reply] {
            if (!reply->isFinished())
                breach(reply, Breach::Deadline);
        });
        QObject::connect(reply, &QNetworkReply::finished, timer, &QTimer::stop);
        timer->start(limits.deadline);
    }
    if (limits.headDeadline.count() > 0) {
        reply->setProperty(kHeadMs, qint64(limits.headDeadline.count()));
        new HeadGuard(reply, limits.headDeadline);
    }
    if (limits.maxBodyBytes > 0) {
        const qint64 cap = limits.maxBodyBytes;
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, cap] {
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > cap)
                breach(reply, Breach::TooLarge);
        });
    }
    reply->setProperty(kBody, QVariant::fromValue<QObject *>(new BodyReader(reply, limits.maxBodyBytes)));
}

QByteArray NetworkBound::takeBody(QNetworkReply *reply)
{
    if (BodyReader *body = bodyReaderOf(reply))
        return breached(reply) ? QByteArray() : body->take();
    return reply ? reply->readAll() : QByteArray();
}

NetworkBound::Breach NetworkBound::breachOf(const QNetworkReply *reply)
{
    const QVariant why = reply ? reply->property(kBreach) : QVariant();
    return why.isValid() ? Breach(why.toInt()) : Breach::None;
}

QNetworkReply::NetworkError NetworkBound::errorOf(Breach breach)
{
    switch (breach) {
    case Breach::None: return QNetworkReply::NoError;
    case Breach::Deadline: return QNetworkReply::TimeoutError;
    case Breach::TooLarge: return QNetworkReply::UnknownContentError;
    }
    return QNetworkReply::UnknownNetworkError;
}

bool NetworkBound::brokeOff(const QNetworkReply *reply)
{
    // Qt numbers its connection-level errors below 100; statuses map to the ranges above.
    const int error = reply ? int(reply->error()) : 0;
    return error > 0 && error < 100;
}

QString NetworkBound::describe(const QNetworkReply *reply)
{
    switch (breachOf(reply)) {
    case Breach::None:
        return reply ? reply->errorString() : QString();
    case Breach::Deadline:
        if (reply->property(kHeadCut).toBool())
            return inSeconds("no reply head within %1 %2", reply->property(kHeadMs).toLongLong());
        return inSeconds("no complete reply within %1 %2", reply->property(kDeadline).toLongLong());
    case Breach::TooLarge:
        return QStringLiteral("the reply is larger than %1 bytes").arg(reply->property(kCap).toLongLong());
    }
    return QString();
}
