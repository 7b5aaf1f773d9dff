#pragma once

#include "FBDialog.h"
#include "FBLoginDialogDelegate.h"

#include <QPointer>

// The dialog of the login page: the success redirect's token and lifetime become a login; an
// empty token, the cancel redirect or the close button a cancelled one; a page that fails to
// load a failed one (the dialog stays, and closing it then adds the cancel).
class FBLoginDialog : public FBDialog
{
    Q_OBJECT
public:
    FBLoginDialog(const QString &serverUrl, const FBParams &params, const QRect &frame,
                  FBLoginDialogDelegate *delegate, QWidget *window = nullptr);

protected:
    void dialogDidSucceed(const QUrl &url) override;
    void dialogDidCancel(const QUrl &url) override;
    void loadDidFail(const ShareError &error) override;

private:
    WeakDelegate<FBLoginDialogDelegate> m_loginDelegate;
};
