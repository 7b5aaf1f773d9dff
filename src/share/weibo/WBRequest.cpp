/*
 * Builds one HTTP request from ordered parameters, sends it through a shared network manager and
 * turns the reply into delegate calls. connect() starts the exchange, finished() separates
 * transport failures from answers, and handleResponseData() parses an answer and separates server
 * errors from results. m_reply marks the exchange in flight: it is cleared before an outcome is
 * reported, and callbacks compare against it to ignore a reply already let go of. The manager and
 * the timeout are shared by all requests of the process.
 */
#include "WBRequest.h"

#include "Logging.h"
#include "NetworkBound.h"
#include "TQJSON.h"
#include "WBEncode.h"

#include <QBuffer>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

const QString WeiBoSDKErrorDomain = QStringLiteral("WeiBoSDKErrorDomain");

namespace {

// A QPointer turns null when the manager it was given is destroyed, and networkAccessManager()
// then falls back to its own.
QPointer<QNetworkAccessManager> g_manager;
int g_timeoutMs = WBRequest::kTimeoutMs;

// Splits multipart values into the two kinds postBody() writes: these go out as binary parts,
// everything else as text.
bool isByteValue(const QVariant &v)
{
    return v.typeId() == QMetaType::QImage || v.typeId() == QMetaType::QByteArray;
}

ShareError clientError(int code, const QString &info)
{
    return ShareError{WeiBoSDKErrorDomain, code, info, nullptr};
}

} // namespace

// Sends nothing until connect() is called. The request gets no parent, so the caller has to let go
// of it, for instance with drop().
WBRequest *WBRequest::requestWithURL(const QString &url, const QString &httpMethod, const WBParams &params,
                                     int postDataType, const WBHeaders &httpHeaderFields,
                                     WBRequestDelegate *delegate)
{
    auto *request = new WBRequest;
    request->m_url = url;
    request->m_httpMethod = httpMethod;
    request->m_params = params;
    request->m_postDataType = postDataType;
    request->m_httpHeaderFields = httpHeaderFields;
    request->m_delegate = delegate;
    return request;
}

WBRequest *WBRequest::requestWithAccessToken(const QString &accessToken, const QString &url,
                                             const QString &httpMethod, const WBParams &params, int postDataType,
                                             const WBHeaders &httpHeaderFields, WBRequestDelegate *delegate)
{
    WBParams withToken = params;
    bool replaced = false;
    // An existing entry is changed in place and keeps its position in the order; without one the
    // token goes last.
    for (auto &entry : withToken)
        if (entry.first == QLatin1String("access_token")) {
            entry.second = accessToken;
            replaced = true;
        }
    if (!replaced)
        withToken.append({QStringLiteral("access_token"), accessToken});
    return requestWithURL(url, httpMethod, withToken, postDataType, httpHeaderFields, delegate);
}

// Only GET carries its parameters in the address; for other methods it comes back unchanged. With
// b=2, a URL ending in "?a=1" becomes "?a=1&b=2", and one without a query gains "?b=2".
QString WBRequest::serializeURL(const QString &url, const WBParams &params, const QString &httpMethod)
{
    if (httpMethod != QLatin1String("GET"))
        return url;
    const QString separator = QUrl(url).hasQuery() ? QStringLiteral("&") : QStringLiteral("?");
    return url + separator + stringFromDictionary(params);
}

QString WBRequest::stringFromDictionary(const WBParams &params)
{
    QStringList pairs;
    for (const auto &[key, value] : params) {
        // Numbers and other types are skipped without notice, so a caller has to pass them as
        // text: a="1", n=5 (an int), b="2" gives "a=1&b=2".
        if (value.typeId() != QMetaType::QString)
            continue;
        pairs << key + QLatin1Char('=') + WBEncode::URLEncodedString(value.toString());
    }
    return pairs.join(QLatin1Char('&'));
}

void WBRequest::appendUTF8Body(QByteArray &body, const QString &text)
{
    body += text.toUtf8();
}

WBRequest::~WBRequest()
{
    // This is the class's own disconnect(), which aborts a running reply. It hides the QObject
    // function of that name, hence the explicit QObject:: prefix elsewhere.
    disconnect();
}

// Writes text parts first and byte parts after them, each group in parameter order, so an image
// listed before a text still follows it. The flag `first` runs through both loops: each delimiter
// but the very first needs a line break before it. WBPostDataNone gives an empty body.
QByteArray WBRequest::postBody() const
{
    QByteArray body;
    if (m_postDataType == WBPostDataForm) {
        appendUTF8Body(body, stringFromDictionary(m_params));
    } else if (m_postDataType == WBPostDataMultipart) {
        const QString opening = QStringLiteral("--%1\r\n").arg(QLatin1String(kBoundary));
        WBParams byteParts;
        bool first = true;
        for (const auto &[key, value] : m_params) {
            if (isByteValue(value)) {
                byteParts.append({key, value});
                continue;
            }
            if (!first)
                appendUTF8Body(body, QStringLiteral("\r\n"));
            first = false;
            appendUTF8Body(body, opening);
            appendUTF8Body(body, QStringLiteral("Content-Disposition: form-data; name=\"%1\"\r\n\r\n").arg(key));
            appendUTF8Body(body, value.toString());
        }
        for (const auto &[key, value] : byteParts) {
            if (!first)
                appendUTF8Body(body, QStringLiteral("\r\n"));
            first = false;
            appendUTF8Body(body, opening);
            if (value.typeId() == QMetaType::QImage) {
                appendUTF8Body(body, QStringLiteral("Content-Disposition: form-data; name=\"%1\"; filename=\"file.png\"\r\n"
                                                    "Content-Type: image/png\r\nContent-Transfer-Encoding: binary\r\n\r\n")
                                         .arg(key));
                // The PNG is encoded straight into the body. Append matters: writing from the
                // start would run over the parts already there.
                QBuffer buffer(&body);
                buffer.open(QIODevice::Append);
                value.value<QImage>().save(&buffer, "PNG");
            } else {
                appendUTF8Body(body, QStringLiteral("Content-Disposition: form-data; name=\"%1\"\r\n"
                                                    "Content-Type: content/unknown\r\nContent-Transfer-Encoding: binary\r\n\r\n")
                                         .arg(key));
                body += value.toByteArray();
            }
        }
        // The closing delimiter ends every multipart body, whatever its last part.
        appendUTF8Body(body, QStringLiteral("\r\n--%1--\r\n").arg(QLatin1String(kBoundary)));
    }
    return body;
}

// Looks at multipart POSTs alone, since no other body is divided by the boundary.
bool WBRequest::bodyHoldsBoundary() const
{
    if (m_httpMethod != QLatin1String("POST") || m_postDataType != WBPostDataMultipart)
        return false;
    for (const auto &[key, value] : m_params)
        if (!isByteValue(value) && value.toString().contains(QLatin1String(kBoundary)))
            return true;
    return false;
}

void WBRequest::connect()
{
    // A call while a reply is in flight is ignored, so the running exchange is not replaced.
    if (m_reply)
        return;
    // A text holding the boundary would end its part early and smuggle parts of its own in.
    if (bodyHoldsBoundary()) {
        qCWarning(lcShare) << "Weibo request refused: a text holds the multipart boundary";
        QPointer<WBRequest> self(this);
        // Reported from the event loop, so the delegate is not called while its own call to
        // connect() is still running, just as with a network failure.
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->failedWithError(clientError(101, QStringLiteral("204")));
        });
        return;
    }
    QNetworkRequest request(QUrl(serializeURL(m_url, m_params, m_httpMethod)));
    // Each exchange goes to the server, and its reply is not stored in a cache.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    QByteArray body;
    const bool post = m_httpMethod == QLatin1String("POST");
    if (post) {
        if (m_postDataType == WBPostDataMultipart)
            request.setRawHeader("Content-Type", QByteArray("multipart/form-data; boundary=") + kBoundary);
        else if (m_postDataType == WBPostDataForm)
            request.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
        body = postBody();
    }
    // Set after the Content-Type above, so a caller's header of the same name replaces it.
    for (const auto &[name, value] : m_httpHeaderFields)
        request.setRawHeader(name, value);

    request = NetworkBound::prepare(request);
    QNetworkAccessManager *manager = networkAccessManager();
    if (post)
        m_reply = manager->post(request, body);
    else if (m_httpMethod == QLatin1String("GET"))
        m_reply = manager->get(request);
    else
        m_reply = manager->sendCustomRequest(request, m_httpMethod.toLatin1());
    // The timeout is read here, so setTimeoutMs() affects requests started after it and not those
    // under way.
    NetworkBound::watch(m_reply, {std::chrono::milliseconds(g_timeoutMs), NetworkBound::kApiReplyBytes});
    QObject::connect(m_reply, &QNetworkReply::metaDataChanged, this, [this, reply = m_reply.data()] {
        // A reply already let go of, or cut at its bound, is no answer to report.
        if (m_reply != reply || NetworkBound::breached(reply))
            return;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (WBRequestDelegate *d = m_delegate.get())
            d->requestDidReceiveResponse(this, status.isValid() ? status.toInt() : 0);
    });
    QObject::connect(m_reply, &QNetworkReply::finished, this, &WBRequest::finished);
}

// Does nothing when no exchange runs. m_reply is cleared first, so isInFlight() is already false
// while the reply is aborted. The reply is deleted later because this can be called from a
// delegate callback that one of its signals set off.
void WBRequest::disconnect()
{
    if (!m_reply)
        return;
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    // Signals cut first: abort() emits finished(), which must reach nobody.
    QObject::disconnect(reply, nullptr, this, nullptr);
    reply->abort();
    reply->deleteLater();
}

// Clearing the delegate first silences whatever is still pending, including the delayed refusal of
// connect(). Deleting later lets a holder drop the request from inside one of its callbacks. The
// holder's pointer is null afterwards, so a second call does nothing.
void WBRequest::drop(QPointer<WBRequest> &request)
{
    if (!request)
        return;
    request->setDelegate(nullptr);
    request->disconnect();
    request->deleteLater();
    request = nullptr;
}

void WBRequest::finished()
{
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    // Cleared before any delegate call, so isInFlight() is false in the callbacks for the outcome.
    // The reply itself stays readable for the rest of this method, as it is deleted later.
    m_reply = nullptr;
    reply->deleteLater();
    // A reply cut at its deadline or size cap is a transport failure, status or not.
    if (const NetworkBound::Breach breach = NetworkBound::breachOf(reply); breach != NetworkBound::Breach::None) {
        const bool timedOut = breach == NetworkBound::Breach::Deadline;
        // The query is left out of the log because a GET carries its parameters there,
        // access_token among them.
        qCWarning(lcShare) << "Weibo request failed:" << reply->url().toString(QUrl::RemoveQuery) << NetworkBound::describe(reply);
        failedWithError(ShareError{QStringLiteral("WBRequestTransportDomain"), int(NetworkBound::errorOf(breach)),
                                   timedOut ? QStringLiteral("timed out") : NetworkBound::describe(reply), nullptr});
        return;
    }
    // A reply with an HTTP status is an answer whatever the status; a missing status or a
    // body the connection broke off is a transport failure.
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() && !NetworkBound::brokeOff(reply)) {
        handleResponseData(NetworkBound::takeBody(reply));
        return;
    }
    const QNetworkReply::NetworkError code = reply->error();
    // A cancelled reply counts as timed out and is reported as TimeoutError. An abort made by
    // disconnect() does not arrive here, since that method cuts the signals first.
    const bool timedOut = code == QNetworkReply::OperationCanceledError || code == QNetworkReply::TimeoutError;
    qCWarning(lcShare) << "Weibo request failed:" << reply->url().toString(QUrl::RemoveQuery) << reply->errorString();
    failedWithError(ShareError{QStringLiteral("WBRequestTransportDomain"),
                               timedOut ? int(QNetworkReply::TimeoutError) : int(code),
                               timedOut ? QStringLiteral("timed out") : reply->errorString(), nullptr});
}

void WBRequest::handleResponseData(const QByteArray &data)
{
    // The raw-data callback may delete this request, so nothing of it may be touched afterwards
    // without this check. If the callback merely drops it, the object still exists but its
    // delegate is null, and the later reports reach nobody.
    QPointer<WBRequest> self(this);
    if (WBRequestDelegate *d = m_delegate.get())
        d->requestDidReceiveRawData(this, data);
    if (!self)
        return;
    TQJSON json;
    ShareError parseError;
    const std::optional<JsonValue> result = json.objectWithData(data, false, &parseError);
    if (!result) {
        qCWarning(lcShare) << "Weibo reply is not JSON:" << parseError.description;
        failedWithError(clientError(101, QStringLiteral("200")));
        return;
    }
    if (result->isObject()) {
        if (const JsonValue *code = result->value(QStringLiteral("error_code"))) {
            // The code may come as a number or as text, and 200 means success. So 200 and "200"
            // pass, while 0 and "21327" fail with code 100. Text that is not a number reads as 0
            // and fails too; a value without an integer form is ignored. The HTTP status plays no
            // part.
            const std::optional<std::int64_t> n = code->isString() ? std::optional<std::int64_t>(code->toString().toLongLong())
                                                                  : code->toInt64();
            if (n && *n != 200) {
                // The whole object travels as JSON text in the description, so the delegate can
                // read the server's own fields.
                failedWithError(clientError(100, json.stringWithObject(*result).value_or(QString())));
                return;
            }
        }
    }
    if (WBRequestDelegate *d = m_delegate.get())
        d->requestDidFinishLoadingWithResult(this, *result);
}

void WBRequest::failedWithError(const ShareError &error)
{
    if (WBRequestDelegate *d = m_delegate.get())
        d->requestDidFailWithError(this, error);
}

// Passing null brings back the process's own manager.
void WBRequest::setNetworkAccessManager(QNetworkAccessManager *manager)
{
    g_manager = manager;
}

QNetworkAccessManager *WBRequest::networkAccessManager()
{
    if (g_manager)
        return g_manager;
    // Made at first use and kept until the process ends, so replies do not lose their manager.
    static QNetworkAccessManager *own = new QNetworkAccessManager;
    return own;
}

void WBRequest::setTimeoutMs(int ms)
{
    // Zero or a negative value restores the default.
    g_timeoutMs = ms > 0 ? ms : kTimeoutMs;
}
