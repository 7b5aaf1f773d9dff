/*
 * Builds the OAuth 1.0a Authorization header of a request. authorizationHeader makes the oauth
 * pairs, signatureBaseString folds them with the method, the address and its query into one text,
 * and signature turns that text into the value added as the last pair. No state is kept, so the
 * same input, nonce and timestamp included, gives the same header.
 */
#include "OAuth1Signer.h"

#include "PercentEncoding.h"

#include <QMessageAuthenticationCode>

#include <algorithm>

QString OAuth1Signer::percentEncode(const QString &text)
{
    return QString::fromLatin1(PercentEncoding::encode(text));
}

OAuth1Signer::Params OAuth1Signer::formPairs(const QByteArray &query)
{
    Params pairs;
    for (const QByteArray &piece : query.split('&')) {
        if (piece.isEmpty())
            continue;
        // Only the first "=" splits: "a=b=c" gives the name "a" and the value "b=c".
        const qsizetype eq = piece.indexOf('=');
        const auto decode = [](QByteArray text) {
            // The "+" is replaced before the escapes are decoded, so that "%2B" still ends up as a
            // real plus sign.
            return QString::fromUtf8(QByteArray::fromPercentEncoding(text.replace('+', ' ')));
        };
        pairs.append({decode(piece.left(eq < 0 ? piece.size() : eq)), eq < 0 ? QString() : decode(piece.mid(eq + 1))});
    }
    return pairs;
}

QByteArray OAuth1Signer::signatureBaseString(const QString &method, const QUrl &url, const Params &params)
{
    QUrl base = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
    base.setScheme(base.scheme().toLower());
    base.setHost(base.host().toLower());
    // A port that is the scheme's default must not be signed: "https" on host:443 is signed as
    // host alone, while host:8443 keeps its port.
    if ((base.scheme() == QLatin1String("http") && base.port() == 80)
        || (base.scheme() == QLatin1String("https") && base.port() == 443))
        base.setPort(-1);

    QList<QPair<QString, QString>> encoded;
    // The query is split while still encoded, so a "%26" inside a value is not taken for a
    // separator. Decoding and encoding again makes the escapes uniform: "%7e" becomes "~".
    for (const auto &[name, value] : formPairs(url.query(QUrl::FullyEncoded).toLatin1()))
        encoded.append({percentEncode(name), percentEncode(value)});
    for (const auto &[name, value] : params)
        encoded.append({percentEncode(name), percentEncode(value)});
    // Sorting comes after encoding, as the standard asks; pairs compare by name, then by value, so
    // repeated names have a fixed order too.
    std::sort(encoded.begin(), encoded.end());
    QStringList pairs;
    for (const auto &[name, value] : encoded)
        pairs << name + QLatin1Char('=') + value;

    // The joined pairs are encoded a second time: "a=1&b=2" becomes "a%3D1%26b%3D2", and a space,
    // already "%20", becomes "%2520".
    return (percentEncode(method.toUpper()) + QLatin1Char('&') + percentEncode(base.toString(QUrl::FullyEncoded))
            + QLatin1Char('&') + percentEncode(pairs.join(QLatin1Char('&'))))
        .toLatin1();
}

QString OAuth1Signer::signature(const QByteArray &baseString, const QString &consumerSecret,
                                const QString &tokenSecret)
{
    // Encoding the secrets keeps an "&" within one from looking like the separator, which stays
    // even if the token secret is empty.
    const QByteArray key = (percentEncode(consumerSecret) + QLatin1Char('&') + percentEncode(tokenSecret)).toLatin1();
    return QString::fromLatin1(QMessageAuthenticationCode::hash(baseString, key, QCryptographicHash::Sha1).toBase64());
}

OAuth1Signer::Params OAuth1Signer::oauthParams(const Credentials &credentials, const QString &nonce, qint64 timestamp)
{
    return {{QStringLiteral("oauth_consumer_key"), credentials.consumerKey},
            {QStringLiteral("oauth_nonce"), nonce},
            {QStringLiteral("oauth_signature_method"), QStringLiteral("HMAC-SHA1")},
            {QStringLiteral("oauth_timestamp"), QString::number(timestamp)},
            {QStringLiteral("oauth_token"), credentials.token},
            {QStringLiteral("oauth_version"), QStringLiteral("1.0")}};
}

QByteArray OAuth1Signer::authorizationHeader(const QString &method, const QUrl &url, const Credentials &credentials,
                                             const QString &nonce, qint64 timestamp, const Params &signedParams)
{
    Params oauth = oauthParams(credentials, nonce, timestamp);
    // Computed before oauth_signature is appended, since the signature cannot cover itself. The
    // further signed pairs enter only this text, not the header.
    const QByteArray base = signatureBaseString(method, url, oauth + signedParams);
    oauth.append({QStringLiteral("oauth_signature"), signature(base, credentials.consumerSecret, credentials.tokenSecret)});
    QStringList parts;
    for (const auto &[name, value] : oauth)
        parts << percentEncode(name) + QStringLiteral("=\"") + percentEncode(value) + QLatin1Char('"');
    return "OAuth " + parts.join(QStringLiteral(", ")).toLatin1();
}
