#pragma once

#include <QString>

// SQLite's reason for a failure as the user reads it in an alert: the common ones (locked,
// read-only, full, disk error) in the user's language, others as SQLite words them.
class StoreReasonText
{
public:
    static QString localized(const QString &reason);
};
