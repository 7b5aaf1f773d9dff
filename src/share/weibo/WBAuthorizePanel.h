#pragma once

#include <QUrl>

class WBAuthorizeWebViewDelegate;

// The panel that shows the authorize page and watches the addresses it loads. The product's
// is WBAuthorizeWebView; tests put a panel of their own in through WBAuthorize.
class WBAuthorizePanel
{
public:
    virtual ~WBAuthorizePanel() = default;
    virtual void setDelegate(WBAuthorizeWebViewDelegate *delegate) = 0;
    virtual void loadRequestWithURL(const QUrl &url) = 0;
    virtual void show(bool animated) = 0;
    // Takes the panel off the window; it is deleted later, never under its own callback.
    virtual void hide(bool animated) = 0;
};
