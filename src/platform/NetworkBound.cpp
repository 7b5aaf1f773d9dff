#include "NetworkBound.h"

#include "Logging.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QTimer>

#include <filesystem>

#include <netinet/in.h>
#include <sys/socket.h>

namespace {
constexpr char kBreach[] = "zova.networkBound.breach";
constexpr char kDeadline[] = "zova.networkBound.deadlineMs";
constexpr char kCap[] = "zova.networkBound.maxBodyBytes";
constexpr char kHeadMs[] = "zova.networkBound.headDeadlineMs";
constexpr char kHeadCut[] = "zova.networkBound.headCut";

// Qt's network thread reads a head byte by byte for as long as bytes are waiting and takes an
// abort only between reads: from a server that sends faster than it parses, the abort never
// arrives, and the thread holds ever more and serves no other request. A socket shut down
// under it ends that read. Qt shows no socket, so every TCP connection of this process to the
// reply's server and port is shut down; an idle one is simply opened anew.
void shutDownConnectionsTo(const QUrl &url);

void breach(QNetworkReply *reply, NetworkBound::Breach why);

// The head's deadline, going with its reply: counted from the request going out (again for
// each redirected request), over once a head has come or the reply ended on its own. When it
// passes with no head, the reply is cut as too large and the connections to its server are
// shut down. A reply let go of before (cut at its overall deadline, cancelled, dropped by its
// client) may still have Qt's network thread reading its head, so the shutdown still comes
// when the deadline passes; it comes no earlier, so that ending one request never cuts the
// others to the same server short.
class HeadGuard : public QObject
{
public:
    HeadGuard(QNetworkReply *reply, std::chrono::milliseconds deadline) : QObject(reply), m_url(reply->url())
    {
        m_timer.setSingleShot(true);
        m_timer.setInterval(deadline);
        connect(&m_timer, &QTimer::timeout, this, [this, reply] {
            if (!reply->isFinished()) {
                reply->setProperty(kHeadCut, true);
                breach(reply, NetworkBound::Breach::TooLarge);
            }
            shutDownConnectionsTo(m_url);
        });
        connect(reply, &QNetworkReply::requestSent, this, [this] {
            m_since.start();
            m_timer.start();
        });
        connect(reply, &QNetworkReply::redirected, this, [this](const QUrl &url) { m_url = url; });
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] { settle(); });
        connect(reply, &QNetworkReply::finished, this, [this, reply] {
            if (reply->error() != QNetworkReply::OperationCanceledError)
                settle();
        });
    }
    ~HeadGuard() override
    {
        if (!m_timer.isActive())
            return;
        const qint64 left = std::max<qint64>(0, m_timer.interval() - m_since.elapsed());
        QTimer::singleShot(std::chrono::milliseconds(left), QCoreApplication::instance(),
                           [url = m_url] { shutDownConnectionsTo(url); });
    }

private:
    void settle() { m_timer.stop(); }

    QUrl m_url;
    QTimer m_timer;
    QElapsedTimer m_since;
};

void shutDownConnectionsTo(const QUrl &url)
{
    const int port = url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
    QHostInfo::lookupHost(url.host(), QCoreApplication::instance(), [port](const QHostInfo &info) {
        std::error_code error;
        for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
            bool ok = false;
            const int fd = QString::fromStdString(entry.path().filename().string()).toInt(&ok);
            sockaddr_storage peer{};
            socklen_t length = sizeof peer;
            int type = 0;
            socklen_t typeLength = sizeof type;
            if (!ok || ::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &length) != 0
                || ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0 || type != SOCK_STREAM)
                continue;
            const QHostAddress address(reinterpret_cast<const sockaddr *>(&peer));
            const int peerPort = peer.ss_family == AF_INET ? ntohs(reinterpret_cast<const sockaddr_in &>(peer).sin_port)
                               : peer.ss_family == AF_INET6 ? ntohs(reinterpret_cast<const sockaddr_in6 &>(peer).sin6_port)
                                                            : -1;
            const auto same = [&](const QHostAddress &a) { return a.isEqual(address, QHostAddress::ConvertV4MappedToIPv4); };
            if (peerPort == port && std::any_of(info.addresses().cbegin(), info.addresses().cend(), same)) {
                qCInfo(lcPlatform).noquote() << "connection to" << address.toString() << "port" << port << "shut down";
                ::shutdown(fd, SHUT_RDWR);
            }
        }
    });
}

void breach(QNetworkReply *reply, NetworkBound::Breach why)
{
    if (reply->property(kBreach).isValid())
        return;
    // Qt reports the last progress of a reply that arrived in one go while finishing it:
    // marked all the same, so that its clients turn it down.
    reply->setProperty(kBreach, int(why));
    qCWarning(lcPlatform).noquote() << "request to" << reply->url().toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)
                                    << "stopped:" << NetworkBound::describe(reply);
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
        // Qt then holds at most this much unread, so even a client that reads only at the end
        // buffers a bounded amount; the room past the cap lets an oversized reply show itself
        // (Qt reads in slices and would stall short of a limit of one byte over).
        reply->setReadBufferSize(2 * cap);
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, cap] {
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > cap)
                breach(reply, Breach::TooLarge);
        });
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, cap](qint64 received, qint64) {
            if (received > cap)
                breach(reply, Breach::TooLarge);
        });
        // Progress reports are throttled, and a full read buffer brings no further one: what
        // sits unread is checked as it comes.
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, cap] {
            if (reply->bytesAvailable() > cap)
                breach(reply, Breach::TooLarge);
        });
    }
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
    case Breach::Deadline: {
        const qint64 ms = reply->property(kDeadline).toLongLong();
        return ms % 1000 == 0 ? QStringLiteral("no complete reply within %1 s").arg(ms / 1000)
                              : QStringLiteral("no complete reply within %1 ms").arg(ms);
    }
    case Breach::TooLarge:
        if (reply->property(kHeadCut).toBool())
            return QStringLiteral("the reply's head did not end within %1 ms").arg(reply->property(kHeadMs).toLongLong());
        return QStringLiteral("the reply is larger than %1 bytes").arg(reply->property(kCap).toLongLong());
    }
    return QString();
}
