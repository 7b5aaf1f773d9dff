#pragma once

#include "FMDatabase.h"

#include <QString>
#include <memory>

struct sqlite3;

// Opens "sample.sqlite" in Documents, copying the bundled template there first when the
// file is missing and a template is shipped (":/sample.sqlite"). Statement caching is on
// for every connection it opens.
class DB
{
public:
    DB() = default;
    ~DB();
    DB(const DB &) = delete;
    DB &operator=(const DB &) = delete;

    bool initDatabase();
    void closeDatabase();
    // The opened connection, or nullptr when it could not be opened.
    std::shared_ptr<FMDatabase> getDatabase();

    // Documents/sample.sqlite: the one record store file.
    static QString databaseFilePath();
    static QString templatePath();

    // How long a statement waits for another connection's lock before it answers busy.
    static constexpr int BusyTimeoutMs = 5000;
    static constexpr int MainThreadBusyMs = 50;
    static bool onMainThread();
    // Puts a connection to the store into write-ahead-log mode, with the busy timeout.
    static void useWriteAheadLog(sqlite3 *handle);

private:
    std::shared_ptr<FMDatabase> db;
};
