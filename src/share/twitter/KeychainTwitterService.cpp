/*
 * Sends a tweet as a signed multipart request, reading the account from the keychain anew for each
 * one. post fetches the credentials, builds the body around a random boundary, signs the request,
 * sends it under the limits of NetworkBound and passes the handler a status and a body when the
 * reply finishes. Status 0 stands for an answer that never came or never came whole.
 */
#include "KeychainTwitterService.h"

#include "Logging.h"
#include "NetworkBound.h"
#include "SFHFKeychainUtils.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUuid>

namespace {
// The order matters: credentials() fills its four fields by index from this table.
const char *const kItems[] = {"consumer_key", "consumer_secret", "token", "token_secret"};

QString item(const char *account)
{
    return SFHFKeychainUtils::getPasswordForUsername(QString::fromLatin1(account),
                                                     QString::fromLatin1(KeychainTwitterService::kServiceName));
}
} // namespace

QStringList KeychainTwitterService::missingItems() const
{
    QStringList missing;
    for (const char *account : kItems) {
        // An item that is present but empty counts as missing, the same rule credentials()
        // applies.
        if (item(account).isEmpty())
            missing << QString::fromLatin1(account);
    }
    return missing;
}

std::optional<OAuth1Signer::Credentials> KeychainTwitterService::credentials()
{
    OAuth1Signer::Credentials c{item(kItems[0]), item(kItems[1]), item(kItems[2]), item(kItems[3])};
    if (c.consumerKey.isEmpty() || c.consumerSecret.isEmpty() || c.token.isEmpty() || c.tokenSecret.isEmpty())
        return std::nullopt;
    return c;
}

QNetworkAccessManager *KeychainTwitterService::manager()
{
    // m_manager is a QPointer, so a manager destroyed by its owner reads as null and the process's
    // own is used.
    if (m_manager)
        return m_manager;
    static QNetworkAccessManager *own = new QNetworkAccessManager;
    return own;
}

void KeychainTwitterService::post(const TwitterRequest &request, ReplyHandler handler)
{
    const auto account = credentials();
    if (!account) {
        qCWarning(lcShare) << "tweet dropped: no Twitter account in the keychain";
        return;
    }
    // A fresh random boundary per tweet; one that turns up in a part would cut it short.
    QByteArray boundary;
    QByteArray body;
    do {
        // Id128 is 32 hex digits without braces or dashes, so the boundary has 5 + 32 = 37
        // characters, within the 70 that multipart allows.
        boundary = "zova-" + QUuid::createUuid().toByteArray(QUuid::Id128);
        body = request.multipartBody(boundary);
    } while (std::any_of(request.fields.cbegin(), request.fields.cend(),
                         [&](const TwitterRequest::Field &f) { return f.data.contains(boundary); }));

    const QString nonce = QUuid::createUuid().toString(QUuid::Id128);
    const qint64 timestamp = QDateTime::currentSecsSinceEpoch();
    QNetworkRequest http(request.url);
    // The signature covers method, address, nonce and timestamp, so the request below must go out
    // with the same method and address.
    http.setRawHeader("Authorization",
                      OAuth1Signer::authorizationHeader(request.method, request.url, *account, nonce, timestamp));
    http.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
    QNetworkReply *reply = manager()->sendCustomRequest(NetworkBound::prepare(http), request.method.toLatin1(), body);
    NetworkBound::watch(reply, {m_timeout, NetworkBound::kApiReplyBytes, m_headDeadline});
    // The reply is the context and the handler is captured by value; this object is not captured,
    // so it may be gone when the answer comes.
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, handler] {
        // Deletion waits for the event loop, so the reply stays usable for the rest of this
        // handler.
        reply->deleteLater();
        if (NetworkBound::breached(reply) || NetworkBound::brokeOff(reply)) {
            // Whatever status came first, the answer never arrived whole.
            qCWarning(lcShare) << "tweet failed:" << NetworkBound::describe(reply);
            if (handler)
                handler(0, {});
            return;
        }
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            qCWarning(lcShare) << "tweet failed:" << reply->errorString();
        // An HTTP error such as 403 reaches the handler with its own status and body; judging it
        // is left to the handler.
        if (handler)
            handler(status.isValid() ? status.toInt() : 0, NetworkBound::takeBody(reply));
    });
}
