/*
 * Keeps one Weibo login and sends API calls with it. The constructor loads the login from the
 * keychain; a new one comes through WBAuthorize, whose success callback fills in user ID, token
 * and expiry, saves them and then tells the delegate. Posts, follows and friend lists all go
 * through loadRequestWithMethodName, which checks the login and its expiry before it replaces the
 * current request. Results return through the request callbacks and are passed on to the engine's
 * delegate.
 */
#include "WBEngineClient.h"

#include "Logging.h"
#include "SFHFKeychainUtils.h"
#include "ServiceEndpoints.h"

#include <QDateTime>

namespace {

const QString kUserID = QStringLiteral("WeiBoUserID");
const QString kAccessToken = QStringLiteral("WeiBoAccessToken");
const QString kExpireTime = QStringLiteral("WeiBoExpireTime");

QString apiAddress(const QString &methodName)
{
    // The base may come with or without its final slash, so method names are given without a
    // leading one, as in "statuses/update.json".
    QString base = ServiceEndpoints().weibo().toString();
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base + methodName;
}

// "%f" in the C locale: a decimal comma would change the position the service reads.
QString degrees(double value)
{
    return QString::number(value, 'f', 6);
}

} // namespace

WBEngineClient::WBEngineClient(const QString &appKey, const QString &appSecret, QObject *parent)
    : QObject(parent), m_appKey(appKey), m_appSecret(appSecret)
{
    readAuthorizeDataFromKeychain();
}

WBEngineClient::~WBEngineClient()
{
    WBRequest::drop(m_request);
    // Deleted here, not left to QObject's clean-up of children, which runs after this class's
    // members are gone. Clearing the delegate first keeps the authorizer from calling into an
    // engine being torn down.
    if (m_authorize) {
        m_authorize->setDelegate(nullptr);
        delete m_authorize.data();
    }
}

void WBEngineClient::registerFactory()
{
    // No parent is passed, so the unique_ptr is the only owner.
    WBEngine::setFactory([](const QString &key, const QString &secret) -> std::unique_ptr<WBEngine> {
        return std::make_unique<WBEngineClient>(key, secret);
    });
}

double WBEngineClient::now() const
{
    // Dividing by 1000.0 keeps the fraction: 1500 ms gives 1.5 s.
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch() / 1000.0;
}

bool WBEngineClient::isLoggedIn() const
{
    // Looks only at whether the data is there: a login past its expiry still counts until
    // isAuthorizeExpired() clears it.
    return !m_userID.isEmpty() && !m_accessToken.isEmpty() && m_expireTime > 0;
}

bool WBEngineClient::isAuthorizeExpired()
{
    // The comparison is strict: an expiry of 1000 still holds at 1000.0 and is over at 1000.5.
    // Without a login the expiry is 0, so this is true then as well.
    if (now() > m_expireTime) {
        deleteAuthorizeDataInKeychain();
        return true;
    }
    return false;
}

void WBEngineClient::logIn()
{
    startLogIn({}, {}, false);
}

void WBEngineClient::logInUsingUserID(const QString &userID, const QString &password)
{
    m_userID = userID;
    startLogIn(userID, password, true);
}

void WBEngineClient::startLogIn(const QString &userID, const QString &password, bool withPassword)
{
    // An existing login is reported in either mode, but only the exclusive one stops here;
    // otherwise a second login runs and its success overwrites the first.
    if (isLoggedIn()) {
        if (WBEngineDelegate *d = m_delegate.get())
            d->engineAlreadyLoggedIn(this);
        if (m_isUserExclusive)
            return;
    }
    // The previous authorizer, finished or not, loses its delegate and so reports nothing more
    // here. deleteLater() allows for this call coming from inside one of its own callbacks.
    if (m_authorize) {
        m_authorize->setDelegate(nullptr);
        m_authorize->deleteLater();
    }
    m_authorize = new WBAuthorize(m_appKey, m_appSecret, this);
    m_authorize->setRootViewController(m_rootViewController);
    m_authorize->setDelegate(this);
    m_authorize->setRedirectURI(m_redirectURI.isEmpty() ? QStringLiteral("http://") : m_redirectURI);
    if (withPassword)
        m_authorize->startAuthorizeUsingUserID(userID, password);
    else
        m_authorize->startAuthorize();
}

void WBEngineClient::logOut()
{
    // Cleared before the delegate is told, so isLoggedIn() is already false inside its callback.
    deleteAuthorizeDataInKeychain();
    if (WBEngineDelegate *d = m_delegate.get())
        d->engineDidLogOut(this);
}

void WBEngineClient::loadRequestWithMethodName(const QString &methodName, const QString &httpMethod,
                                               const WBParams &params, int postDataType,
                                               const WBHeaders &httpHeaderFields)
{
    // Must come before the expiry check: with no login the expiry is 0, and the call would be
    // reported as expired instead of not authorized. Once an expiry has been reported the data is
    // gone, so the next call ends here.
    if (!isLoggedIn()) {
        if (WBEngineDelegate *d = m_delegate.get())
            d->engineNotAuthorized(this);
        return;
    }
    if (isAuthorizeExpired()) {
        if (WBEngineDelegate *d = m_delegate.get())
            d->engineAuthorizeExpired(this);
        return;
    }
    // Reached only after both checks pass, so a refused call leaves an earlier request running.
    WBRequest::drop(m_request);
    m_request = WBRequest::requestWithAccessToken(m_accessToken, apiAddress(methodName), httpMethod, params,
                                                  postDataType, httpHeaderFields, this);
    m_request->setParent(this);
    m_request->connect();
}


void WBEngineClient::sendWeiBoWithText(const QString &text, const QImage &image)
{
    post({{QStringLiteral("status"), text.isNull() ? QString(QLatin1String("")) : text}}, image);
}

void WBEngineClient::sendWeiBoWithText(const QString &text, const QImage &image, LocationCoordinate2D coordinate)
{
    post({{QStringLiteral("status"), text.isNull() ? QString(QLatin1String("")) : text},
          {QStringLiteral("lat"), degrees(coordinate.latitude)},
          {QStringLiteral("long"), degrees(coordinate.longitude)}},
         image);
}

// With a picture a multipart upload, without one a plain status update.
void WBEngineClient::post(WBParams params, const QImage &image)
{
    if (image.isNull()) {
        loadRequestWithMethodName(QStringLiteral("statuses/update.json"), QStringLiteral("POST"), params,
                                  WBRequest::WBPostDataForm, {});
        return;
    }
    // params is this method's own copy, so adding the picture leaves the caller's list unchanged.
    params.append({QStringLiteral("pic"), QVariant::fromValue(image)});
    loadRequestWithMethodName(QStringLiteral("statuses/upload.json"), QStringLiteral("POST"), params,
                              WBRequest::WBPostDataMultipart, {});
}

void WBEngineClient::followed(const QString &userId)
{
    loadRequestWithMethodName(QStringLiteral("friendships/create.json"), QStringLiteral("POST"),
                              {{QStringLiteral("uid"), userId}}, WBRequest::WBPostDataForm, {});
}

void WBEngineClient::getFriends()
{
    // The user ID can be empty without a login, but the call is then refused before anything is
    // sent.
    loadRequestWithMethodName(QStringLiteral("friendships/friends.json"), QStringLiteral("GET"),
                              {{QStringLiteral("uid"), m_userID}}, WBRequest::WBPostDataForm, {});
}

void WBEngineClient::saveAuthorizeDataToKeychain()
{
    const QString service = keychainServiceName();
    // Failures are logged by the store; the login in memory still holds for this run.
    SFHFKeychainUtils::storeUsername(kUserID, m_userID, service, true);
    SFHFKeychainUtils::storeUsername(kAccessToken, m_accessToken, service, true);
    // Fixed notation matters: the default six significant digits would store 1712345678 as
    // "1.71235e+09", more than an hour off.
    SFHFKeychainUtils::storeUsername(kExpireTime, QString::number(m_expireTime, 'f', 6), service, true);
}

void WBEngineClient::readAuthorizeDataFromKeychain()
{
    const QString service = keychainServiceName();
    m_userID = SFHFKeychainUtils::getPasswordForUsername(kUserID, service);
    m_accessToken = SFHFKeychainUtils::getPasswordForUsername(kAccessToken, service);
    const QString expiry = SFHFKeychainUtils::getPasswordForUsername(kExpireTime, service);
    bool ok = false;
    const double value = expiry.toDouble(&ok); // C locale, as written
    // A missing or unreadable expiry becomes 0, which makes isLoggedIn() false even when the user
    // ID and token were found.
    m_expireTime = ok ? value : 0;
    qCDebug(lcShare, "Weibo login read from the keychain: userID %s, accessToken %s, expireTime %f",
            m_userID.isEmpty() ? "(none)" : "(stored)", m_accessToken.isEmpty() ? "(none)" : "(stored)", m_expireTime);
}

void WBEngineClient::deleteAuthorizeDataInKeychain()
{
    m_userID.clear();
    m_accessToken.clear();
    m_expireTime = 0;
    // The stored items must go too, or the next engine made for this app key would load the old
    // login again.
    const QString service = keychainServiceName();
    SFHFKeychainUtils::deleteItemForUsername(kUserID, service);
    SFHFKeychainUtils::deleteItemForUsername(kAccessToken, service);
    SFHFKeychainUtils::deleteItemForUsername(kExpireTime, service);
}

void WBEngineClient::authorizeDidSucceedWithAccessToken(WBAuthorize *, const QString &accessToken,
                                                        const QString &userID, qint64 expiresIn)
{
    m_accessToken = accessToken;
    m_userID = userID;
    // Turns the lifetime into a point in time: 3600 received at 1000 gives 4600. Saving comes
    // before the callback, so the delegate can send a call from inside it.
    m_expireTime = now() + double(expiresIn);
    saveAuthorizeDataToKeychain();
    if (WBEngineDelegate *d = m_delegate.get())
        d->engineDidLogIn(this);
}

void WBEngineClient::authorizeDidFailWithError(WBAuthorize *, const std::optional<ShareError> &error)
{
    // A cancel carries no error, so it is not logged, yet the delegate still hears of it below.
    if (error)
        qCWarning(lcShare) << "Weibo login failed:" << error->domain << error->code << error->description;
    if (WBEngineDelegate *d = m_delegate.get())
        d->engineDidFailToLogInWithError(this, error);
}

void WBEngineClient::requestDidFinishLoadingWithResult(WBRequest *, const JsonValue &result)
{
    if (WBEngineDelegate *d = m_delegate.get())
        d->engineRequestDidSucceedWithResult(this, result);
}

void WBEngineClient::requestDidFailWithError(WBRequest *, const ShareError &error)
{
    // The login is left as it is, whatever the error.
    if (WBEngineDelegate *d = m_delegate.get())
        d->engineRequestDidFailWithError(this, error);
}
