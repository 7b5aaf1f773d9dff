/*
 * Runs one Facebook session for the app's screens and hands Graph replies to a single delegate as
 * lists. Login, post and read calls create the session on demand; logins and posts pass this
 * object as delegate, so their outcomes come back through the fbDid and requestDid methods. A
 * login triggers a "me" read whose reply fills m_fbUserId, and publishStream() sends nothing while
 * that id is empty. m_requestType ties the two directions together: it is written when a request
 * is issued and read when an answer arrives.
 */
#include "FacebookFacade.h"

#include "Facebook.h"
#include "Logging.h"

FacebookFacade::FacebookFacade() = default;

FacebookFacade::~FacebookFacade()
{
    delete m_facebook;
}

ZPRFacebook *FacebookFacade::initWithDelegate(ZPRFacebookDelegate *delegate, const QRect &frame)
{
    m_permissions = {QStringLiteral("read_stream"), QStringLiteral("publish_stream"), QStringLiteral("offline_access")};
    // The old session may be the one reporting right now; it goes once its report is done.
    if (m_facebook)
        m_facebook->deleteLater();
    m_facebook = new Facebook(QString::fromLatin1(kAppId), frame);
    m_delegate = delegate;
    return this;
}

void FacebookFacade::login()
{
    // Passing the current delegate back in keeps one given earlier through setDelegate(), since
    // initWithDelegate() overwrites m_delegate.
    if (!m_facebook)
        initWithDelegate(m_delegate.get(), loginPanelFrame());
    m_facebook->authorize(m_permissions, this);
}

void FacebookFacade::publishStream(const QString &message)
{
    if (!m_facebook)
        initWithDelegate(m_delegate.get(), loginPanelFrame());
    if (!m_facebook->isSessionValid())
        login();
    // The login() above is not waited for, so a first post can end here: it is dropped, not
    // queued, and has to be made again once the id is known. With the id "42" the path below is
    // "42/feed".
    if (m_fbUserId.isEmpty()) {
        qCInfo(lcShare) << "Facebook post not sent: the user's id is not known yet";
        return;
    }
    FBParams params;
    params.set(QStringLiteral("message"), message);
    m_facebook->requestWithGraphPath(m_fbUserId + QStringLiteral("/feed"), params, QStringLiteral("POST"), this);
    // Being other than UserInfo, this type keeps requestDidLoad() from taking an "id" in the
    // post's reply as the user's.
    m_requestType = FeedPost;
}

void FacebookFacade::read(const QString &graphPath, RequestType type, bool loginFirst, FBRequestDelegate *delegate)
{
    if (!m_facebook)
        initWithDelegate(m_delegate.get(), loginPanelFrame());
    if (loginFirst && !m_facebook->isSessionValid())
        login();
    m_facebook->requestWithGraphPath(graphPath, delegate);
    m_requestType = type;
}

void FacebookFacade::getUserInfo(FBRequestDelegate *d) { read(QStringLiteral("me"), UserInfo, false, d); }
void FacebookFacade::getFriendsInfo(FBRequestDelegate *d) { read(QStringLiteral("me/friends"), UserInfo, false, d); }
void FacebookFacade::getUserInfoByUsername(const QString &username, FBRequestDelegate *d) { read(username, UserInfo, false, d); }
void FacebookFacade::getUserInfoByUserId(const QString &userId, FBRequestDelegate *d) { read(userId, UserInfo, false, d); }
void FacebookFacade::getUserFeedsById(const QString &id, FBRequestDelegate *d) { read(id + QStringLiteral("/feed"), Feed, false, d); }
// From here to getMyGroups() the reads start a login when the session is not valid; the ones above
// go out without that check.
void FacebookFacade::getMyFeeds(FBRequestDelegate *d) { read(QStringLiteral("me/feed"), Feed, true, d); }
void FacebookFacade::getMyNewFeed(FBRequestDelegate *d) { read(QStringLiteral("me/home"), Feed, true, d); }
void FacebookFacade::getMyMovies(FBRequestDelegate *d) { read(QStringLiteral("me/movies"), Movies, true, d); }
void FacebookFacade::getMyMusics(FBRequestDelegate *d) { read(QStringLiteral("me/music"), Music, true, d); }
void FacebookFacade::getMyBooks(FBRequestDelegate *d) { read(QStringLiteral("me/books"), Books, true, d); }
void FacebookFacade::getMyNotes(FBRequestDelegate *d) { read(QStringLiteral("me/notes"), Notes, true, d); }
void FacebookFacade::getMyPhotoTags(FBRequestDelegate *d) { read(QStringLiteral("me/photos"), PhotoTags, true, d); }
void FacebookFacade::getMyPhotoAlbums(FBRequestDelegate *d) { read(QStringLiteral("me/albums"), PhotoAlbums, true, d); }
void FacebookFacade::getMyGroups(FBRequestDelegate *d) { read(QStringLiteral("me/groups"), Groups, true, d); }

// The outcome goes to the given delegate, so fbDidLogout() runs only when this object is passed.
// Without a session nothing happens and nobody is called.
void FacebookFacade::logoutAndDelegate(FBSessionDelegate *delegate)
{
    if (m_facebook)
        m_facebook->logout(delegate);
}

bool FacebookFacade::handleOpenURL(const QUrl &url)
{
    return m_facebook && m_facebook->handleOpenURL(url);
}

void FacebookFacade::fbDidLogin()
{
    getUserInfo(this);
    if (ZPRFacebookDelegate *d = m_delegate.get())
        d->ZPRFaceBookDidLogin(this);
    m_isLogin = true;
}

void FacebookFacade::fbDidNotLogin(bool cancelled)
{
    if (ZPRFacebookDelegate *d = m_delegate.get())
        d->ZPRFaceBookDidNotLogin(this, cancelled);
    // A cancelled or failed login does not end a session that is still valid, so such a session
    // still counts as logged in.
    if (m_facebook && m_facebook->isSessionValid())
        m_isLogin = true;
}

void FacebookFacade::fbDidLogout()
{
    if (ZPRFacebookDelegate *d = m_delegate.get())
        d->ZPRFaceBookDidLogout(this);
}

void FacebookFacade::requestDidLoad(FBRequest *, const FBResult &result)
{
    const JsonValue *json = std::get_if<JsonValue>(&result);
    if (m_requestType == UserInfo) {
        // Only an object's "id" names the user (a string, or a number as its text); raw bytes
        // such as an error page or an array leave no id, so no post goes to a stale one.
        const JsonValue *id = json && json->isObject() ? json->value(QStringLiteral("id")) : nullptr;
        // A numeric id is copied as text because a double would round a long one: 9007199254740993
        // would become 9007199254740992.
        if (id && id->isString())
            m_fbUserId = id->toString();
        else if (id && id->isNumber())
            m_fbUserId = QString::fromLatin1(id->numberText());
        else
            m_fbUserId.clear();
    }
    // Looked up only now, so the id is learnt even when no delegate is set.
    ZPRFacebookDelegate *d = m_delegate.get();
    if (!d)
        return;
    QList<JsonValue> data;
    if (json && json->isArray())
        data = QList<JsonValue>(json->arrayItems().begin(), json->arrayItems().end());
    else if (json)
        data.append(*json);
    else
        data.append(JsonValue(QString::fromUtf8(std::get<QByteArray>(result))));
    d->ZPRFaceBookGetDataSucess(this, m_requestType, data);
}

// Unlike a reply without an id, a failed request leaves m_fbUserId as it was.
void FacebookFacade::requestDidFailWithError(FBRequest *, const ShareError &error)
{
    if (ZPRFacebookDelegate *d = m_delegate.get())
        d->ZPRFaceBookGetDataError(this, m_requestType, error);
}
