#pragma once

#include "WBAuthorizePanel.h"
#include "WBAuthorizeWebViewDelegate.h"
#include "WeakDelegate.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

class PageFailureView;
class QLabel;
class QProgressBar;
class QPushButton;
class QWebEngineProfile;
class QWebEngineView;

// The authorize page in a panel laid over the whole window. Every address the page is about
// to load is looked at before it loads; the first one with a code ends the panel's work.
class WBAuthorizeWebView : public QWidget, public WBAuthorizePanel
{
    Q_OBJECT
public:
    // Over `root`'s window (the active window when none is given).
    explicit WBAuthorizeWebView(QWidget *root = nullptr);
    ~WBAuthorizeWebView() override;

    void setDelegate(WBAuthorizeWebViewDelegate *delegate) override { m_delegate = delegate; }
    void loadRequestWithURL(const QUrl &url) override;
    void show(bool animated) override;
    void hide(bool animated) override;
    void cancel();

    // The text after the first "code=" up to the next "&" or "#"; none without "code=".
    static std::optional<QString> authorizeCodeFromURL(const QString &address);

    QWebEngineView *webView() const { return m_webView; }
    PageFailureView *failureView() const { return m_failureView; }
    QWidget *panelView() const { return m_panelView; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    bool isLoading() const { return m_loading; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    friend class WBAuthorizePage;
    // Before each load; true lets it go ahead (always).
    bool shouldStartLoad(const QUrl &url);
    void sizeToFitOrientation();
    void setLoading(bool loading);
    // The page in place of one that did not load; Cancel closes the panel.
    void showFailure();

    WeakDelegate<WBAuthorizeWebViewDelegate> m_delegate;
    QPointer<QWidget> m_window;
    QWidget *m_wholeView = nullptr;
    QWidget *m_toolbar = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QWidget *m_panelView = nullptr;
    QWidget *m_containerView = nullptr;
    QProgressBar *m_indicatorView = nullptr;
    PageFailureView *m_failureView = nullptr;
    QWebEngineProfile *m_profile = nullptr;
    QWebEngineView *m_webView = nullptr;
    QTimer m_loadTimer;
    bool m_loading = false;
    bool m_codeHandled = false;
    bool m_hidden = false;
    int m_previousOrientation = -1;
};
