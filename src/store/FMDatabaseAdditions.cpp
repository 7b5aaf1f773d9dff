// Single-value queries and schema look-ups on FMDatabase.
#include "FMDatabase.h"

namespace {

// Runs a query and hands back what the getter reads from its first row, or the given fallback when
// the query was refused, failed or had no rows. The lock is recursive, so executeQuery() can take
// it again, and holding it here keeps other threads off the connection between preparing, stepping
// and reading. The cursor is declared after the guard and so is destroyed before the lock is
// released.
template<typename T, typename Getter>
T firstColumn(FMDatabase &db, const QString &sql, const QVariantList &arguments, T none, Getter get)
{
    std::lock_guard guard(db.lock());
    auto rs = db.executeQuery(sql, arguments);
    if (!rs || !rs->next())
        return none;
    // Read before close(), which resets the statement and leaves the getter nothing to read.
    T value = get(*rs);
    rs->close();
    return value;
}

} // namespace

std::optional<QString> FMDatabase::stringForQuery(const QString &sql, const QVariantList &arguments)
{
    return firstColumn<std::optional<QString>>(*this, sql, arguments, std::nullopt,
                                               [](FMResultSet &rs) { return rs.stringForColumnIndex(0); });
}

// No row, a NULL and a stored 0 all come back as 0; takeFailure() can tell a failed query from
// these.
int32_t FMDatabase::intForQuery(const QString &sql, const QVariantList &arguments)
{
    return firstColumn<int32_t>(*this, sql, arguments, 0, [](FMResultSet &rs) { return rs.intForColumnIndex(0); });
}

// The column is read as 64 bits and narrowed to 32.
int32_t FMDatabase::longForQuery(const QString &sql, const QVariantList &arguments)
{
    return firstColumn<int32_t>(*this, sql, arguments, 0, [](FMResultSet &rs) { return rs.longForColumnIndex(0); });
}

bool FMDatabase::boolForQuery(const QString &sql, const QVariantList &arguments)
{
    return firstColumn<bool>(*this, sql, arguments, false, [](FMResultSet &rs) { return rs.boolForColumnIndex(0); });
}

double FMDatabase::doubleForQuery(const QString &sql, const QVariantList &arguments)
{
    return firstColumn<double>(*this, sql, arguments, 0.0, [](FMResultSet &rs) { return rs.doubleForColumnIndex(0); });
}

std::optional<QByteArray> FMDatabase::dataForQuery(const QString &sql, const QVariantList &arguments)
{
    return firstColumn<std::optional<QByteArray>>(*this, sql, arguments, std::nullopt,
                                                  [](FMResultSet &rs) { return rs.dataForColumnIndex(0); });
}

std::optional<QDateTime> FMDatabase::dateForQuery(const QString &sql, const QVariantList &arguments)
{
    return firstColumn<std::optional<QDateTime>>(*this, sql, arguments, std::nullopt,
                                                 [](FMResultSet &rs) { return rs.dateForColumnIndex(0); });
}

// Compares lower-cased names in sqlite_master and accepts rows of type table, so a view or an
// index of that name gives false.
bool FMDatabase::tableExists(const QString &tableName)
{
    std::lock_guard guard(m_lock);
    auto rs = executeQuery(QStringLiteral("select [sql] from sqlite_master where [type] = 'table' and lower(name) = ?"),
                           {tableName.toLower()});
    if (!rs)
        return false;
    const bool found = rs->next();
    rs->close();
    return found;
}

// The cursor comes back open and no lock is held on return, so a caller sharing the connection
// holds lock() while reading it.
std::unique_ptr<FMResultSet> FMDatabase::getSchema()
{
    return executeQuery(QStringLiteral(
        "SELECT type, name, tbl_name, rootpage, sql FROM (SELECT * FROM sqlite_master UNION ALL SELECT * FROM "
        "sqlite_temp_master) WHERE type != 'meta' AND name NOT LIKE 'sqlite_%' ORDER BY tbl_name, type DESC, name"));
}

std::unique_ptr<FMResultSet> FMDatabase::getTableSchema(const QString &tableName)
{
    // The name is written in as a quoted identifier: PRAGMA arguments cannot be bound.
    QString quoted = tableName;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return executeQuery(QStringLiteral("PRAGMA table_info(\"%1\")").arg(quoted));
}

// Scans the table's column list for a name equal in lower case. A table that does not exist yields
// no rows and so gives false.
bool FMDatabase::columnExists(const QString &tableName, const QString &columnName)
{
    std::lock_guard guard(m_lock);
    const QString column = columnName.toLower();
    auto rs = getTableSchema(tableName.toLower());
    if (!rs)
        return false;
    bool found = false;
    while (rs->next()) {
        if (rs->stringForColumn(QStringLiteral("name")).value_or(QString()).toLower() == column) {
            found = true;
            // Leaves the cursor in the middle of its rows, which is why it is closed explicitly
            // below.
            break;
        }
    }
    rs->close();
    return found;
}
