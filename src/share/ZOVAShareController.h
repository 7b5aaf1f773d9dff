/*
 * Declares the screen that collects a text, a screenshot and an optional position and passes them
 * to one of three share clients. The owner sets the index, the picture and any collaborators
 * first, then lets the view load, which picks the client and starts its login where one is needed.
 * From then on the clients report back through the two delegate interfaces, and composerClosed
 * tells the owner that the screen is done.
 */
#pragma once

#include "ShareComposerModel.h"
#include "TimerService.h"
#include "WBEngine.h"
#include "ZOVARootController.h"
#include "ZPRFacebookDelegate.h"

#include "LocationService.h"

#include <QImage>
#include <QLabel>
#include <QPointer>

#include <memory>

class ImageButton;
class ImageView;
class QPushButton;
class ReverseGeocoder;
class ShareComposerTextView;
class TwitterService;
class ZPRFacebook;

// The modal composer of a screenshot post to Facebook (0), Twitter (1) or Weibo (2). Rules
// live in ShareComposerModel; this screen binds them to its widgets and to the clients.
// Closing detaches it from the facade and the engine, so late replies reach nobody.
class ZOVAShareController : public ZOVARootController, public ZPRFacebookDelegate, public WBEngineDelegate
{
    Q_OBJECT
public:
    explicit ZOVAShareController(QWidget *parent = nullptr);
    ~ZOVAShareController() override;

    // Choose the target before the view loads: title, engine and login are picked there once,
    // while Send reads the index anew.
    void setTitleIndex(int index) { m_model.setTitleIndex(index); }
    int titleIndex() const { return m_model.titleIndex(); }
    void setScrapImage(const QImage &image);
    QImage scrapImage() const { return m_scrapImage; }

    // Collaborators (defaults: the app's shared ones); set before the view loads.
    void setFacebook(ZPRFacebook *facebook) { m_facebook = facebook; }
    // The service is not owned and must outlive its use here; null means the shared one.
    void setTwitterService(TwitterService *twitter) { m_twitter = twitter; }
    void setLocationService(LocationService *location) { m_location = location; }
    // Not owned. Without one, the composer makes its own at the first accepted position.
    void setGeocoder(ReverseGeocoder *geocoder) { m_geocoder = geocoder; }
    void setTimerService(TimerService *timers) { m_timers = timers; }

    void viewDidLoad() override;

    // Actions.
    void backToPrevious();
    void sendButtonAction();
    void locationButtonAction();
    void locationManagerDidUpdateToLocation(const QGeoCoordinate &coordinate);
    void textViewDidChange();
    // Removes the overlay and closes at once, without waiting for the result timer.
    void sendOver();

    // ZPRFacebookDelegate
    void ZPRFaceBookDidLogin(ZPRFacebook *facade) override;
    void ZPRFaceBookDidNotLogin(ZPRFacebook *facade, bool isCancel) override;
    void ZPRFaceBookDidLogout(ZPRFacebook *facade) override;
    // WBEngineDelegate
    void engineDidLogIn(WBEngine *engine) override;
    void engineRequestDidFailWithError(WBEngine *engine, const ShareError &error) override;
    void engineRequestDidSucceedWithResult(WBEngine *engine, const JsonValue &result) override;
    void engineAuthorizeExpired(WBEngine *engine) override;
    void engineNotAuthorized(WBEngine *engine) override;

    // Portrait only; nothing rotates on the desktop.
    bool shouldAutorotateToInterfaceOrientation(int orientation) override { return orientation == 0; }

    // Outlets, for tests and screenshots.
    ImageButton *cancelButton() const { return m_cancelButton; }
    ImageButton *sendButton() const { return m_sendButton; }
    QPushButton *shareTitleButton() const { return m_shareTitleButton; }
    QPushButton *locationButton() const { return m_locationButton; }
    ShareComposerTextView *contentHolderTextview() const { return m_contentHolderTextview; }
    QLabel *locationMessageLabel() const { return m_locationMessageLabel; }
    QLabel *wordsRemainLabel() const { return m_wordsRemainLabel; }
    // Null before the first Weibo post and again after sendOver.
    QWidget *waitingView() const { return m_waitingView; }
    QLabel *waitintViewContentLabel() const { return m_waitintViewContentLabel; }
    // Null unless the view was loaded with the Weibo index.
    WBEngine *weiBoEngine() const { return m_weiBoEngine.get(); }
    LocationCoordinate2D loc() const { return m_loc; }
    const ShareComposerModel &model() const { return m_model; }

signals:
    // The composer closed itself (Cancel, a tweet handed over, or a Weibo result shown).
    void composerClosed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildViews();
    void layoutViews();
    void finishPost(ShareComposerModel::Outcome outcome);
    void closeComposer();
    // Safe to repeat; it runs on closing and in the destructor.
    void detach();
    ZPRFacebook *facebook() const;
    TwitterService &twitter() const;
    LocationService &location() const;
    TimerService &timers() const;

    ShareComposerModel m_model;
    QImage m_scrapImage;
    LocationCoordinate2D m_loc;
    // True from a press of the place button until a position is accepted or the composer detaches.
    bool m_awaitingFix = false;
    // Set once and not reset, so a closed composer cannot be used for another post.
    bool m_closed = false;
    // Zero while no result is being shown.
    TimerService::Id m_sendOverTimer = 0;
    std::unique_ptr<WBEngine> m_weiBoEngine;

    // Raw pointers, unlike the location service and geocoder below: the facade and the timers are
    // still used by the destructor, so they must outlive the composer.
    ZPRFacebook *m_facebook = nullptr;
    TwitterService *m_twitter = nullptr;
    // If the injected service is destroyed, this turns null and the shared one is used in its
    // place.
    QPointer<LocationService> m_location;
    QPointer<ReverseGeocoder> m_geocoder;
    TimerService *m_timers = nullptr;

    // The widgets are null until buildViews runs, so the outlets above are too.
    ImageButton *m_cancelButton = nullptr;
    ImageButton *m_sendButton = nullptr;
    QPushButton *m_shareTitleButton = nullptr;
    QPushButton *m_locationButton = nullptr;
    ShareComposerTextView *m_contentHolderTextview = nullptr;
    ImageView *m_scrapImageVIew = nullptr;
    QLabel *m_locationMessageLabel = nullptr;
    QLabel *m_wordsRemainLabel = nullptr;
    QWidget *m_card = nullptr;
    // Belongs to the window, which may delete it first; hence the guarded pointers.
    QPointer<QWidget> m_waitingView;
    QPointer<QLabel> m_waitintViewContentLabel;
};
