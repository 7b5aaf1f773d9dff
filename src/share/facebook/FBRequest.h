#pragma once

#include "FBParams.h"
#include "FBRequestDelegate.h"
#include "WeakDelegate.h"

#include <QPointer>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QObject;

extern const QString kFacebookErrorDomain; // "facebookErrDomain"

// One request to the Graph or REST API. String parameters always travel in the query; a POST
// carries them again in a multipart body together with the images and byte blocks. The reply
// body alone decides the outcome: an HTTP status is a reply like any other, and only an
// exchange that brought no status at all (refused, reset, timed out, TLS refused), or one cut
// at its deadline or size cap (NetworkBound), fails as a transport error. A started request keeps itself alive until it has reported.
class FBRequest : public std::enable_shared_from_this<FBRequest>
{
public:
    static constexpr const char *kStringBoundary = "3i2ndDfv2rTHiSisAbouNdArYfORhtTPEefj3q2f";
    static constexpr const char *kUserAgent = "FacebookConnect";
    static constexpr int kGenericErrorCode = 10000;
    static constexpr std::chrono::milliseconds kDefaultTimeout{180000};

    static std::shared_ptr<FBRequest> getRequestWithParams(FBParams params, const QString &httpMethod,
                                                           FBRequestDelegate *delegate, const QString &url);
    static QString serializeURL(const QString &baseUrl, const FBParams &params,
                                const QString &httpMethod = QStringLiteral("GET"));

    // Sends the request (once); every report arrives later on this thread's event loop.
    void connect();
    bool loading() const { return !m_reply.isNull(); }

    // The multipart body of a POST (byte-exact, no closing delimiter), or nullopt when a text
    // value holds the boundary line and would break out of its part.
    std::optional<QByteArray> generatePostBody() const;
    // The reply as the table of outcomes reads it: a result, an error, or neither (raw bytes).
    static std::optional<JsonValue> parseJsonResponse(const QByteArray &data, std::optional<ShareError> *error);

    QString url() const { return m_url; }
    QString httpMethod() const { return m_httpMethod; }
    const FBParams &params() const { return m_params; }
    FBRequestDelegate *delegate() const { return m_delegate.get(); }
    void setDelegate(FBRequestDelegate *delegate) { m_delegate = delegate; }

    // The manager new requests use (not owned; nullptr: one of this thread's own). Tests set a
    // loopback-only manager.
    static void setNetworkAccessManager(QNetworkAccessManager *manager);
    // The overall deadline of new requests, counted from the start; 180 s unless a test shortens it.
    static void setTimeout(std::chrono::milliseconds timeout);

    ~FBRequest();

private:
    FBRequest() = default;
    void handleResponseData(const QByteArray &data);
    void failWithError(const ShareError &error);
    void finished(QNetworkReply *reply);

    WeakDelegate<FBRequestDelegate> m_delegate;
    QString m_url;
    QString m_httpMethod;
    FBParams m_params;
    QPointer<QNetworkReply> m_reply;
    std::shared_ptr<FBRequest> m_self; // held while a reply runs
};
