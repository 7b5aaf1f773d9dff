#pragma once

#include "FBDialogDelegate.h"
#include "FBRequestDelegate.h"
#include "FBSessionDelegate.h"
#include "WeakDelegate.h"
#include "ZPRFacebook.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

class Facebook;

// The app's Facebook client behind ZPRFacebook: a session made anew at every initialisation
// (so each use starts with the login panel), the logged-in user's id learnt from Graph "me"
// after each login, the post to that user's feed, and the Graph reads. One request type is
// shared by all requests, so every reply is labelled with the type issued last.
class FacebookFacade : public QObject,
                       public ZPRFacebook,
                       public FBSessionDelegate,
                       public FBRequestDelegate,
                       public FBDialogDelegate
{
    Q_OBJECT
public:
    static constexpr const char *kAppId = "418205937264051";
    enum RequestType {
        UserInfo = 0,
        Feed = 3,
        Movies = 4,
        Music = 5,
        Books = 6,
        Notes = 7,
        PhotoTags = 8,
        PhotoAlbums = 9,
        Groups = 10,
        FeedPost = 100,
    };

    FacebookFacade();
    ~FacebookFacade() override;

    // ZPRFacebook
    ZPRFacebook *initWithDelegate(ZPRFacebookDelegate *delegate, const QRect &frame) override;
    void login() override;
    void publishStream(const QString &message) override;
    ZPRFacebookDelegate *delegate() const override { return m_delegate.get(); }
    void setDelegate(ZPRFacebookDelegate *delegate) override { m_delegate = delegate; }

    void getUserInfo(FBRequestDelegate *delegate);
    void getFriendsInfo(FBRequestDelegate *delegate);
    void getUserInfoByUsername(const QString &username, FBRequestDelegate *delegate);
    void getUserInfoByUserId(const QString &userId, FBRequestDelegate *delegate);
    void getUserFeedsById(const QString &id, FBRequestDelegate *delegate);
    void getMyFeeds(FBRequestDelegate *delegate);
    void getMyNewFeed(FBRequestDelegate *delegate);
    void getMyMovies(FBRequestDelegate *delegate);
    void getMyMusics(FBRequestDelegate *delegate);
    void getMyBooks(FBRequestDelegate *delegate);
    void getMyNotes(FBRequestDelegate *delegate);
    void getMyPhotoTags(FBRequestDelegate *delegate);
    void getMyPhotoAlbums(FBRequestDelegate *delegate);
    void getMyGroups(FBRequestDelegate *delegate);
    void logoutAndDelegate(FBSessionDelegate *delegate);
    bool handleOpenURL(const QUrl &url);

    QString fbUserId() const { return m_fbUserId; }
    void setFbUserId(const QString &id) { m_fbUserId = id; }
    bool isLogin() const { return m_isLogin; }
    int requestType() const { return m_requestType; }
    QStringList permissions() const { return m_permissions; }
    Facebook *facebook() const { return m_facebook; }

    // FBSessionDelegate
    void fbDidLogin() override;
    void fbDidNotLogin(bool cancelled) override;
    void fbDidLogout() override;
    // FBRequestDelegate
    void requestDidLoad(FBRequest *request, const FBResult &result) override;
    void requestDidFailWithError(FBRequest *request, const ShareError &error) override;

private:
    // A read that logs in first does not wait for the login: it goes out as the session stands.
    void read(const QString &graphPath, RequestType type, bool loginFirst, FBRequestDelegate *delegate);

    WeakDelegate<ZPRFacebookDelegate> m_delegate;
    QString m_fbUserId;
    bool m_isLogin = false;
    int m_requestType = UserInfo;
    QStringList m_permissions;
    Facebook *m_facebook = nullptr; // owned; replaced at each initialisation
};
