#pragma once

#include <QString>

struct sqlite3;

// What the store's write-ahead log means for its file and its connections.
class StoreLogMode
{
public:
    // Whether the file at `path` is in write-ahead-log mode (header bytes 18 and 19, the file
    // format write and read versions, are 2 in that mode).
    static bool fileUsesLog(const QString &path);
    // Whether the connection writes through a write-ahead log (else a checkpoint has nothing to do).
    static bool connectionUsesLog(sqlite3 *db);
    // While the whole-file check is pending the file stays as it was found: no checkpoint
    // copies the log into it, not even when the last connection closes.
    static void keepFileAsFound(sqlite3 *db, bool on);
};
