#pragma once

#include "RecordStoreCheck.h"

#include <QList>
#include <QString>

// What a renewal of the record store did and lost, kept on disk (Library/store-renewed) from
// before the renewal lets go of its own note until the user has seen it: a kill or a quit
// between the renewal and its alert leaves it to be told at the next start, and at every start
// after, until an alert that told it was answered. One entry per kept file.
class RenewalVerdict
{
public:
    static QString path();
    // Adds `result` (a Renewed one), or replaces the entry for the same kept file.
    static void keep(const RecordStoreCheck::Result &result);
    // The verdicts not yet seen, oldest first.
    static QList<RecordStoreCheck::Result> unseen();
    // The one for this kept file, if it is still there.
    static bool find(const QString &keptPath, RecordStoreCheck::Result *result);
    // An alert that told it was answered.
    static void seen(const QString &keptPath);
};
