#pragma once

#include "WSHttpRequestDelegate.h"

#include <QByteArray>
#include <QMutex>
#include <QRunnable>
#include <QSslConfiguration>
#include <QString>

#include <atomic>
#include <chrono>
#include <optional>

extern const QString WSHttpRequestErrorDomain; // "WSHttpRequestErrorDomain"

// One GET (or a POST when it has a body) run on a worker of WebServiceManager's pool with its
// own network manager and event loop. It ends exactly once, telling its delegate on the worker
// thread, with `status` the error code or 6 on success:
//   1 not a usable address, 2 no network, 3 a POST not answered in full within `timeout`,
//   4 cancelled, 5 connection failure (refused, reset, a GET past its deadline, a reply past
//   NetworkBound::kApiReplyBytes, TLS verification failed), otherwise the HTTP status of a
//   reply outside 200-299. Both deadlines count from the start, whatever arrives meanwhile.
// The caller owns the request and keeps it until it has finished.
class WSHttpRequest : public QRunnable
{
public:
    static constexpr int kSucceeded = 6;

    static WSHttpRequest *requestWithKey(const QString &key, const QString &url, const std::optional<QByteArray> &parameter,
                                         double timeout, WSHttpRequestDelegate *delegate);
    static WSHttpRequest *requestWithBaseURL(const QString &url, WSHttpRequestDelegate *delegate);
    WSHttpRequest();

    void run() override; // the operation's body ("main")
    // Thread-safe; a running request ends with error 4.
    void cancel() { m_cancelled = true; }
    bool isCancelled() const { return m_cancelled; }

    static bool isAvailableURL(const QString &url);

    QString key() const { return m_key; }
    QString url() const { return m_url; }
    std::optional<QByteArray> parameter() const { return m_parameter; }
    double timeout() const { return m_timeout; }
    void setTimeout(double seconds) { m_timeout = seconds; }
    QString contentType() const { return m_contentType; }
    void setContentType(const QString &type) { m_contentType = type; }
    QString acceptType() const { return m_acceptType; }
    void setAcceptType(const QString &type) { m_acceptType = type; }
    int status() const { return m_status; }
    bool isCompleted() const { return m_isCompleted; }
    QByteArray responseData() const;
    WSHttpRequestDelegate *delegate() const { return m_delegate; }

    // A GET's overall deadline; it ends as a connection failure after this (60 s unless a test
    // shortens it).
    static void setGetTimeout(std::chrono::milliseconds timeout);
    // The TLS settings of new requests: the system's (verifying) unless a test adds its CA.
    static void setSslConfiguration(const std::optional<QSslConfiguration> &configuration);

private:
    void initializeConnection();
    void finishLoadingWithError(const std::optional<ShareError> &error);

    WSHttpRequestDelegate *m_delegate = nullptr;
    QString m_key;
    QString m_url;
    std::optional<QByteArray> m_parameter;
    double m_timeout = 1.0;
    std::atomic<int> m_status{0};
    std::atomic<bool> m_isCompleted{true};
    std::atomic<bool> m_cancelled{false};
    QString m_contentType = QStringLiteral("application/x-www-form-urlencoded");
    QString m_acceptType;
    mutable QMutex m_dataLock;
    QByteArray m_responseData;
};
