#pragma once

#include "WBLogInAlertViewDelegate.h"
#include "WeakDelegate.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

// The password login alert: a user name, a password, "取消" (0) and "登录" (1). "登录" closes
// it only when both fields hold text.
class WBLogInAlertView : public QDialog
{
    Q_OBJECT
public:
    explicit WBLogInAlertView(QWidget *parent = nullptr);
    ~WBLogInAlertView() override;

    void setDelegate(WBLogInAlertViewDelegate *delegate) { m_delegate = delegate; }
    QLineEdit *userIDTextField() const { return m_userIDTextField; }
    QLineEdit *passwordTextField() const { return m_passwordTextField; }
    QPushButton *buttonAtIndex(int index) const;

    void dismissWithClickedButtonIndex(int index, bool animated);

protected:
    void paintEvent(QPaintEvent *event) override;
    void reject() override { dismissWithClickedButtonIndex(0, true); }

private:
    QLineEdit *m_userIDTextField = nullptr;
    QLineEdit *m_passwordTextField = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QPushButton *m_logInButton = nullptr;
    WeakDelegate<WBLogInAlertViewDelegate> m_delegate;
};
