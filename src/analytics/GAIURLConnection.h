#pragma once

#include "GAIError.h"
#include "GAIRequestBuilder.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class GAITimer;
class QNetworkAccessManager;
class QNetworkReply;

// One collect request in flight, on the main thread. The completion gets the HTTP status
// (-1 without one), the final body, and an error of GAIURLConnection::ErrorDomain when no
// HTTP status arrived (codes: -1001 timed out, -1003 host not found, -1004 cannot connect,
// -1005 connection lost, -1009 offline, -1 anything else, e.g. a refused certificate).
// Each request gives up after TimeoutSeconds, and a reply past MaxReplyBytes fails at once (-1:
// a collect answer is a tiny image). cancel() suppresses the completion.
class GAIURLConnection : public QObject
{
    Q_OBJECT
public:
    using Completion = std::function<void(int status, const QByteArray &data, const std::optional<GAIError> &error)>;
    static const QString ErrorDomain;
    static constexpr double TimeoutSeconds = 60.0;
    static constexpr qint64 MaxReplyBytes = 256 * 1024;
    enum Code { Unknown = -1, TimedOut = -1001, CannotFindHost = -1003, CannotConnectToHost = -1004,
                NetworkConnectionLost = -1005, NotConnectedToInternet = -1009 };

    GAIURLConnection(const GAIHitRequest &request, Completion completion, QObject *parent = nullptr);
    ~GAIURLConnection() override;
    void cancel();
    QUrl url() const { return m_url; }

    // Tests route requests through their own (loopback-only) manager; nullptr: the app's.
    static void setNetworkAccessManager(QNetworkAccessManager *manager);

private:
    void finished();
    void timedOut();
    void dropReply();
    void complete(int status, const QByteArray &data, const std::optional<GAIError> &error);

    QUrl m_url;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<GAITimer> m_timeout;
    Completion m_completion;
};
