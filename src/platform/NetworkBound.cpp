#include "NetworkBound.h"

#include "Logging.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QTimer>

#include <filesystem>
#include <optional>

#include <fcntl.h>
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr char kBreach[] = "zova.networkBound.breach";
constexpr char kDeadline[] = "zova.networkBound.deadlineMs";
constexpr char kCap[] = "zova.networkBound.maxBodyBytes";
constexpr char kHeadMs[] = "zova.networkBound.headDeadlineMs";
constexpr char kHeadCut[] = "zova.networkBound.headCut";
constexpr char kBody[] = "zova.networkBound.body";
// What every connection had sent when the request was prepared (inode to bytes).
constexpr auto kSentBefore = QNetworkRequest::Attribute(QNetworkRequest::User + 0x2b0);

void breach(QNetworkReply *reply, NetworkBound::Breach why);

using SentBytes = QHash<quint64, quint64>;

// One open TCP connection of this process. A socket is known by its inode, which, unlike a
// descriptor number, no later connection takes while this one is open.
struct Socket
{
    quint64 inode = 0;
    int peerPort = -1;
    quint64 bytesSent = 0;
};

// Calls f(descriptor, socket) for each TCP connection of this process. Each is looked at
// through a duplicate of its descriptor, so that all f sees and does is to one socket even
// when Qt closes the number meanwhile and another connection takes it.
template <typename F>
void forEachConnection(F &&f)
{
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        bool ok = false;
        const int number = QString::fromStdString(entry.path().filename().string()).toInt(&ok);
        const int fd = ok ? ::fcntl(number, F_DUPFD_CLOEXEC, 0) : -1;
        if (fd < 0)
            continue;
        struct stat info{};
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        int type = 0;
        socklen_t typeLength = sizeof type;
        if (::fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode)
            && ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) == 0 && type == SOCK_STREAM
            && ::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &length) == 0
            && (peer.ss_family == AF_INET || peer.ss_family == AF_INET6)) {
            Socket s;
            s.inode = info.st_ino;
            s.peerPort = ntohs(peer.ss_family == AF_INET ? reinterpret_cast<const sockaddr_in &>(peer).sin_port
                                                         : reinterpret_cast<const sockaddr_in6 &>(peer).sin6_port);
            tcp_info tcp{};
            socklen_t tcpLength = sizeof tcp;
            // Older kernels fill less of it: the count stays 0, and every connection looks unused.
            if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &tcp, &tcpLength) == 0
                && tcpLength >= offsetof(tcp_info, tcpi_bytes_sent) + sizeof tcp.tcpi_bytes_sent)
                s.bytesSent = tcp.tcpi_bytes_sent;
            f(fd, s);
        }
        ::close(fd);
    }
}

SentBytes sentTo(int port)
{
    SentBytes sent;
    forEachConnection([&](int, const Socket &s) {
        if (s.peerPort == port)
            sent.insert(s.inode, s.bytesSent);
    });
    return sent;
}

int portOf(const QUrl &url)
{
    return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
}

// Which connections the live replies may be using. Qt shows no socket: a reply's request went
// out on one of the connections to its server's port that have sent since it was prepared.
// Mostly that is one; when requests leave together, or share one connection (HTTP/2), each
// holds them all. A connection is shut down only when no live reply may be using it, and not
// while a live reply to that port is still unplaced: one request let go of never cuts another.
// Replies of the HTTP helper live on worker threads.
class Connections
{
public:
    using Key = const void *;

    // `sentBefore` none: the request was not prepared, and may be on any connection to the port.
    static void open(Key key, int port, std::optional<SentBytes> sentBefore)
    {
        QMutexLocker lock(&s_lock);
        s_live.insert(key, Live{port, std::move(sentBefore), {}});
    }
    // The connections the reply may be on, as far as seen by now.
    static QSet<quint64> look(Key key)
    {
        QMutexLocker lock(&s_lock);
        auto it = s_live.find(key);
        if (it == s_live.end() || !it->sentBefore)
            return {};
        Live &live = *it;
        forEachConnection([&](int, const Socket &s) {
            if (s.peerPort != live.port)
                return;
            if (s.bytesSent > live.sentBefore->value(s.inode, 0))
                live.on.insert(s.inode);
            // Sent on since it was let go of: Qt is done with what went on there before.
            for (ToShut &t : s_toShut)
                if (const auto at = t.on.constFind(s.inode); at != t.on.cend() && s.bytesSent > *at)
                    t.on.erase(at);
        });
        return live.on;
    }
    // The reply no longer uses its connection; what it may have used is returned.
    static QSet<quint64> close(Key key)
    {
        QMutexLocker lock(&s_lock);
        const Live live = s_live.take(key);
        settle();
        return live.on;
    }
    // Shuts these connections down as soon as no live reply may be using them.
    static void shutDown(int port, const QSet<quint64> &on)
    {
        if (on.isEmpty())
            return;
        QMutexLocker lock(&s_lock);
        ToShut t{port, {}};
        forEachConnection([&](int, const Socket &s) {
            if (on.contains(s.inode))
                t.on.insert(s.inode, s.bytesSent);
        });
        s_toShut.append(t);
        settle();
    }
    // Whether everything written on that connection has been taken by its peer.
    static bool sendQueueEmpty(quint64 inode)
    {
        bool empty = false;
        forEachConnection([&](int fd, const Socket &s) {
            int queued = 0;
            if (s.inode == inode && ::ioctl(fd, SIOCOUTQ, &queued) == 0)
                empty = queued == 0;
        });
        return empty;
    }

private:
    struct Live
    {
        int port = -1;
        std::optional<SentBytes> sentBefore;
        QSet<quint64> on;
    };
    struct ToShut
    {
        int port;
        SentBytes on; // what each had sent when it was let go of
    };

    static void settle()
    {
        QSet<quint64> open;
        forEachConnection([&](int, const Socket &s) { open.insert(s.inode); });
        QSet<quint64> now;
        for (ToShut &t : s_toShut) {
            // A closed one is done with, and its inode is no name for a later connection.
            t.on.removeIf([&](const auto &entry) { return !open.contains(entry.key()); });
            QSet<quint64> held;
            bool unplaced = false;
            for (const Live &live : std::as_const(s_live)) {
                if (live.port != t.port)
                    continue;
                unplaced = unplaced || !live.sentBefore || live.on.isEmpty();
                held += live.on;
            }
            if (unplaced)
                continue;
            t.on.removeIf([&](const auto &entry) {
                if (held.contains(entry.key()))
                    return false;
                now.insert(entry.key());
                return true;
            });
        }
        s_toShut.removeIf([](const ToShut &t) { return t.on.isEmpty(); });
        if (now.isEmpty())
            return;
        // Qt's network thread reads a head byte by byte for as long as bytes are waiting and
        // takes an abort only between reads: from a server that sends faster than it parses,
        // the abort never arrives. A socket shut down under it ends that read.
        forEachConnection([&](int fd, const Socket &s) {
            if (now.contains(s.inode)) {
                qCInfo(lcPlatform).noquote() << "connection to port" << s.peerPort << "shut down";
                ::shutdown(fd, SHUT_RDWR);
            }
        });
    }

    static inline QMutex s_lock;
    static inline QHash<Key, Live> s_live;
    static inline QList<ToShut> s_toShut;
};

// The head's deadline, going with its reply. It counts from the request having gone out
// whole: for a request with a body, from its peer having taken all of it (the connection's
// send queue empty; the kernel takes a picture into its buffers at once, and a slow line then
// takes far longer than the head's bound to carry it). Where the connection cannot be told
// apart from others, a request with a body has only its overall deadline until its head comes.
// Counted again for each redirected request, over once a head has come or the reply ended
// on its own. When it passes with no head, the reply is cut and its connection shut down.
// A reply let go of before (cut at its overall deadline, cancelled, dropped by its client)
// may still have Qt's network thread reading its head, so its connection is still shut down
// when the deadline passes, once no live reply may be using it.
class HeadGuard : public QObject
{
public:
    HeadGuard(QNetworkReply *reply, std::chrono::milliseconds deadline)
        : QObject(reply), m_reply(reply), m_port(portOf(reply->url())),
          m_bodyExpected(reply->request().header(QNetworkRequest::ContentLengthHeader).toLongLong() > 0)
    {
        const QVariant sentBefore = reply->request().attribute(kSentBefore);
        if (!sentBefore.isValid())
            qCWarning(lcPlatform).noquote() << "request to" << reply->url().toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)
                                            << "was not prepared for the bound: its connection is never shut down";
        Connections::open(this, m_port, sentBefore.isValid() ? std::optional(sentBefore.value<SentBytes>()) : std::nullopt);

        m_timer.setSingleShot(true);
        m_timer.setInterval(deadline);
        connect(&m_timer, &QTimer::timeout, this, [this, reply] {
            if (!reply->isFinished()) {
                reply->setProperty(kHeadCut, true);
                breach(reply, NetworkBound::Breach::Deadline);
            }
            letGo();
            Connections::shutDown(m_port, m_on);
        });
        // Until the head comes, each connection that sends may be this request's.
        m_looking.setInterval(kLookEvery);
        connect(&m_looking, &QTimer::timeout, this, [this] { look(); });
        m_looking.start();
        connect(reply, &QNetworkReply::requestSent, this, [this] {
            m_sent = true;
            look();
            arm();
        });
        connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64 total) {
            if (total > 0 && sent == total && !m_bodyGone) {
                m_bodyGone = true;
                m_emptyLooks = 0;
                look();
            }
        });
        connect(reply, &QNetworkReply::redirected, this, [this, reply](const QUrl &url) {
            // Only these resend the body; the others go on without one.
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            m_bodyExpected = m_bodyExpected && (status == 307 || status == 308);
            m_sent = m_bodyGone = m_bodyTaken = false;
            m_timer.stop();
            // Qt sends the next request once this returns.
            Connections::close(this);
            m_port = portOf(url);
            Connections::open(this, m_port, sentTo(m_port));
            m_looking.start();
        });
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
            m_timer.stop();
            m_looking.stop();
        });
        connect(reply, &QNetworkReply::finished, this, [this, reply] {
            if (reply->error() != QNetworkReply::OperationCanceledError)
                m_timer.stop();
            // Done with its connection: Qt may send the next request on it.
            letGo();
        });
    }
    ~HeadGuard() override
    {
        letGo();
        if (!m_timer.isActive())
            return;
        const qint64 left = std::max<qint64>(0, m_timer.interval() - m_since.elapsed());
        QTimer::singleShot(std::chrono::milliseconds(left), QCoreApplication::instance(),
                           [port = m_port, on = m_on] { Connections::shutDown(port, on); });
    }

private:
    static constexpr std::chrono::milliseconds kLookEvery{50};

    void look()
    {
        if (m_done)
            return;
        m_on = Connections::look(this);
        // On more than one, no telling which carries the body: the overall deadline bounds it.
        if (!m_bodyExpected || !m_bodyGone || m_bodyTaken || m_on.size() > 1)
            return;
        // Taken once the queue was seen empty twice: Qt may still have a slice of it in hand.
        m_emptyLooks = m_on.size() == 1 && Connections::sendQueueEmpty(*m_on.cbegin()) ? m_emptyLooks + 1 : 0;
        if (m_emptyLooks >= 2) {
            m_bodyTaken = true;
            arm();
        }
    }
    void arm()
    {
        if (m_timer.interval() > 0 && m_sent && (!m_bodyExpected || m_bodyTaken) && !m_reply->isFinished()
            && !m_timer.isActive()) {
            m_since.start();
            m_timer.start();
        }
    }
    void letGo()
    {
        m_looking.stop();
        if (!m_done)
            m_on = Connections::close(this);
        m_done = true;
    }

    QNetworkReply *m_reply;
    int m_port;
    bool m_bodyExpected;
    bool m_sent = false;
    bool m_bodyGone = false;  // handed on whole to Qt's socket
    bool m_bodyTaken = false; // taken by the peer
    int m_emptyLooks = 0;
    bool m_done = false;
    QSet<quint64> m_on;
    QTimer m_timer;
    QTimer m_looking;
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
        // Qt hands the size on to its network thread only once the request has started there;
        // a request with a body starts on the next turn of the event loop, and the size set
        // before is lost: Qt would then read whatever the server sends as fast as it comes.
        // So it is set again after the start, and after each redirect.
        const auto limit = [reply] { reply->setReadBufferSize(NetworkBound::kReadBufferBytes); };
        limit();
        QMetaObject::invokeMethod(reply, limit, Qt::QueuedConnection);
        connect(reply, &QNetworkReply::redirected, reply, [reply, limit] { QMetaObject::invokeMethod(reply, limit, Qt::QueuedConnection); });
        connect(reply, &QNetworkReply::readyRead, this, &BodyReader::read);
        // Whatever came with the end, before any client's own handler of finished() asks.
        connect(reply, &QNetworkReply::finished, this, &BodyReader::ended);
    }
    void ended()
    {
        read();
        // Qt 6.4 may finish a reply whose connection broke off inside an announced body as if
        // the body were whole (the socket's end raced a read it had queued): it is cut all the same.
        if (!NetworkBound::breached(m_reply) && m_reply->error() == QNetworkReply::NoError && m_count < announced())
            breach(m_reply, NetworkBound::Breach::Cut);
    }
    // The body length the head announced, or -1 where none is owed.
    qint64 announced() const
    {
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (m_reply->operation() == QNetworkAccessManager::HeadOperation || status < 200 || status == 204
            || status == 304 || !length.isValid())
            return -1;
        return length.toLongLong();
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

QNetworkRequest NetworkBound::prepare(QNetworkRequest request)
{
    // One request per connection: under HTTP/2 the connection of a request let go of may carry
    // others.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(kSentBefore, QVariant::fromValue(sentTo(portOf(request.url()))));
    return request;
}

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
    // Without a head deadline of its own, the reply's connection is still known, so that no
    // other reply's bound shuts it down under it.
    reply->setProperty(kHeadMs, qint64(limits.headDeadline.count()));
    new HeadGuard(reply, std::max(limits.headDeadline, std::chrono::milliseconds(0)));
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
    case Breach::Cut: return QNetworkReply::RemoteHostClosedError;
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
    case Breach::Cut:
        if (const BodyReader *body = bodyReaderOf(reply))
            return QStringLiteral("the reply broke off after %1 of its %2 body bytes").arg(body->count()).arg(body->announced());
        return QStringLiteral("the reply broke off");
    }
    return QString();
}
