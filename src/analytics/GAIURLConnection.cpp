#include "GAIURLConnection.h"

#include "GAIEnvironment.h"
#include "NetworkBound.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

const QString GAIURLConnection::ErrorDomain = QStringLiteral("GAIURLErrorDomain");

namespace {

QPointer<QNetworkAccessManager> injected;

QNetworkAccessManager *manager()
{
    if (injected)
        return injected;
    static QPointer<QNetworkAccessManager> own;
    if (!own)
        own = new QNetworkAccessManager(QCoreApplication::instance());
    return own;
}

int codeFor(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::HostNotFoundError: return GAIURLConnection::CannotFindHost;
    case QNetworkReply::ConnectionRefusedError: return GAIURLConnection::CannotConnectToHost;
    case QNetworkReply::TimeoutError: return GAIURLConnection::TimedOut;
    case QNetworkReply::RemoteHostClosedError: return GAIURLConnection::NetworkConnectionLost;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError: return GAIURLConnection::NotConnectedToInternet;
    default: return GAIURLConnection::Unknown;
    }
}

} // namespace

void GAIURLConnection::setNetworkAccessManager(QNetworkAccessManager *m)
{
    injected = m;
}

GAIURLConnection::GAIURLConnection(const GAIHitRequest &request, Completion completion, QObject *parent)
    : QObject(parent), m_url(request.request.url()), m_completion(std::move(completion))
{
    if (qEnvironmentVariable("ZOVA_OFFLINE") == QLatin1String("1")) {
        // Offline on purpose: fail as the network would, but never inside the caller's call.
        QTimer::singleShot(0, this, [this] {
            complete(-1, {}, GAIError::inDomain(ErrorDomain, NotConnectedToInternet, QStringLiteral("offline (ZOVA_OFFLINE)")));
        });
        return;
    }
    m_reply = manager()->post(NetworkBound::prepare(request.request), request.body);
    // The deadline is the environment's timer below, which tests drive; the shared bound caps the size.
    NetworkBound::watch(m_reply, {std::chrono::milliseconds(0), MaxReplyBytes});
    connect(m_reply, &QNetworkReply::finished, this, &GAIURLConnection::finished);
    m_timeout = GAIEnvironment::current().startTimer(TimeoutSeconds, false, [this] { timedOut(); });
}

GAIURLConnection::~GAIURLConnection()
{
    m_completion = nullptr;
    dropReply();
}

void GAIURLConnection::dropReply()
{
    if (!m_reply)
        return;
    m_reply->disconnect(this);
    m_reply->abort();
    m_reply->deleteLater();
    m_reply = nullptr;
}

void GAIURLConnection::cancel()
{
    m_completion = nullptr;
    m_timeout.reset();
    dropReply();
}

void GAIURLConnection::timedOut()
{
    m_timeout.reset();
    dropReply();
    complete(-1, {}, GAIError::inDomain(ErrorDomain, TimedOut, QStringLiteral("The request timed out.")));
}

void GAIURLConnection::finished()
{
    m_timeout.reset();
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    if (!reply)
        return;
    reply->deleteLater();
    // A body that broke off after its status is judged by the status, as a reset is: the
    // collector had the hit.
    if (NetworkBound::breached(reply) && NetworkBound::breachOf(reply) != NetworkBound::Breach::Cut) {
        // Cut short, whatever status came first: the hit was not taken for certain.
        complete(-1, {}, GAIError::inDomain(ErrorDomain, Unknown, NetworkBound::describe(reply)));
        return;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QByteArray data = NetworkBound::takeBody(reply);
    // A reply with a status is judged by the status alone, whatever Qt calls the error.
    if (status.isValid()) {
        complete(status.toInt(), data, std::nullopt);
        return;
    }
    complete(-1, data, GAIError::inDomain(ErrorDomain, codeFor(reply->error()), reply->errorString()));
}

void GAIURLConnection::complete(int status, const QByteArray &data, const std::optional<GAIError> &error)
{
    // The completion may destroy this object: nothing of it is touched afterwards.
    Completion completion = std::move(m_completion);
    m_completion = nullptr;
    if (completion)
        completion(status, data, error);
}
