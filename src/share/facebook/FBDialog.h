#pragma once

#include "FBDialogDelegate.h"
#include "FBParams.h"
#include "WeakDelegate.h"

#include <QPointer>
#include <QRect>
#include <QUrl>
#include <QWidget>

#include <functional>

class FBDialogPage;
class FBInputWatch;
class FBSpinner;
class PageFailureView;
class QLabel;
class QTimer;
class QToolButton;
class QWebEngineLoadingInfo;
class QWebEngineView;

// One service web page in a rounded panel over the window: a blue header with icon, title and
// close button, the web view and a spinner while the page loads. Every navigation is decided
// before it loads (FBDialogRules::decide): the "fbconnect" redirect that ends the dialog never
// loads, and a link the person followed leaves for the browser (one the page's script followed
// loads in the panel: the engine calls both clicked links, so the person's last press decides). A dismissed dialog deletes itself later,
// so a report may safely end it from inside a navigation callback. A page that has not loaded
// within the load deadline is stopped; then, as after any failed load, the panel shows its
// failure text until the person closes it.
class FBDialog : public QWidget
{
    Q_OBJECT
public:
    FBDialog(const QString &serverUrl, const FBParams &params, const QRect &frame, FBDialogDelegate *delegate,
             QWidget *window = nullptr);
    ~FBDialog() override;

    // Loads the page, lays the panel out and puts it over `window` (or the active window;
    // on its own when there is none).
    void show();
    void load();
    void loadURL(const QString &url, const FBParams &params);
    void cancel(); // the close button

    QString title() const;
    void setTitle(const QString &title);
    QUrl loadingURL() const { return m_loadingURL; }
    QWebEngineView *webView() const { return m_webView; }
    PageFailureView *failureView() const { return m_failureView; }

    // The page asks here before each navigation; true lets it load.
    bool shouldStartLoad(const QUrl &url, bool linkClicked);

    // Where links leave for; the desktop's browser unless a test watches them.
    using UrlOpener = std::function<bool(const QUrl &)>;
    static void setUrlOpener(UrlOpener opener);

protected:
    virtual void dialogDidSucceed(const QUrl &url);
    virtual void dialogDidCancel(const QUrl &url);
    // A page load failed (not one stopped by the next navigation).
    virtual void loadDidFail(const ShareError &error);
    void dismissWithSuccess(bool success);
    void dismissWithError(const ShareError &error);
    void dismiss();
    void paintEvent(QPaintEvent *event) override;

private:
    void layoutPanel();
    void loadingChanged(const QWebEngineLoadingInfo &info);
    void showFailure();

    WeakDelegate<FBDialogDelegate> m_delegate;
    FBParams m_params;
    QString m_serverURL;
    QUrl m_loadingURL;
    QRect m_frame;
    QWidget *m_window = nullptr;
    QLabel *m_iconView = nullptr;
    QToolButton *m_closeButton = nullptr;
    QLabel *m_titleLabel = nullptr;
    QWebEngineView *m_webView = nullptr;
    FBDialogPage *m_page = nullptr;
    FBInputWatch *m_input = nullptr;
    FBSpinner *m_spinner = nullptr;
    PageFailureView *m_failureView = nullptr;
    QTimer *m_loadTimer = nullptr;
    QPointer<QWidget> m_background; // dims the window and takes its clicks while shown
    bool m_dismissed = false;
    bool m_loadFailed = false; // told once per load, whether the deadline or the engine came first
};
