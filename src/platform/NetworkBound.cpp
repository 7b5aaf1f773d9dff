#include "NetworkBound.h"

#include "Logging.h"

#include <QTimer>

namespace {
constexpr char kBreach[] = "zova.networkBound.breach";
constexpr char kDeadline[] = "zova.networkBound.deadlineMs";
constexpr char kCap[] = "zova.networkBound.maxBodyBytes";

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
        return QStringLiteral("the reply is larger than %1 bytes").arg(reply->property(kCap).toLongLong());
    }
    return QString();
}
