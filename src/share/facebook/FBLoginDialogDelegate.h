#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// What the login dialog reports: a token with its expiry (none when the redirect had no
// lifetime), or a failed or cancelled login.
class FBLoginDialogDelegate
{
public:
    virtual ~FBLoginDialogDelegate() = default;
    virtual void fbDialogLogin(const QString &token, const std::optional<QDateTime> &expirationDate) = 0;
    virtual void fbDialogNotLogin(bool cancelled) = 0;
};
