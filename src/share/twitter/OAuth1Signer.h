#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

// OAuth 1.0a request signing (RFC 5849) with HMAC-SHA1, sent as an Authorization header.
class OAuth1Signer
{
public:
    using Params = QList<QPair<QString, QString>>;
    struct Credentials
    {
        QString consumerKey;
        QString consumerSecret;
        QString token;
        QString tokenSecret;
    };

    // RFC 3986 percent-encoding: unreserved characters stay, everything else is %XX.
    static QString percentEncode(const QString &text);
    // Method, base address as sent (still encoded; no query, default port dropped) and the
    // normalised parameters: the address's query pairs, `params` (oauth and form pairs), sorted
    // by encoded name, value.
    static QByteArray signatureBaseString(const QString &method, const QUrl &url, const Params &params);
    // The pairs of an application/x-www-form-urlencoded text ("+" is a space); a name without
    // "=" has an empty value.
    static Params formPairs(const QByteArray &query);
    // Base64 of HMAC-SHA1 keyed with "<consumer secret>&<token secret>".
    static QString signature(const QByteArray &baseString, const QString &consumerSecret, const QString &tokenSecret);
    // The oauth_* pairs (without the signature) for a nonce and a timestamp.
    static Params oauthParams(const Credentials &credentials, const QString &nonce, qint64 timestamp);
    // The header value: "OAuth " and the oauth pairs with the signature, each encoded and quoted.
    // `signedParams` are further pairs covered by the signature (none for a multipart body).
    static QByteArray authorizationHeader(const QString &method, const QUrl &url, const Credentials &credentials,
                                          const QString &nonce, qint64 timestamp, const Params &signedParams = {});
};
