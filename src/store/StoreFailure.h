#pragma once

#include <QString>

// Whether a statement on this thread failed since the last take(): one that would not
// prepare, or a step or transaction that ended in an error. The store service turns such a
// read into an error for the screen instead of an empty answer, and tells why a save was
// not taken.
class StoreFailure
{
public:
    static void note(const QString &reason);
    // The first failure's reason since the last take (empty when none), and clears it.
    static QString take();
};
