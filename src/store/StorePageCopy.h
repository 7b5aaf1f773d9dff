#pragma once

#include "StoreSalvage.h"

#include <QString>

struct sqlite3;

// A whole store copied page by page through SQLite's backup API, 1024 pages a step, so that
// a quit ends the copy of a large store at once. The source is read in one transaction
// throughout. The caller holds the live connection's lock.
class StorePageCopy
{
public:
    // Every page of the live store into `file` (created or replaced), as one whole file in
    // the rollback journal. `stop` answering true ends the copy (false; `file` is then left
    // for the caller to remove).
    static bool copyOut(sqlite3 *live, const QString &file, const StoreSalvage::Stop &stop = {});
    // Every page of the live store replaced by those of `file`, rebuilt first at the live
    // store's page size where it differs. Not cut short once begun.
    static bool copyIn(const QString &file, sqlite3 *live);
};
