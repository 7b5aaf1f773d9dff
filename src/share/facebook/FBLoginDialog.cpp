/*
 * Translates the web dialog's endings into login reports. The base gets no delegate, so its own
 * reports go nowhere and only m_loginDelegate hears the outcome.
 */
#include "FBLoginDialog.h"

#include "FBDialogRules.h"

FBLoginDialog::FBLoginDialog(const QString &serverUrl, const FBParams &params, const QRect &frame,
                             FBLoginDialogDelegate *delegate, QWidget *window)
    : FBDialog(serverUrl, params, frame, nullptr, window)
    , m_loginDelegate(delegate)
{
}

void FBLoginDialog::dialogDidSucceed(const QUrl &url)
{
    const std::optional<FBDialogRules::Login> login =
        FBDialogRules::loginFromUrl(url.toString(QUrl::FullyEncoded), QDateTime::currentDateTimeUtc());
    if (!login) {
        dialogDidCancel(url);
        return;
    }
    if (FBLoginDialogDelegate *d = m_loginDelegate.get())
        d->fbDialogLogin(login->token, login->expiry);
    dismissWithSuccess(true);
}

void FBLoginDialog::dialogDidCancel(const QUrl &)
{
    // Here the dialog is dismissed before the report; its deletion is deferred, so m_loginDelegate
    // can still be read on the next line.
    dismissWithSuccess(false);
    if (FBLoginDialogDelegate *d = m_loginDelegate.get())
        d->fbDialogNotLogin(true);
}

void FBLoginDialog::loadDidFail(const ShareError &error)
{
    FBDialog::loadDidFail(error);
    if (FBLoginDialogDelegate *d = m_loginDelegate.get())
        d->fbDialogNotLogin(false);
}
