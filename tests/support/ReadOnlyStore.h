#pragma once

// The store service's writer opened read-only on the store file, as on a read-only medium:
// every write through it fails, reads go on.
#include "FMDatabase.h"
#include "StoreService.h"
#include "ZOVADBManager.h"

#include <mutex>

#include <sqlite3.h>

inline bool reopenWriterReadOnly()
{
    StoreService::instance().waitForPendingWork();
    FMDatabase &db = *StoreService::instance().writer().database();
    std::lock_guard guard(db.lock());
    db.close();
    if (!db.openWithFlags(SQLITE_OPEN_READONLY))
        return false;
    db.setShouldCacheStatements(true);
    return true;
}
