/*
 * Sends one request to the service and reports its progress and outcome to a delegate. connect()
 * builds the address and, for POST, a multipart body, then hands the request to the network
 * manager; finished() sorts out transport failures and passes the body to handleResponseData(),
 * which uses parseJsonResponse() to tell results from errors. While a request is under way it owns
 * itself through m_self, so callers may drop their pointer. The manager and the timeout are shared
 * by all requests.
 */
#include "FBRequest.h"

#include "Logging.h"
#include "NetworkBound.h"
#include "PercentEncoding.h"
#include "TQJSON.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

// Also used by FBDialogRules::decide(), so errors from a dialog redirect and from a request carry
// the same domain.
const QString kFacebookErrorDomain = QStringLiteral("facebookErrDomain");

namespace {
// Becomes null when the manager it points to is destroyed, and manager() then falls back to its
// own.
QPointer<QNetworkAccessManager> g_manager;
std::chrono::milliseconds g_timeout = FBRequest::kDefaultTimeout;

QNetworkAccessManager *manager()
{
    if (g_manager)
        return g_manager;
    // The application owns this manager; the QPointer notices when it is deleted, and the next
    // call makes a new one.
    static QPointer<QNetworkAccessManager> own;
    if (!own)
        own = new QNetworkAccessManager(QCoreApplication::instance());
    return own;
}

ShareError facebookError(int code, const QString &description)
{
    return ShareError{kFacebookErrorDomain, code, description, nullptr};
}

// Accepts numbers as well as strings, because a message field may hold either; anything else gives
// an empty text.
QString textOf(const JsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isNumber())
        return QString::fromLatin1(v.numberText());
    return QString();
}
} // namespace

void FBRequest::setNetworkAccessManager(QNetworkAccessManager *m)
{
    g_manager = m;
}

void FBRequest::setTimeout(std::chrono::milliseconds timeout)
{
    g_timeout = timeout;
}

// Nothing is sent until connect(). The result must stay in a shared_ptr, as connect() calls
// shared_from_this().
std::shared_ptr<FBRequest> FBRequest::getRequestWithParams(FBParams params, const QString &httpMethod,
                                                           FBRequestDelegate *delegate, const QString &url)
{
    std::shared_ptr<FBRequest> r(new FBRequest);
    r->m_params = std::move(params);
    r->m_httpMethod = httpMethod;
    r->m_delegate = delegate;
    r->m_url = url;
    return r;
}

FBRequest::~FBRequest()
{
    if (m_reply) {
        // Disconnecting comes first because abort() emits finished, which would call back into an
        // object being destroyed.
        m_reply->disconnect();
        m_reply->abort();
        m_reply->deleteLater();
    }
}

QString FBRequest::serializeURL(const QString &baseUrl, const FBParams &params, const QString &httpMethod)
{
    const QUrl parsed(baseUrl);
    QString out = baseUrl + (parsed.hasQuery() ? QLatin1Char('&') : QLatin1Char('?'));
    QStringList pairs;
    for (const auto &[key, value] : params.entries()) {
        if (const QString *s = std::get_if<QString>(&value)) {
            pairs << key + QLatin1Char('=') + QString::fromLatin1(PercentEncoding::encode(*s));
        } else if (httpMethod == QLatin1String("GET")) {
            qCWarning(lcShare) << "can not use GET to upload a file";
        }
    }
    return out + pairs.join(QLatin1Char('&'));
}

// Writes the texts first and then the files, whatever their order in the parameters. The opening
// delimiter stands before the first part and a separator after each one. The result is nullopt
// when a text cannot be sent.
std::optional<QByteArray> FBRequest::generatePostBody() const
{
    const QByteArray boundary(kStringBoundary);
    const QByteArray separator = "\r\n--" + boundary + "\r\n";
    QByteArray body = "--" + boundary + "\r\n";
    // Points into m_params, which this const method leaves unchanged, so the pointers hold until
    // the second loop.
    std::vector<const FBParams::Entry *> files;
    for (const FBParams::Entry &e : m_params.entries()) {
        const QString *s = std::get_if<QString>(&e.second);
        if (!s) {
            files.push_back(&e);
            continue;
        }
        const QByteArray value = s->toUtf8();
        // Without a closing delimiter, a value holding the boundary would start a part of its own.
        if (value.contains(boundary))
            return std::nullopt;
        body += "Content-Disposition: form-data; name=\"" + e.first.toUtf8() + "\"\r\n\r\n";
        body += value;
        body += separator;
    }
    for (const FBParams::Entry *e : files) {
        body += "Content-Disposition: form-data; filename=\"" + e->first.toUtf8() + "\"\r\n";
        if (const QImage *image = std::get_if<QImage>(&e->second)) {
            body += "Content-Type: image/png\r\n\r\n";
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image->save(&buffer, "PNG");
            body += png;
        } else {
            body += "Content-Type: content/unknown\r\n\r\n";
            body += std::get<QByteArray>(e->second);
        }
        body += separator;
    }
    return body;
}

void FBRequest::connect()
{
    if (m_self || m_reply)
        return; // started once only
    // Set before the delegate hears of the start: a connect() from inside requestLoading() then
    // returns at once, and a delegate dropping its pointer there does not destroy the request.
    m_self = shared_from_this();
    if (FBRequestDelegate *d = delegate())
        d->requestLoading(this);

    QNetworkRequest request(QUrl(serializeURL(m_url, m_params, m_httpMethod)));
    // Replies are neither taken from a cache nor stored in one.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Redirects are followed, except from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(kUserAgent));

    QNetworkReply *reply = nullptr;
    if (m_httpMethod == QLatin1String("POST")) {
        const std::optional<QByteArray> body = generatePostBody();
        if (!body) {
            qCWarning(lcShare) << "Facebook request refused: a text value holds the multipart boundary";
            // The refusal is reported from the event loop, after connect() has returned, just as a
            // network failure would be. The captured pointer keeps the request alive while m_self
            // is released.
            QTimer::singleShot(0, manager(), [self = m_self] {
                self->failWithError(facebookError(kGenericErrorCode, QStringLiteral("A parameter holds the multipart boundary")));
                self->m_self.reset();
            });
            return;
        }
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArray("multipart/form-data; boundary=") + kStringBoundary);
        reply = manager()->post(NetworkBound::prepare(request), *body);
    } else {
        // Other methods send no body, so their text parameters travel in the address alone.
        reply = manager()->sendCustomRequest(NetworkBound::prepare(request), m_httpMethod.toLatin1());
    }
    m_reply = reply;
    NetworkBound::watch(reply, {g_timeout, NetworkBound::kApiReplyBytes});
    // The reply is the context object, so the connection ends with it. The name is qualified
    // because the member connect() hides QObject's.
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] { finished(reply); });
}

void FBRequest::finished(QNetworkReply *reply)
{
    // Keeps this request alive through the reports, whoever else lets go of it meanwhile.
    const std::shared_ptr<FBRequest> self = std::move(m_self);
    // Cleared so that the destructor, which may run when the local pointer goes at the end of this
    // function, does not abort a reply that is already done.
    m_reply = nullptr;
    // Deferred because this runs inside the reply's own finished signal.
    reply->deleteLater();
    // A reply cut at its bound may already have a status and part of a body: it failed all the same.
    if (const NetworkBound::Breach breach = NetworkBound::breachOf(reply); breach != NetworkBound::Breach::None) {
        qCWarning(lcShare) << "Facebook request failed:" << NetworkBound::describe(reply);
        failWithError(ShareError{QStringLiteral("QNetworkReply"), int(NetworkBound::errorOf(breach)), NetworkBound::describe(reply), nullptr});
        return;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The status number itself is not judged: a 400 is no failure on that ground, so that the
    // service's error text in the body can still be parsed.
    if (!status.isValid() || NetworkBound::brokeOff(reply)) {
        qCWarning(lcShare) << "Facebook request failed:" << reply->errorString();
        failWithError(ShareError{QStringLiteral("QNetworkReply"), int(reply->error()), reply->errorString(), nullptr});
        return;
    }
    if (FBRequestDelegate *d = delegate())
        d->requestDidReceiveResponse(this, status.toInt());
    handleResponseData(NetworkBound::takeBody(reply));
}

void FBRequest::failWithError(const ShareError &error)
{
    if (FBRequestDelegate *d = delegate())
        d->requestDidFailWithError(this, error);
}

// The raw bytes are reported first, whatever they hold. After that comes exactly one outcome: a
// failure, the parsed value, or the bytes again when they are no JSON object or array.
void FBRequest::handleResponseData(const QByteArray &data)
{
    if (FBRequestDelegate *d = delegate())
        d->requestDidLoadRawResponse(this, data);
    std::optional<ShareError> error;
    const std::optional<JsonValue> result = parseJsonResponse(data, &error);
    if (error) {
        failWithError(*error);
        return;
    }
    if (FBRequestDelegate *d = delegate()) {
        if (result)
            d->requestDidLoad(this, *result);
        else
            d->requestDidLoad(this, data);
    }
}

// Returns a value, an error through the pointer, or neither for data that is not a JSON container.
// A caller may pass null when it does not want the error.
std::optional<JsonValue> FBRequest::parseJsonResponse(const QByteArray &data, std::optional<ShareError> *error)
{
    // A bare word is no container, so it is wrapped as an object whose "result" is "true".
    if (data == "true")
        return JsonValue::object({{QStringLiteral("result"), JsonValue("true")}});
    if (data == "false") {
        if (error)
            *error = facebookError(kGenericErrorCode, QStringLiteral("This operation can not be completed"));
        return std::nullopt;
    }
    TQJSON parser;
    std::optional<JsonValue> result = parser.objectWithData(data, false, nullptr);
    if (!result || !result->isContainer())
        return std::nullopt;
    // The error keys below are looked up by name, which applies to objects only.
    if (result->isArray())
        return result;
    const JsonValue *code = result->value(QStringLiteral("error_code"));
    const JsonValue *msg = result->value(QStringLiteral("error_msg"));
    const QString description = msg ? textOf(*msg) : QString();
    // Tested ahead of "error_code": {"error": {"message": "Bad"}, "error_code": 5} gives the
    // generic code with "Bad". A non-empty "error_msg" would take the place of "Bad".
    if (const JsonValue *e = result->value(QStringLiteral("error"))) {
        // The error shape carries no object, so its message is the description.
        const JsonValue *message = e->isObject() ? e->value(QStringLiteral("message")) : e;
        if (error)
            *error = facebookError(kGenericErrorCode, description.isEmpty() && message ? textOf(*message) : description);
        return std::nullopt;
    }
    if (code) {
        if (error) {
            // The code may come as a number or as text: both 12 and "12" give 12, and a value that
            // cannot be read as a number gives 0.
            const std::optional<std::int64_t> n = code->isString() ? std::optional<std::int64_t>(code->toString().toLongLong())
                                                                    : code->toInt64();
            *error = facebookError(int(n.value_or(0)), description);
        }
        return std::nullopt;
    }
    if (msg || result->value(QStringLiteral("error_reason"))) {
        if (error)
            *error = facebookError(kGenericErrorCode, description);
        // The object is returned along with the error; handleResponseData() looks at the error
        // first, so its delegate hears of the failure alone.
        return result;
    }
    return result;
}
