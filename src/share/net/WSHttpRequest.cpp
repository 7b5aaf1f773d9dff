/*
 * Runs one HTTP exchange from start to end on the calling worker thread. run checks the network,
 * then initializeConnection sends the GET or POST and spins a local event loop in which the cancel
 * timer, the header handler and the finished handler compete to end it. The first to reach the
 * finish lambda wins: finishLoadingWithError stores the status and tells the delegate, and later
 * calls stop at m_isCompleted. The GET timeout and the TLS settings are shared by all requests,
 * the first as an atomic, the second under a mutex.
 */
#include "WSHttpRequest.h"

#include "Logging.h"
#include "NetworkBound.h"
#include "WebServiceManager.h"

#include <QEventLoop>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

const QString WSHttpRequestErrorDomain = QStringLiteral("WSHttpRequestErrorDomain");

namespace {
std::atomic<qint64> g_getTimeoutMs{60000};
QMutex g_sslLock;
std::optional<QSslConfiguration> g_ssl;

ShareError requestError(int code, const QString &description = QString())
{
    return ShareError{WSHttpRequestErrorDomain, code, description, nullptr};
}
} // namespace

void WSHttpRequest::setGetTimeout(std::chrono::milliseconds timeout)
{
    g_getTimeoutMs = timeout.count();
}

void WSHttpRequest::setSslConfiguration(const std::optional<QSslConfiguration> &configuration)
{
    QMutexLocker lock(&g_sslLock);
    g_ssl = configuration;
}

WSHttpRequest::WSHttpRequest()
{
    // The caller owns the request, so a pool must not delete it after run().
    setAutoDelete(false);
}

WSHttpRequest *WSHttpRequest::requestWithKey(const QString &key, const QString &url, const std::optional<QByteArray> &parameter,
                                             double timeout, WSHttpRequestDelegate *delegate)
{
    auto *r = new WSHttpRequest;
    r->m_key = key;
    r->m_url = url;
    r->m_parameter = parameter;
    r->m_timeout = timeout;
    r->m_delegate = delegate;
    return r;
}

WSHttpRequest *WSHttpRequest::requestWithBaseURL(const QString &url, WSHttpRequestDelegate *delegate)
{
    // Without a body this is a GET, whose deadline comes from g_getTimeoutMs and not from the 30
    // seconds given here.
    return requestWithKey(QString(), url, std::nullopt, 30.0, delegate);
}

QByteArray WSHttpRequest::responseData() const
{
    QMutexLocker lock(&m_dataLock);
    return m_responseData;
}

bool WSHttpRequest::isAvailableURL(const QString &url)
{
    // Strict parsing refuses a malformed address instead of repairing it; a relative one such as
    // "a/b" fails on its empty scheme.
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid() || u.scheme().isEmpty())
        return false;
    // Something must follow "scheme:".
    return url.size() > u.scheme().size() + 1;
}

void WSHttpRequest::run()
{
    if (!hasAvailableNetwork()) {
        finishLoadingWithError(requestError(2, QStringLiteral("no network")));
        return;
    }
    initializeConnection();
}

void WSHttpRequest::initializeConnection()
{
    if (!isAvailableURL(m_url)) {
        finishLoadingWithError(requestError(1, QStringLiteral("not a usable address")));
        return;
    }
    // Made here, in the worker, so that its replies belong to this thread's event loop.
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(m_url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, m_contentType);
    if (!m_acceptType.isEmpty())
        request.setRawHeader("Accept", m_acceptType.toUtf8());
    {
        // Workers read the settings while another thread may replace them, so the copy into the
        // request is made under the lock.
        QMutexLocker lock(&g_sslLock);
        if (g_ssl)
            request.setSslConfiguration(*g_ssl);
    }
    QEventLoop loop;
    QTimer cancelPoll;
    // cancel() only sets a flag, from whatever thread; this timer is what notices it, about 20 ms
    // later at most while the loop is free to run.
    cancelPoll.setInterval(20);

    QNetworkReply *reply = nullptr;
    std::chrono::milliseconds deadline;
    if (m_parameter) {
        reply = manager.post(NetworkBound::prepare(request), *m_parameter);
        // Seconds to milliseconds: 2.5 becomes 2500.
        deadline = std::chrono::milliseconds(qint64(m_timeout * 1000));
    } else {
        reply = manager.get(NetworkBound::prepare(request));
        deadline = std::chrono::milliseconds(g_getTimeoutMs.load());
    }
    NetworkBound::watch(reply, {deadline, NetworkBound::kApiReplyBytes});
    // The flag starts out true, so it must be cleared before a handler can call finish, which
    // would otherwise return at once and leave the loop running.
    m_isCompleted = false;

    auto finish = [&](const std::optional<ShareError> &error) {
        if (m_isCompleted)
            return;
        cancelPoll.stop();
        finishLoadingWithError(error);
        // abort() can emit finished on the spot, so the handlers are cut off first; the finished
        // handler would otherwise run again for a request already reported.
        reply->disconnect();
        reply->abort();
        loop.quit();
    };
    QObject::connect(&cancelPoll, &QTimer::timeout, &loop, [&] {
        if (m_cancelled)
            finish(requestError(4, QStringLiteral("cancelled")));
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // A reply cut off by its bounds is left to the finished handler, which reports the breach
        // instead of the status.
        if (!status.isValid() || m_isCompleted || NetworkBound::breached(reply))
            return;
        const int code = status.toInt();
        // Ends a refused request as soon as its headers are in, without waiting for the body: 404
        // / 100 is 4, not 2. A redirect with a target is let through.
        if (code / 100 != 2 && !reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid())
            finish(requestError(code, QStringLiteral("HTTP status %1").arg(code)));
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, [&] {
        if (const NetworkBound::Breach breach = NetworkBound::breachOf(reply); breach != NetworkBound::Breach::None) {
            // Whatever arrived before the cut is no answer.
            {
                // The lock has its own scope because finish calls the delegate on this thread, and
                // a delegate that reads responseData() would deadlock on a mutex still held.
                QMutexLocker lock(&m_dataLock);
                m_responseData.clear();
            }
            if (breach == NetworkBound::Breach::Deadline && m_parameter)
                finish(requestError(3, QStringLiteral("timed out")));
            else
                finish(ShareError{QStringLiteral("QNetworkReply"), 5, NetworkBound::describe(reply), nullptr});
            return;
        }
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Catches a reply that never got a status, one that was aborted, and a 2xx whose body
        // failed midway. A plain 404 also carries a reply error but has its status, so it goes on
        // to the check below.
        if (!status.isValid() || reply->error() == QNetworkReply::OperationCanceledError
            || (reply->error() != QNetworkReply::NoError && status.toInt() / 100 == 2)) {
            {
                QMutexLocker lock(&m_dataLock);
                m_responseData.clear(); // a body the connection broke off is no answer either
            }
            // Keeps the connection error's own text; its number is 5 whatever it was.
            qCWarning(lcShare) << "HTTP request failed:" << reply->errorString();
            finish(ShareError{QStringLiteral("QNetworkReply"), 5, reply->errorString(), nullptr});
            return;
        }
        if (status.toInt() / 100 != 2) {
            finish(requestError(status.toInt(), QStringLiteral("HTTP status %1").arg(status.toInt())));
            return;
        }
        {
            // The body is stored before finish, so the delegate can already read it in its
            // callback.
            QMutexLocker lock(&m_dataLock);
            m_responseData = NetworkBound::takeBody(reply);
        }
        finish(std::nullopt);
    });
    cancelPoll.start();
    // A request cancelled while still queued ends here, before the first tick of the timer.
    if (m_cancelled)
        finish(requestError(4, QStringLiteral("cancelled")));
    // quit() has no effect on a loop that is not yet running, so entering it after finish would
    // block this worker for good.
    if (!m_isCompleted)
        loop.exec();
    reply->deleteLater();
}

void WSHttpRequest::finishLoadingWithError(const std::optional<ShareError> &error)
{
    // This request still counts as one operation until run() has returned, so 1 means that no
    // other is left.
    WebServiceManager::defaultManager().setNetworkActivityIndicatorHidden(1);
    // Set before the callback, so that the delegate sees the final status.
    m_status = error ? error->code : kSucceeded;
    if (m_delegate)
        m_delegate->httpRequestDidFinishLoadingWithError(this, error);
    // Written after the delegate returns, and read again by the caller, so the delegate must not
    // delete the request inside its callback.
    m_isCompleted = true;
}
