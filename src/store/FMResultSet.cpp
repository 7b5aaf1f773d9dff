/*
 * Steps a prepared SQLite statement row by row and converts the current row's columns to Qt and
 * C++ values. A cursor is registered with its connection when made; next() advances it under the
 * connection's lock, and getters read the row it stopped on. Look-ups by name go through a
 * lower-cased name map to an index and then to the matching index getter. When stepping ends, by
 * the last row or by an error, close() resets the statement, drops it and unregisters the cursor.
 * From then on handle() is null, which is what makes the getters answer none or 0.
 */
#include "FMResultSet.h"

#include "FMDatabase.h"
#include "FMStatement.h"
#include "Logging.h"
#include "StoredText.h"

#include <sqlite3.h>

// Marks the statement as in use by a cursor and registers the raw pointer with the connection;
// close() undoes both. The query text is not set here, so it stays empty until setQuery().
std::unique_ptr<FMResultSet> FMResultSet::resultSetWithStatement(std::shared_ptr<FMStatement> statement,
                                                                 FMDatabase *parentDB)
{
    std::unique_ptr<FMResultSet> rs(new FMResultSet());
    rs->m_statement = std::move(statement);
    rs->m_parentDB = parentDB;
    if (rs->m_statement)
        rs->m_statement->setOpenInCursor(true);
    if (parentDB)
        parentDB->resultSetOpened(rs.get());
    return rs;
}

FMResultSet::~FMResultSet()
{
    close();
}

namespace {
// The connection's lock, when the cursor still has one.
std::unique_lock<std::recursive_mutex> lockOf(FMDatabase *db)
{
    return db ? std::unique_lock(db->lock()) : std::unique_lock<std::recursive_mutex>();
}
} // namespace

// Can be called repeatedly: the first call clears both pointers, so a later one, such as the
// destructor's after next() has ended, finds nothing to do. The guard keeps its own reference to
// the mutex, so clearing m_parentDB does not affect the unlock.
void FMResultSet::close()
{
    const auto guard = lockOf(m_parentDB);
    if (m_statement) {
        // Reset comes before the flag is cleared, so a cached statement is no longer in the middle
        // of its rows once it is marked free.
        m_statement->reset();
        m_statement->setOpenInCursor(false);
        m_statement.reset();
    }
    if (m_parentDB) {
        m_parentDB->resultSetClosed(this);
        m_parentDB = nullptr;
    }
}

sqlite3_stmt *FMResultSet::handle() const
{
    return m_statement ? m_statement->statement() : nullptr;
}

// Keys must be lower case, since columnIndexForName() lowers the name it looks for: a key "Id"
// would not be found.
void FMResultSet::setColumnNameToIndexMap(const QHash<QString, int> &map)
{
    m_columnNameToIndexMap = map;
    m_columnNamesSetup = true;
}

void FMResultSet::setupColumnNames()
{
    sqlite3_stmt *stmt = handle();
    if (!stmt)
        return;
    const int columnCount = sqlite3_column_count(stmt);
    for (int i = 0; i < columnCount; ++i) {
        const char *name = sqlite3_column_name(stmt, i);
        // A repeated name keeps its last index: for columns id and ID, "id" maps to 1.
        if (name)
            m_columnNameToIndexMap.insert(QString::fromUtf8(name).toLower(), i);
    }
    m_columnNamesSetup = true;
}

// Keys keep the case SQLite reports, unlike the look-up map. NULL columns give no text and are
// left out.
std::map<QString, QString> FMResultSet::kvcMagic() const
{
    std::map<QString, QString> values;
    sqlite3_stmt *stmt = handle();
    if (!stmt)
        return values;
    const int columnCount = sqlite3_column_count(stmt);
    for (int i = 0; i < columnCount; ++i) {
        const unsigned char *text = sqlite3_column_text(stmt, i);
        if (text)
            values[QString::fromUtf8(sqlite3_column_name(stmt, i))] = StoredText::fromUtf8(reinterpret_cast<const char *>(text));
    }
    return values;
}

std::optional<QVariantMap> FMResultSet::resultDict() const
{
    sqlite3_stmt *stmt = handle();
    // sqlite3_data_count() is 0 when there is no current row, so calling this before next() or
    // after the end logs the warning and gives none. A row made up of NULLs gives an empty map
    // instead.
    const int num_cols = stmt ? sqlite3_data_count(stmt) : 0;
    if (num_cols < 1) {
        qCWarning(lcStore).noquote() << QStringLiteral("Warning: There seem to be no columns in this set.");
        return std::nullopt;
    }
    QVariantMap dict;
    for (int i = 0; i < num_cols; ++i) {
        const char *name = sqlite3_column_name(stmt, i);
        if (!name)
            continue;
        const QString key = QString::fromUtf8(name);
        // The type is asked before any getter runs, because a converting read can change what
        // SQLite reports for the column.
        switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER:
            dict.insert(key, intForColumnIndex(i));
            break;
        case SQLITE_FLOAT:
            dict.insert(key, doubleForColumnIndex(i));
            break;
        case SQLITE_TEXT:
            dict.insert(key, *stringForColumnIndex(i));
            break;
        case SQLITE_BLOB:
            dict.insert(key, *dataForColumnIndex(i));
            break;
        default:
            break;
        }
    }
    return dict;
}

// Moves to the next row and returns true when there is one. Any other outcome closes the cursor,
// so a false result means the end or an error, and failed() tells which.
bool FMResultSet::next()
{
    const auto guard = lockOf(m_parentDB);
    sqlite3_stmt *stmt = handle();
    if (!stmt)
        return false;
    int rc;
    int numberOfRetries = 0;
    for (;;) {
        rc = sqlite3_step(stmt);
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
            break;
        // The reset happens before the retry is decided, so the statement has stopped running
        // while the connection waits or gives up. The retry count starts from 0 on each call of
        // next().
        sqlite3_reset(stmt);
        if (!m_parentDB || !m_parentDB->shouldRetryBusy(numberOfRetries, "-[FMResultSet next]"))
            break;
    }
    // Busy and locked are skipped in this logging but still count as failures in the next test.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE && rc != SQLITE_BUSY && rc != SQLITE_LOCKED) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(stmt)));
        if (rc == SQLITE_ERROR || rc == SQLITE_MISUSE)
            FMDatabase::problemLog(rc).noquote() << QStringLiteral("Error calling sqlite3_step (%1: %2) rs").arg(rc).arg(message);
        else
            FMDatabase::problemLog(rc).noquote() << QStringLiteral("Unknown error calling sqlite3_step (%1: %2) rs").arg(rc).arg(message);
        FMDatabase::problemLog(rc).noquote() << QStringLiteral("DB Query: %1").arg(m_query);
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        // Has to come before close(), which clears m_parentDB. The flag set below is not touched
        // by close(), so failed() can still be asked afterwards.
        if (m_parentDB)
            m_parentDB->noteFailure(QString::fromUtf8(sqlite3_errstr(rc)));
        m_failed = true;
    }
    if (rc != SQLITE_ROW)
        close();
    return rc == SQLITE_ROW;
}

// Does not look ahead: it checks whether the connection's most recent result code is a row. That
// code belongs to the connection, so another statement run on it changes the answer.
bool FMResultSet::hasAnotherRow() const
{
    sqlite3_stmt *stmt = handle();
    return stmt && sqlite3_errcode(sqlite3_db_handle(stmt)) == SQLITE_ROW;
}

// Builds the name map on first use. An unknown name gives -1, which the index getters treat like
// NULL: none, 0 or false, with this warning as the only sign of a misspelt column.
int FMResultSet::columnIndexForName(const QString &columnName)
{
    if (!m_columnNamesSetup)
        setupColumnNames();
    const QString lower = columnName.toLower();
    const auto it = m_columnNameToIndexMap.constFind(lower);
    if (it != m_columnNameToIndexMap.constEnd())
        return it.value();
    qCWarning(lcStore).noquote() << QStringLiteral("Warning: I could not find the column named '%1'.").arg(lower);
    return -1;
}

QString FMResultSet::columnNameForIndex(int columnIndex) const
{
    sqlite3_stmt *stmt = handle();
    const char *name = stmt ? sqlite3_column_name(stmt, columnIndex) : nullptr;
    return name ? QString::fromUtf8(name) : QString();
}

// Counts the statement's columns even before the first row, unlike the row-based count in
// resultDict().
int FMResultSet::columnCount() const
{
    sqlite3_stmt *stmt = handle();
    return stmt ? sqlite3_column_count(stmt) : 0;
}

int32_t FMResultSet::intForColumnIndex(int columnIdx) const
{
    sqlite3_stmt *stmt = handle();
    return stmt && columnIdx >= 0 ? sqlite3_column_int(stmt, columnIdx) : 0;
}

int32_t FMResultSet::intForColumn(const QString &columnName)
{
    return intForColumnIndex(columnIndexForName(columnName));
}

// Keeps the low 32 bits of the 64-bit value: 4294967297 comes back as 1. Use
// longLongIntForColumnIndex() for values that may exceed 32 bits.
int32_t FMResultSet::longForColumnIndex(int columnIdx) const
{
    return int32_t(longLongIntForColumnIndex(columnIdx));
}

int32_t FMResultSet::longForColumn(const QString &columnName)
{
    return longForColumnIndex(columnIndexForName(columnName));
}

int64_t FMResultSet::longLongIntForColumnIndex(int columnIdx) const
{
    sqlite3_stmt *stmt = handle();
    return stmt && columnIdx >= 0 ? sqlite3_column_int64(stmt, columnIdx) : 0;
}

int64_t FMResultSet::longLongIntForColumn(const QString &columnName)
{
    return longLongIntForColumnIndex(columnIndexForName(columnName));
}

bool FMResultSet::boolForColumnIndex(int columnIdx) const
{
    return intForColumnIndex(columnIdx) != 0;
}

bool FMResultSet::boolForColumn(const QString &columnName)
{
    return boolForColumnIndex(columnIndexForName(columnName));
}

double FMResultSet::doubleForColumnIndex(int columnIdx) const
{
    sqlite3_stmt *stmt = handle();
    return stmt && columnIdx >= 0 ? sqlite3_column_double(stmt, columnIdx) : 0.0;
}

double FMResultSet::doubleForColumn(const QString &columnName)
{
    return doubleForColumnIndex(columnIndexForName(columnName));
}

std::optional<QString> FMResultSet::stringForColumnIndex(int columnIdx) const
{
    sqlite3_stmt *stmt = handle();
    if (!stmt || columnIdx < 0 || sqlite3_column_type(stmt, columnIdx) == SQLITE_NULL)
        return std::nullopt;
    // The text is fetched before its length, since fetching may convert the value and the length
    // must be that of the converted text.
    const char *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, columnIdx));
    if (!text)
        return std::nullopt;
    return StoredText::fromUtf8(QByteArrayView(text, sqlite3_column_bytes(stmt, columnIdx)));
}

std::optional<QString> FMResultSet::stringForColumn(const QString &columnName)
{
    return stringForColumnIndex(columnIndexForName(columnName));
}

std::optional<QDateTime> FMResultSet::dateForColumnIndex(int columnIdx) const
{
    sqlite3_stmt *stmt = handle();
    if (!stmt || columnIdx < 0 || sqlite3_column_type(stmt, columnIdx) == SQLITE_NULL)
        return std::nullopt;
    const double seconds = sqlite3_column_double(stmt, columnIdx);
    // Seconds with a fraction become whole milliseconds in UTC: 1.5 gives 1500 ms after the epoch,
    // and anything finer is cut off.
    return QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000.0), Qt::UTC);
}

std::optional<QDateTime> FMResultSet::dateForColumn(const QString &columnName)
{
    return dateForColumnIndex(columnIndexForName(columnName));
}

// Copies the bytes, so the result outlives the cursor. A zero-length blob gives an empty array,
// while NULL gives none.
std::optional<QByteArray> FMResultSet::dataForColumnIndex(int columnIdx) const
{
    sqlite3_stmt *stmt = handle();
    if (!stmt || columnIdx < 0 || sqlite3_column_type(stmt, columnIdx) == SQLITE_NULL)
        return std::nullopt;
    const void *bytes = sqlite3_column_blob(stmt, columnIdx);
    const int size = sqlite3_column_bytes(stmt, columnIdx);
    return QByteArray(static_cast<const char *>(bytes), size);
}

std::optional<QByteArray> FMResultSet::dataForColumn(const QString &columnName)
{
    return dataForColumnIndex(columnIndexForName(columnName));
}

std::optional<QByteArray> FMResultSet::dataNoCopyForColumnIndex(int columnIdx) const
{
    sqlite3_stmt *stmt = handle();
    if (!stmt || columnIdx < 0 || sqlite3_column_type(stmt, columnIdx) == SQLITE_NULL)
        return std::nullopt;
    const void *bytes = sqlite3_column_blob(stmt, columnIdx);
    const int size = sqlite3_column_bytes(stmt, columnIdx);
    // No copy is made, so the array must also be dropped or copied before close(), which resets
    // the statement owning the buffer.
    return QByteArray::fromRawData(static_cast<const char *>(bytes), size);
}

std::optional<QByteArray> FMResultSet::dataNoCopyForColumn(const QString &columnName)
{
    return dataNoCopyForColumnIndex(columnIndexForName(columnName));
}

// A closed cursor, or a name that was not found, also counts as null.
bool FMResultSet::columnIndexIsNull(int columnIdx) const
{
    sqlite3_stmt *stmt = handle();
    return !stmt || columnIdx < 0 || sqlite3_column_type(stmt, columnIdx) == SQLITE_NULL;
}

bool FMResultSet::columnIsNull(const QString &columnName)
{
    return columnIndexIsNull(columnIndexForName(columnName));
}

// The pointer belongs to SQLite and ends with the next step, the reset in close() or a converting
// read of the same column; copy the text to keep it.
const char *FMResultSet::UTF8StringForColumnIndex(int columnIdx) const
{
    sqlite3_stmt *stmt = handle();
    if (!stmt || columnIdx < 0 || sqlite3_column_type(stmt, columnIdx) == SQLITE_NULL)
        return nullptr;
    return reinterpret_cast<const char *>(sqlite3_column_text(stmt, columnIdx));
}

const char *FMResultSet::UTF8StringForColumnName(const QString &columnName)
{
    return UTF8StringForColumnIndex(columnIndexForName(columnName));
}
