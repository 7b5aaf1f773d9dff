#pragma once

#include "ShareError.h"

#include <QUrl>

class FBDialog;

// What a web dialog reports; every callback is optional.
class FBDialogDelegate
{
public:
    virtual ~FBDialogDelegate() = default;
    virtual void dialogDidComplete(FBDialog *dialog) { (void)dialog; }
    virtual void dialogCompleteWithUrl(const QUrl &url) { (void)url; }
    virtual void dialogDidNotCompleteWithUrl(const QUrl &url) { (void)url; }
    virtual void dialogDidNotComplete(FBDialog *dialog) { (void)dialog; }
    virtual void dialogDidFailWithError(FBDialog *dialog, const ShareError &error) { (void)dialog; (void)error; }
    // NO keeps a followed link from leaving for the browser.
    virtual bool dialogShouldOpenURLInExternalBrowser(FBDialog *dialog, const QUrl &url)
    {
        (void)dialog; (void)url;
        return true;
    }
};
