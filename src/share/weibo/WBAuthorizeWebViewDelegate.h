#pragma once

#include <QString>

class WBAuthorizePanel;

// What the authorize panel reports; both optional.
class WBAuthorizeWebViewDelegate
{
public:
    virtual ~WBAuthorizeWebViewDelegate() = default;
    virtual void authorizeWebViewDidReceiveAuthorizeCode(WBAuthorizePanel *panel, const QString &code)
    {
        (void)panel; (void)code;
    }
    virtual void cancelLogin() {}
};
