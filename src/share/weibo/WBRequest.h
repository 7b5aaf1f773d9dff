#pragma once

#include "WBRequestDelegate.h"
#include "WeakDelegate.h"

#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QVariant>

class QNetworkAccessManager;

// Parameters in the order they were put in, so that query strings and bodies are
// reproducible. Values: QString (text), QImage (a PNG part), QByteArray (raw bytes); any
// other value is left out of queries and forms and written as its text in multipart bodies.
using WBParams = QList<QPair<QString, QVariant>>;
using WBHeaders = QList<QPair<QByteArray, QByteArray>>;

extern const QString WeiBoSDKErrorDomain; // "WeiBoSDKErrorDomain"

// One HTTP exchange with the Weibo service: builds the query or body, sends it, reads the
// reply as JSON and reports to its delegate.
//
// Errors of the WeiBoSDKErrorDomain carry their user information in `description`: for
// code 101 the "WeiBoSDKErrorCodeKey" text ("200" unparsable reply, "203" token reply
// without token or user, "204" a text holding the multipart boundary), for code 100 the
// server's object as JSON text. Transport failures (no HTTP status arrived) use the domain
// "WBRequestTransportDomain" with the network error code; a time-out (an overall deadline of
// kTimeoutMs from the start) is code QNetworkReply::TimeoutError, a reply past the size cap
// QNetworkReply::UnknownContentError.
class WBRequest : public QObject
{
    Q_OBJECT
public:
    enum PostDataType { WBPostDataNone = 0, WBPostDataForm = 1, WBPostDataMultipart = 2 };
    static constexpr const char *kBoundary = "293iosfksdfkiowjksdf31jsiuwq003s02dsaffafass3qw";
    static constexpr int kTimeoutMs = 180000;

    static WBRequest *requestWithURL(const QString &url, const QString &httpMethod, const WBParams &params,
                                     int postDataType, const WBHeaders &httpHeaderFields,
                                     WBRequestDelegate *delegate);
    // The same with "access_token" set to the token (replacing an entry of that name).
    static WBRequest *requestWithAccessToken(const QString &accessToken, const QString &url,
                                             const QString &httpMethod, const WBParams &params, int postDataType,
                                             const WBHeaders &httpHeaderFields, WBRequestDelegate *delegate);
    // For "GET": the address with "?" (or "&" when it has a query) and the form encoding.
    static QString serializeURL(const QString &url, const WBParams &params, const QString &httpMethod);
    // "key=value" pairs of the text values joined by "&"; keys as they are, values encoded.
    static QString stringFromDictionary(const WBParams &params);
    static void appendUTF8Body(QByteArray &body, const QString &text);

    ~WBRequest() override;

    QString url() const { return m_url; }
    QString httpMethod() const { return m_httpMethod; }
    WBParams params() const { return m_params; }
    int postDataType() const { return m_postDataType; }
    WBHeaders httpHeaderFields() const { return m_httpHeaderFields; }
    WBRequestDelegate *delegate() const { return m_delegate.get(); }
    void setDelegate(WBRequestDelegate *delegate) { m_delegate = delegate; }
    bool isInFlight() const { return !m_reply.isNull(); }

    // Starts the exchange; called once per request.
    void connect();
    // Drops the exchange; no callback follows, not even one already queued.
    void disconnect();
    // The body a POST carries for the body kind.
    QByteArray postBody() const;
    // How a holder lets go of its request: no delegate, disconnected, deleted later, null.
    static void drop(QPointer<WBRequest> &request);

    // The manager every request uses (not owned); the process's own unless one was set.
    static void setNetworkAccessManager(QNetworkAccessManager *manager);
    static QNetworkAccessManager *networkAccessManager();
    // Shortened in tests; the product keeps kTimeoutMs.
    static void setTimeoutMs(int ms);

private:
    WBRequest() = default;
    void finished();
    void handleResponseData(const QByteArray &data);
    void failedWithError(const ShareError &error);
    bool bodyHoldsBoundary() const;

    QString m_url;
    QString m_httpMethod;
    WBParams m_params;
    int m_postDataType = WBPostDataNone;
    WBHeaders m_httpHeaderFields;
    WeakDelegate<WBRequestDelegate> m_delegate;
    QPointer<QNetworkReply> m_reply;
};
