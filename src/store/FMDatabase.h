#pragma once

#include "FMResultSet.h"
#include "FMStatement.h"

#include <QByteArray>
#include <QDebug>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

struct sqlite3;
struct sqlite3_stmt;

// A thin object layer over one SQLite connection. Every call takes this connection's own
// lock (recursive: data-access objects nest inside one transaction), so one connection is
// used by one thread at a time while other connections go on; the in-use flag below is only
// a last guard against re-entrant use. A statement that fails is remembered on the
// connection until takeFailure(), so the task that ran it can tell a failed read from an
// empty one.
//
// Arguments are QVariants bound by type: invalid/nullptr -> NULL, QByteArray -> blob,
// QDateTime -> seconds since 1970 as double, bool -> int 1/0, int/qlonglong -> int64,
// float -> double widened from the float, double -> double, anything else (unsigned and
// short numbers, text, other objects) -> its text.
class FMDatabase
{
public:
    explicit FMDatabase(const QString &path);
    ~FMDatabase();
    FMDatabase(const FMDatabase &) = delete;
    FMDatabase &operator=(const FMDatabase &) = delete;

    static std::unique_ptr<FMDatabase> databaseWithPath(const QString &path);
    static QString sqliteLibVersion();
    // Where the low-level lines of a failed statement go: a store another program holds is
    // expected and told in plain words by the store service, so busy and locked are debug
    // lines; every other error stays a warning.
    static bool isBusy(int code);
    static QDebug problemLog(int code);

    QString databasePath() const { return m_databasePath; }
    // Another file for the next open (only while closed).
    void setDatabasePath(const QString &path);
    sqlite3 *sqliteHandle() const { return m_db; }

    bool open();
    bool openWithFlags(int flags);
    bool close();

    void clearCachedStatements();
    std::shared_ptr<FMStatement> cachedStatementForQuery(const QString &query) const;
    void setCachedStatement(std::shared_ptr<FMStatement> statement, const QString &query);

    bool rekey(const QString &key);
    bool setKey(const QString &key);
    bool goodConnection();
    void compainAboutInUse() const;

    QString lastErrorMessage() const;
    bool hadError() const;
    int lastErrorCode() const;
    int64_t lastInsertRowId();
    int32_t changes() const;

    void bindObject(const QVariant &obj, int idx, sqlite3_stmt *pStmt);

    // Queries answer nullptr when refused or when the statement cannot be prepared.
    std::unique_ptr<FMResultSet> executeQuery(const QString &sql, const QVariantList &arguments = {});
    std::unique_ptr<FMResultSet> executeQueryWithArgumentsInArray(const QString &sql, const QVariantList &arguments);
    bool executeUpdate(const QString &sql, const QVariantList &arguments = {});
    bool executeUpdateWithArgumentsInArray(const QString &sql, const QVariantList &arguments);
    // outError receives the SQLite message of a failed preparation (its code is lastErrorCode()).
    bool executeUpdateErrorWithArgumentsInArrayOrVAList(const QString &sql, QString *outError,
                                                       const QVariantList &arguments);
    bool update(const QString &sql, QString *outError, const QVariantList &arguments);

    bool rollback();
    bool commit();
    bool beginDeferredTransaction();
    bool beginTransaction();
    // Takes the write lock at once, so a transaction never has to upgrade a read lock.
    bool beginImmediateTransaction();

    // A prepared statement for the text, from the cache when caching is on, reset and with
    // its bindings cleared: bulk paths bind and step it directly, then reset it. nullptr
    // when the text cannot be prepared. Call with this connection's lock() held.
    std::shared_ptr<FMStatement> preparedStatement(const QString &sql);
    // Steps an update-only statement under the busy retry; returns the SQLite code.
    int stepStatement(sqlite3_stmt *pStmt);

    bool logsErrors() const { return m_logsErrors; }
    void setLogsErrors(bool on) { m_logsErrors = on; }
    // Stored only: errors are logged and reported, never turned into a crash.
    bool crashOnErrors() const { return m_crashOnErrors; }
    void setCrashOnErrors(bool on) { m_crashOnErrors = on; }
    // Answers YES inside a transaction too; the refusal test reads the flag itself.
    bool inUse() const { return m_inUse.load() || m_inTransaction; }
    void setInUse(bool on) { m_inUse.store(on); }
    bool inTransaction() const { return m_inTransaction; }
    void setInTransaction(bool on) { m_inTransaction = on; }
    bool traceExecution() const { return m_traceExecution; }
    void setTraceExecution(bool on) { m_traceExecution = on; }
    bool checkedOut() const { return m_checkedOut; }
    void setCheckedOut(bool on) { m_checkedOut = on; }
    int32_t busyRetryTimeout() const { return m_busyRetryTimeout; }
    void setBusyRetryTimeout(int32_t timeout) { m_busyRetryTimeout = timeout; }
    bool shouldCacheStatements() const { return m_shouldCacheStatements; }
    void setShouldCacheStatements(bool value);
    const QHash<QString, std::shared_ptr<FMStatement>> &cachedStatements() const { return m_cachedStatements; }
    void setCachedStatements(const QHash<QString, std::shared_ptr<FMStatement>> &statements);

    // Single values (nothing in the app needs them, kept for tools and tests).
    std::optional<QString> stringForQuery(const QString &sql, const QVariantList &arguments = {});
    int32_t intForQuery(const QString &sql, const QVariantList &arguments = {});
    int32_t longForQuery(const QString &sql, const QVariantList &arguments = {});
    bool boolForQuery(const QString &sql, const QVariantList &arguments = {});
    double doubleForQuery(const QString &sql, const QVariantList &arguments = {});
    std::optional<QByteArray> dataForQuery(const QString &sql, const QVariantList &arguments = {});
    std::optional<QDateTime> dateForQuery(const QString &sql, const QVariantList &arguments = {});
    bool tableExists(const QString &tableName);
    std::unique_ptr<FMResultSet> getSchema();
    std::unique_ptr<FMResultSet> getTableSchema(const QString &tableName);
    bool columnExists(const QString &tableName, const QString &columnName);

    // Cursors register themselves so that closing the connection closes them first.
    void resultSetOpened(FMResultSet *rs);
    void resultSetClosed(FMResultSet *rs);

    // Busy retry shared by preparation, stepping and closing: true to try again.
    bool shouldRetryBusy(int &numberOfRetries, const char *operation) const;

    // Held by every call; hold it across several calls that must not be interleaved.
    std::recursive_mutex &lock() const { return m_lock; }
    // Remembers why a statement failed (the first reason since the last take).
    void noteFailure(const QString &reason);
    // The first failure's reason since the last take (empty when none), and clears it.
    QString takeFailure();

private:
    // Prepares (or takes from the cache) and binds; nullptr on failure.
    std::shared_ptr<FMStatement> prepareAndBind(const QString &sql, const QVariantList &arguments,
                                                const char *traceName, QString *outError, bool &fromCache,
                                                bool bindArguments = true);
    // Runs a transaction statement and, when it succeeds, records whether a transaction is open.
    bool transactionStatement(const QString &sql, bool inTransactionAfter);

    mutable std::recursive_mutex m_lock;
    sqlite3 *m_db = nullptr;
    QString m_databasePath;
    QString m_failure;
    bool m_logsErrors = false;
    bool m_crashOnErrors = false;
    std::atomic<bool> m_inUse{false};
    bool m_inTransaction = false;
    bool m_traceExecution = false;
    bool m_checkedOut = false;
    int32_t m_busyRetryTimeout = 0;
    bool m_shouldCacheStatements = false;
    QHash<QString, std::shared_ptr<FMStatement>> m_cachedStatements;
    std::set<FMResultSet *> m_openResultSets;
};
