#pragma once

// What a session reports about its login; every callback is optional.
class FBSessionDelegate
{
public:
    virtual ~FBSessionDelegate() = default;
    virtual void fbDidLogin() {}
    virtual void fbDidNotLogin(bool cancelled) { (void)cancelled; }
    virtual void fbDidLogout() {}
};
