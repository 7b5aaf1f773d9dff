#pragma once

#include <QString>

// SQLite's reason for a failure as the user reads it in an alert: the ones a user meets
// (locked, read-only, full, disk error, damage, cut short, the service's own phrases) in the
// user's language, others as SQLite words them.
class StoreReasonText
{
public:
    static QString localized(const QString &reason);
    // Why a save waits now, by its true cause: a renewal of a damaged store, this app's
    // whole-file check or export (on a store without a write-ahead log), or another program.
    static QString waitingSave();
};
