/*
 * Carries the typed user name and password out of the alert; the empty default makes overriding
 * optional.
 */
#pragma once

#include <QString>

class WBLogInAlertView;

class WBLogInAlertViewDelegate
{
public:
    virtual ~WBLogInAlertViewDelegate() = default;
    virtual void logInAlertViewLogInWithUserID(WBLogInAlertView *alert, const QString &userID, const QString &password)
    {
        (void)alert; (void)userID; (void)password;
    }
};
