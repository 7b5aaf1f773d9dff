/*
 * Wraps one SQLite connection: opening and closing, running statements, caching them by their SQL
 * text, tracking open cursors and transactions. Queries and updates both go through
 * prepareAndBind(), which takes a statement from the cache or prepares one; an update is then
 * stepped at once, while a query is handed to an FMResultSet that does the reading. Methods take
 * m_lock and call each other while holding it, so it has to be recursive. m_inUse catches what a
 * recursive lock lets through, a call made from inside another call on the same thread. The first
 * failure is kept until takeFailure() collects it.
 */
#include "FMDatabase.h"

#include "DB.h"
#include "Logging.h"

#include <sqlite3.h>

#include <QMetaType>
#include <thread>

namespace {

// Clears the in-use flag however a call leaves.
class InUseScope
{
public:
    // The flag is not a count: the scope is entered after the caller has found it clear, since the
    // end of an inner scope would clear it for the outer one as well.
    explicit InUseScope(std::atomic<bool> &flag) : m_flag(flag) { m_flag.store(true); }
    ~InUseScope() { m_flag.store(false); }

private:
    std::atomic<bool> &m_flag;
};

} // namespace

// Stores the path without touching the file; open() or openWithFlags() makes the connection.
FMDatabase::FMDatabase(const QString &path) : m_databasePath(path) {}

FMDatabase::~FMDatabase()
{
    close();
}

std::unique_ptr<FMDatabase> FMDatabase::databaseWithPath(const QString &path)
{
    return std::make_unique<FMDatabase>(path);
}

void FMDatabase::setDatabasePath(const QString &path)
{
    std::lock_guard guard(m_lock);
    // The path stays as it is while a connection is open, so that it keeps naming the file in use.
    // A caller closes first, as DB::openStore() does.
    if (!m_db)
        m_databasePath = path;
}

void FMDatabase::noteFailure(const QString &reason)
{
    std::lock_guard guard(m_lock);
    // The first reason is kept because later ones tend to follow from it: executeQuery() notes a
    // general message after prepareAndBind() may have noted the exact one. An empty reason is
    // replaced, so that an empty answer from takeFailure() means no failure was noted.
    if (m_failure.isEmpty())
        m_failure = reason.isEmpty() ? QStringLiteral("unknown error") : reason;
}

QString FMDatabase::takeFailure()
{
    std::lock_guard guard(m_lock);
    QString reason;
    // Collecting the reason also clears it, so the next failure can be noted.
    reason.swap(m_failure);
    return reason;
}

QString FMDatabase::sqliteLibVersion()
{
    return QString::fromUtf8(sqlite3_libversion());
}

bool FMDatabase::open()
{
    std::lock_guard guard(m_lock);
    if (m_db)
        return true;
    const int err = sqlite3_open(m_databasePath.toUtf8().constData(), &m_db);
    if (err != SQLITE_OK) {
        qCWarning(lcStore).noquote() << QStringLiteral("error opening!: %1").arg(err);
        // SQLite usually hands out a handle even when opening fails, and it has to be closed.
        // Resetting the pointer matters too, since a non-null m_db counts as open everywhere here.
        if (m_db) {
            sqlite3_close_v2(m_db);
            m_db = nullptr;
        }
        return false;
    }
    return true;
}

// An open connection is kept and the answer is true; the flags then have no effect.
bool FMDatabase::openWithFlags(int flags)
{
    std::lock_guard guard(m_lock);
    if (m_db)
        return true;
    const int err = sqlite3_open_v2(m_databasePath.toUtf8().constData(), &m_db, flags, nullptr);
    if (err != SQLITE_OK) {
        qCWarning(lcStore).noquote() << QStringLiteral("error opening!: %1").arg(err);
        if (m_db) {
            sqlite3_close_v2(m_db);
            m_db = nullptr;
        }
        return false;
    }
    return true;
}

// Can be called on a closed connection, where it just empties the cache and the cursor set. Cached
// statements and cursors go before the handle because they belong to it. The answer is true even
// when SQLite reports an error, which is logged.
bool FMDatabase::close()
{
    std::lock_guard guard(m_lock);
    clearCachedStatements();
    // Open cursors hold statements; close them first or the handle could never be freed.
    const std::set<FMResultSet *> open = m_openResultSets;
    // The loop runs over a copy because resultSetClosed() erases from the member set, and an erase
    // during the walk would invalidate its iterator.
    for (FMResultSet *rs : open)
        rs->close();
    m_openResultSets.clear();
    if (!m_db)
        return true;
    // close_v2 defers freeing until any statement still held elsewhere is finalized,
    // instead of answering "busy" for ever.
    const int rc = sqlite3_close_v2(m_db);
    if (rc != SQLITE_OK)
        qCWarning(lcStore).noquote() << QStringLiteral("error closing!: %1").arg(rc);
    m_db = nullptr;
    m_inTransaction = false;
    return true;
}

// Closes the statements rather than just dropping them from the map. A pointer got from
// preparedStatement() may share such a statement and is of no use after this.
void FMDatabase::clearCachedStatements()
{
    std::lock_guard guard(m_lock);
    for (auto &statement : m_cachedStatements)
        statement->close();
    m_cachedStatements.clear();
}

// The key is the exact SQL text, so a difference in spacing or case counts as another query. Null
// when there is no entry.
std::shared_ptr<FMStatement> FMDatabase::cachedStatementForQuery(const QString &query) const
{
    std::lock_guard guard(m_lock);
    const auto it = m_cachedStatements.constFind(query);
    return it == m_cachedStatements.constEnd() ? nullptr : it.value();
}

// Replaces an entry with the same text. The callers here look first and leave an existing entry
// alone, as it may be the one a cursor is reading from.
void FMDatabase::setCachedStatement(std::shared_ptr<FMStatement> statement, const QString &query)
{
    std::lock_guard guard(m_lock);
    statement->setQuery(query);
    m_cachedStatements.insert(query, std::move(statement));
}

// Neither this nor setKey() hands anything to SQLite; both answer false for whatever key is given.
bool FMDatabase::rekey(const QString &)
{
    return false;
}

bool FMDatabase::setKey(const QString &)
{
    return false;
}

bool FMDatabase::goodConnection()
{
    std::lock_guard guard(m_lock);
    if (!m_db)
        return false;
    // Preparing this query makes SQLite read the schema, so a file that is not a database fails
    // here although no row is stepped. A call made while the connection is in use also answers
    // false.
    auto rs = executeQuery(QStringLiteral("select name from sqlite_master where type='table'"));
    if (!rs)
        return false;
    rs->close();
    return true;
}

bool FMDatabase::isBusy(int code)
{
    // The low byte of an extended result code is its primary code: SQLITE_BUSY_SNAPSHOT is 517,
    // and 517 & 0xff gives 5, SQLITE_BUSY.
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

QDebug FMDatabase::problemLog(int code)
{
    QMessageLogger logger;
    // A statement interrupted was stopped on purpose (a quit during an index build or a
    // check): nothing went wrong.
    const bool interrupted = (code & 0xff) == SQLITE_INTERRUPT;
    return isBusy(code) || interrupted ? logger.debug(lcStore()) : logger.warning(lcStore());
}

void FMDatabase::compainAboutInUse() const
{
    qCWarning(lcStore).noquote()
        << QStringLiteral("The FMDatabase %1 is currently in use.").arg(m_databasePath);
}

QString FMDatabase::lastErrorMessage() const
{
    std::lock_guard guard(m_lock);
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("not an open database");
}

bool FMDatabase::hadError() const
{
    const int code = lastErrorCode();
    // SQLITE_ROW and SQLITE_DONE (100 and 101) report progress, not errors. A closed connection
    // has the code SQLITE_OK, so it counts as having no error.
    return code > SQLITE_OK && code < SQLITE_ROW;
}

int FMDatabase::lastErrorCode() const
{
    std::lock_guard guard(m_lock);
    return m_db ? sqlite3_errcode(m_db) : SQLITE_OK;
}

// Answers 0 when the connection is closed or in use. The id belongs to the connection's latest
// insert, so a caller who wants that of its own insert holds the lock over both calls; the same
// goes for changes().
int64_t FMDatabase::lastInsertRowId()
{
    std::lock_guard guard(m_lock);
    if (m_inUse.load()) {
        compainAboutInUse();
        return 0;
    }
    if (!m_db)
        return 0;
    InUseScope inUse(m_inUse);
    return sqlite3_last_insert_rowid(m_db);
}

int32_t FMDatabase::changes() const
{
    std::lock_guard guard(m_lock);
    return m_db ? sqlite3_changes(m_db) : 0;
}

// The index counts from 1, as SQLite's parameters do.
void FMDatabase::bindObject(const QVariant &obj, int idx, sqlite3_stmt *pStmt)
{
    // Bound values are copied (TRANSIENT): a cached statement keeps its bindings after
    // reset, and a query's arguments are gone before its cursor steps.
    if (!obj.isValid() || obj.isNull()) {
        sqlite3_bind_null(pStmt, idx);
        return;
    }
    switch (obj.typeId()) {
    case QMetaType::QByteArray: {
        const QByteArray bytes = obj.toByteArray();
        sqlite3_bind_blob(pStmt, idx, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        return;
    }
    case QMetaType::QDateTime:
        // Dates are stored as seconds since the epoch with the milliseconds as a fraction: 1500 ms
        // is bound as 1.5.
        sqlite3_bind_double(pStmt, idx, double(obj.toDateTime().toMSecsSinceEpoch()) / 1000.0);
        return;
    case QMetaType::Bool:
        sqlite3_bind_int(pStmt, idx, obj.toBool() ? 1 : 0);
        return;
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
        sqlite3_bind_int64(pStmt, idx, obj.toLongLong());
        return;
    case QMetaType::Float:
        sqlite3_bind_double(pStmt, idx, double(obj.toFloat()));
        return;
    case QMetaType::Double:
        sqlite3_bind_double(pStmt, idx, obj.toDouble());
        return;
    default: {
        // Any type without a case above is bound as its text form. The length passed on is in
        // UTF-8 bytes, not characters.
        const QByteArray text = obj.toString().toUtf8();
        sqlite3_bind_text(pStmt, idx, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        return;
    }
    }
}

bool FMDatabase::shouldRetryBusy(int &numberOfRetries, const char *operation) const
{
    // The busy handler already waited for another program's lock: a held store fails the
    // statement then instead of holding the thread (a save is held and tried again later).
    const int limit = m_busyRetryTimeout > 0 ? m_busyRetryTimeout : 0;
    // Despite its name, m_busyRetryTimeout is a number of retries. With 0 or less the first busy
    // answer is final; with 2 the counter goes 0, 1, 2, giving two pauses of 5 ms and three
    // attempts in all. Each attempt may also spend the busy handler's own wait.
    if (numberOfRetries++ >= limit) {
        qCDebug(lcStore).noquote()
            << QStringLiteral("%1:%2 Database busy (%3)").arg(QString::fromLatin1(operation)).arg(__LINE__).arg(m_databasePath);
        return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return true;
}

// Expects m_lock to be held by the caller. Null means the database is not open, the text did not
// prepare or held no statement, or too few arguments were given. fromCache tells the caller who
// owns the statement: a cached one is reset after use, another may be finalized.
std::shared_ptr<FMStatement> FMDatabase::prepareAndBind(const QString &sql, const QVariantList &arguments,
                                                       const char *traceName, QString *outError,
                                                       bool &fromCache, bool bindArguments)
{
    fromCache = false;
    if (!m_db) {
        qCWarning(lcStore).noquote() << QStringLiteral("DB Error: database %1 is not open").arg(m_databasePath);
        qCWarning(lcStore).noquote() << QStringLiteral("DB Query: %1").arg(sql);
        return nullptr;
    }
    if (m_traceExecution)
        qCDebug(lcStore).noquote() << QStringLiteral("%1 %2: %3").arg(m_databasePath, QString::fromLatin1(traceName), sql);

    std::shared_ptr<FMStatement> statement;
    if (m_shouldCacheStatements) {
        statement = cachedStatementForQuery(sql);
        // A cursor still reading from the cached statement keeps it; this call gets its own.
        if (statement && statement->openInCursor())
            statement.reset();
        if (statement) {
            // SQLite refuses to bind to a statement that is still mid-run, so the reset comes
            // first. Bindings outlive a reset and are cleared so that no value of the last call
            // carries over.
            sqlite3_reset(statement->statement());
            sqlite3_clear_bindings(statement->statement());
            fromCache = true;
        }
    }

    if (!statement) {
        sqlite3_stmt *pStmt = nullptr;
        const QByteArray utf8 = sql.toUtf8();
        int numberOfRetries = 0;
        for (;;) {
            // On failure SQLite leaves pStmt null, and finalizing null does nothing, so each retry
            // starts clean.
            const int rc = sqlite3_prepare_v2(m_db, utf8.constData(), -1, &pStmt, nullptr);
            if (rc == SQLITE_OK)
                break;
            sqlite3_finalize(pStmt);
            pStmt = nullptr;
            if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
                if (shouldRetryBusy(numberOfRetries, traceName))
                    continue;
                noteFailure(QString::fromUtf8(sqlite3_errstr(rc)));
                return nullptr;
            }
            noteFailure(lastErrorMessage());
            if (m_logsErrors) {
                problemLog(rc).noquote() << QStringLiteral("DB Error: %1 \"%2\"").arg(lastErrorCode()).arg(lastErrorMessage());
                problemLog(rc).noquote() << QStringLiteral("DB Query: %1").arg(sql);
            }
            if (outError)
                *outError = lastErrorMessage();
            return nullptr;
        }
        if (!pStmt) {
            // An empty or comment-only text prepares to no statement at all.
            qCWarning(lcStore).noquote() << QStringLiteral("DB Query without a statement: %1").arg(sql);
            return nullptr;
        }
        statement = std::make_shared<FMStatement>();
        statement->setStatement(pStmt);
        statement->setQuery(sql);
    }

    if (!bindArguments)
        return statement;
    // SQLite answers the highest parameter index, so a text whose sole placeholder is ?3 asks for
    // three arguments. Arguments beyond the count are ignored.
    const int queryCount = sqlite3_bind_parameter_count(statement->statement());
    if (arguments.size() < queryCount) {
        // Reading past the given arguments would bind garbage: refuse the call instead.
        qCWarning(lcStore).noquote() << QStringLiteral("DB Error: %1 placeholders but %2 arguments")
                                            .arg(queryCount)
                                            .arg(arguments.size());
        qCWarning(lcStore).noquote() << QStringLiteral("DB Query: %1").arg(sql);
        if (fromCache)
            sqlite3_reset(statement->statement());
        return nullptr;
    }
    for (int idx = 0; idx < queryCount; ++idx) {
        if (m_traceExecution)
            qCDebug(lcStore).noquote() << "obj:" << arguments.at(idx);
        // The list counts from 0 and SQLite from 1, so argument 0 goes to parameter 1.
        bindObject(arguments.at(idx), idx + 1, statement->statement());
    }
    return statement;
}

// Prepares and binds but does not step: rows, and errors met while reading them, come up later
// through the cursor. The in-use flag is cleared on return, so several cursors can be open at
// once.
std::unique_ptr<FMResultSet> FMDatabase::executeQuery(const QString &sql, const QVariantList &arguments)
{
    std::lock_guard guard(m_lock);
    if (m_inUse.load()) {
        compainAboutInUse();
        return nullptr;
    }
    InUseScope inUse(m_inUse);
    bool fromCache = false;
    std::shared_ptr<FMStatement> statement = prepareAndBind(sql, arguments, "executeQuery", nullptr, fromCache);
    if (!statement) {
        noteFailure(m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("the record store is not open"));
        return nullptr;
    }
    // When an entry already exists here, a cursor is reading from it. The new statement then stays
    // out of the cache and belongs to this cursor alone.
    if (!fromCache && m_shouldCacheStatements && !cachedStatementForQuery(sql))
        setCachedStatement(statement, sql);
    auto rs = FMResultSet::resultSetWithStatement(statement, this);
    rs->setQuery(sql);
    statement->setUseCount(statement->useCount() + 1);
    return rs;
}

std::unique_ptr<FMResultSet> FMDatabase::executeQueryWithArgumentsInArray(const QString &sql,
                                                                        const QVariantList &arguments)
{
    return executeQuery(sql, arguments);
}

// Steps the statement once and then resets or finalizes it before returning, so no update leaves a
// statement running that could hold a lock.
bool FMDatabase::executeUpdateErrorWithArgumentsInArrayOrVAList(const QString &sql, QString *outError,
                                                               const QVariantList &arguments)
{
    std::lock_guard guard(m_lock);
    if (m_inUse.load()) {
        compainAboutInUse();
        return false;
    }
    InUseScope inUse(m_inUse);
    bool fromCache = false;
    std::shared_ptr<FMStatement> statement = prepareAndBind(sql, arguments, "executeUpdate", outError, fromCache);
    if (!statement)
        return false;

    sqlite3_stmt *pStmt = statement->statement();
    const int rc = stepStatement(pStmt);
    if (rc == SQLITE_ROW) {
        qCWarning(lcStore).noquote() << QStringLiteral("rc!=SQLITE_ROW: an update returned a row");
        qCWarning(lcStore).noquote() << QStringLiteral("DB Query: %1").arg(sql);
    } else if (rc != SQLITE_DONE) {
        // The message is read before the reset or finalize below, since it describes the latest
        // call on the connection.
        const char *message = sqlite3_errmsg(m_db);
        QString line;
        if (rc == SQLITE_ERROR)
            line = QStringLiteral("Error calling sqlite3_step (%1: %2) SQLITE_ERROR");
        else if (rc == SQLITE_MISUSE)
            line = QStringLiteral("Error calling sqlite3_step (%1: %2) SQLITE_MISUSE");
        else
            line = QStringLiteral("Unknown error calling sqlite3_step (%1: %2) eu");
        problemLog(rc).noquote() << line.arg(rc).arg(QString::fromUtf8(message));
        problemLog(rc).noquote() << QStringLiteral("DB Query: %1").arg(sql);
    }

    if (m_shouldCacheStatements && !fromCache && !cachedStatementForQuery(sql)) {
        setCachedStatement(statement, sql);
        // From here the cache shares the statement, so it must take the reset branch below;
        // finalizing it would leave a dead statement in the cache.
        fromCache = true;
    }
    int closeErrorCode;
    if (fromCache) {
        statement->setUseCount(statement->useCount() + 1);
        closeErrorCode = sqlite3_reset(pStmt);
    } else {
        closeErrorCode = sqlite3_finalize(pStmt);
        // Detaches the finalized statement, so that FMStatement does not hold a pointer to freed
        // memory.
        statement->setStatement(nullptr);
    }
    if (rc == SQLITE_ROW)
        return closeErrorCode == SQLITE_OK;
    // Both tests are needed. After a busy step stepStatement() has already reset the statement, so
    // the second reset answers SQLITE_OK and rc alone shows the failure.
    return closeErrorCode == SQLITE_OK && rc == SQLITE_DONE;
}

bool FMDatabase::executeUpdate(const QString &sql, const QVariantList &arguments)
{
    return executeUpdateErrorWithArgumentsInArrayOrVAList(sql, nullptr, arguments);
}

bool FMDatabase::executeUpdateWithArgumentsInArray(const QString &sql, const QVariantList &arguments)
{
    return executeUpdateErrorWithArgumentsInArrayOrVAList(sql, nullptr, arguments);
}

// outError is filled when the text cannot be prepared for a reason other than a held lock. For
// other failures it stays as it was; a failed step is told by takeFailure().
bool FMDatabase::update(const QString &sql, QString *outError, const QVariantList &arguments)
{
    return executeUpdateErrorWithArgumentsInArrayOrVAList(sql, outError, arguments);
}

// Steps again while another connection holds the lock, as far as shouldRetryBusy() allows. Any
// other answer goes back with the statement not yet reset, which is left to the caller.
int FMDatabase::stepStatement(sqlite3_stmt *pStmt)
{
    int numberOfRetries = 0;
    for (;;) {
        const int rc = sqlite3_step(pStmt);
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) {
            if (rc != SQLITE_ROW && rc != SQLITE_DONE)
                noteFailure(QString::fromUtf8(sqlite3_errmsg(m_db)));
            return rc;
        }
        // A busy step must be reset before it is tried again.
        sqlite3_reset(pStmt);
        if (!shouldRetryBusy(numberOfRetries, "executeUpdate")) {
            noteFailure(QString::fromUtf8(sqlite3_errstr(rc)));
            return rc;
        }
    }
}

// Leaves binding and stepping to the caller. With caching on, the statement is usually shared with
// the cache, so a later executeUpdate() or executeQuery() with the same text may reset it and
// clear its bindings.
std::shared_ptr<FMStatement> FMDatabase::preparedStatement(const QString &sql)
{
    std::lock_guard guard(m_lock);
    bool fromCache = false;
    auto statement = prepareAndBind(sql, {}, "prepare", nullptr, fromCache, false);
    if (statement && m_shouldCacheStatements && !fromCache && !cachedStatementForQuery(sql))
        setCachedStatement(statement, sql);
    return statement;
}

bool FMDatabase::transactionStatement(const QString &sql, bool inTransactionAfter)
{
    std::lock_guard guard(m_lock);
    const bool b = executeUpdate(sql);
    // The flag moves on success alone. A commit that fails as busy leaves the transaction open in
    // SQLite, and m_inTransaction then still says so.
    if (b)
        m_inTransaction = inTransactionAfter;
    return b;
}

bool FMDatabase::rollback()
{
    std::lock_guard guard(m_lock);
    // An interrupted statement (a quit) or a failed commit may have rolled back already.
    if (m_db && sqlite3_get_autocommit(m_db)) {
        // Autocommit being on means no transaction is open. ROLLBACK would be an error then, so
        // the call counts as done without running it.
        m_inTransaction = false;
        return true;
    }
    const bool b = executeUpdate(QStringLiteral("ROLLBACK TRANSACTION;"));
    // A failed commit may already have rolled back on its own.
    if (b || (m_db && sqlite3_get_autocommit(m_db)))
        m_inTransaction = false;
    return b;
}

bool FMDatabase::commit()
{
    return transactionStatement(QStringLiteral("COMMIT TRANSACTION;"), false);
}

bool FMDatabase::beginDeferredTransaction()
{
    // Takes no lock yet: the first read or write does, so a busy answer can come in the middle of
    // the transaction.
    return transactionStatement(QStringLiteral("BEGIN DEFERRED TRANSACTION;"), true);
}

bool FMDatabase::beginTransaction()
{
    // Takes the write lock at once. In rollback-journal mode this keeps readers out too; with the
    // write-ahead log they go on reading.
    return transactionStatement(QStringLiteral("BEGIN EXCLUSIVE TRANSACTION;"), true);
}

bool FMDatabase::beginImmediateTransaction()
{
    // Takes the write lock at once but lets readers on, so a lock held by another writer shows up
    // here and not at the first write.
    return transactionStatement(QStringLiteral("BEGIN IMMEDIATE TRANSACTION;"), true);
}

void FMDatabase::setShouldCacheStatements(bool value)
{
    std::lock_guard guard(m_lock);
    m_shouldCacheStatements = value;
    if (!value)
        clearCachedStatements();
}

// Takes over the whole map in place of the current one. The statements must have been prepared on
// this connection, since they will be run against it.
void FMDatabase::setCachedStatements(const QHash<QString, std::shared_ptr<FMStatement>> &statements)
{
    std::lock_guard guard(m_lock);
    m_cachedStatements = statements;
}

void FMDatabase::resultSetOpened(FMResultSet *rs)
{
    // The set holds bare pointers and owns no cursor. close() calls into each of them, so a cursor
    // must be taken out again before it is destroyed.
    m_openResultSets.insert(rs);
}

void FMDatabase::resultSetClosed(FMResultSet *rs)
{
    // Erasing a pointer that is not in the set changes nothing, so a cursor may report its close
    // after close() has emptied the set.
    m_openResultSets.erase(rs);
}
