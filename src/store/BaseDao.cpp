/*
 * Builds SQL statements from table names, columns and bound values, and runs them on a shared
 * FMDatabase. The static helpers produce column and placeholder text; the insert, update, delete
 * and query methods place it in a statement and pass the values separately, in the same order.
 * Methods that run SQL themselves hold lock() until they return, while those that only forward,
 * such as insertInTable() and queryAll(), leave that to the method they call. Most writes and
 * reads differ in how they report: writes log an error and return a failure value, queries return
 * rows that text() and integer() take apart.
 */
#include "BaseDao.h"

#include "FMResultSet.h"

#include "Logging.h"

namespace {

// The columns joined by commas, each followed by `suffix`, and their values in order.
std::optional<std::pair<QString, QVariantList>> columnsAndValues(const FMColumnValues &dict, QLatin1StringView suffix)
{
    // No columns would give invalid SQL, so the callers get nothing and refuse the call.
    if (dict.empty())
        return std::nullopt;
    QString columns;
    QVariantList values;
    values.reserve(qsizetype(dict.size()));
    // Names and values are collected in one pass, so the nth placeholder belongs to the nth value.
    // With a = 1, b = 2 and the suffix " = ?" the result is "a = ?,b = ?" and the values 1, 2.
    for (const auto &[column, value] : dict) {
        if (!columns.isEmpty())
            columns += QLatin1Char(',');
        columns += column + suffix;
        values.append(value);
    }
    return std::make_pair(columns, values);
}

} // namespace

BaseDao::BaseDao(std::shared_ptr<FMDatabase> db) : m_db(std::move(db)) {}

BaseDao::~BaseDao() = default;

// Makes the placeholder list for VALUES: 3 gives "?,?,?", and zero or less gives an empty string.
QString BaseDao::filterParamsCount(int32_t count)
{
    QString params;
    for (int32_t i = 0; i < count; ++i)
        params += i == 0 ? QStringLiteral("?") : QStringLiteral(",?");
    return params;
}

std::optional<std::pair<QString, QVariantList>> BaseDao::filterColumsFromDictionary(const FMColumnValues &dict)
{
    return columnsAndValues(dict, QLatin1StringView());
}

std::optional<std::pair<QString, QVariantList>> BaseDao::filterUpdateColumsFromDictionary(const FMColumnValues &dict)
{
    return columnsAndValues(dict, QLatin1StringView(" = ?"));
}

QString BaseDao::filterColumns(const QStringList &columns)
{
    return columns.join(QLatin1Char(','));
}

QString BaseDao::filterUpdateColumns(const QStringList &columns)
{
    QString text;
    for (const QString &column : columns) {
        if (!text.isEmpty())
            text += QLatin1Char(',');
        text += column + QStringLiteral(" = ?");
    }
    return text;
}

QString BaseDao::SQLInTableInColumn(const QString &format, const QString &table, const QString &column)
{
    return format.arg(table, column);
}

QString BaseDao::updateToSQL(const QString &format, const QString &table, const QString &newValue,
                             const QString &column1, const QString &column2)
{
    // All four markers are filled in one pass, so a "%1" inside `newValue` stays as it is.
    // `newValue` becomes part of the SQL text and is not bound, so it has to be a valid SQL
    // expression.
    const QString sql = format.arg(table, newValue, column1, column2);
    qCDebug(lcStore).noquote() << sql;
    return sql;
}

QString BaseDao::SQL(const QString &text)
{
    return text;
}

// Passes `ok` through, so it can wrap a call in a return. It reads the connection's last error, so
// it must run right after the statement and under the same lock.
bool BaseDao::logIfError(bool ok) const
{
    if (!ok)
        FMDatabase::problemLog(m_db->lastErrorCode()).noquote() << QStringLiteral("Err %1: %2").arg(m_db->lastErrorCode()).arg(m_db->lastErrorMessage());
    return ok;
}

// The placeholders are counted from `columns`, so `values` needs one entry for each column in the
// same order.
bool BaseDao::insertValuesInTable(const QStringList &columns, const QVariantList &values, const QString &table)
{
    const auto guard = lock();
    if (columns.isEmpty())
        return false;
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(table, filterColumns(columns), filterParamsCount(int32_t(columns.size())));
    return logIfError(m_db->executeUpdateWithArgumentsInArray(SQL(sql), values));
}

bool BaseDao::insertInTable(const FMColumnValues &dict, const QString &table)
{
    return insertReturningRowId(dict, table) >= 0;
}

int64_t BaseDao::insertReturningRowId(const FMColumnValues &dict, const QString &table)
{
    const auto guard = lock();
    const auto filtered = filterColumsFromDictionary(dict);
    if (!filtered)
        return -1;
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(table, filtered->first, filterParamsCount(int32_t(filtered->second.size())));
    if (!logIfError(m_db->executeUpdateWithArgumentsInArray(SQL(sql), filtered->second)))
        return -1;
    // Read while the lock is still held, because another insert on this connection would replace
    // the id.
    return m_db->lastInsertRowId();
}

bool BaseDao::updateWhereIsInTable(const FMColumnValues &dict, const QString &column, const QVariant &value,
                                   const QString &table)
{
    const auto guard = lock();
    auto filtered = filterUpdateColumsFromDictionary(dict);
    if (!filtered)
        return false;
    // The WHERE placeholder comes last in the statement, so its value goes after the SET values:
    // setting a = 1 where id = 5 binds 1, then 5.
    filtered->second.append(value);
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?").arg(table, filtered->first, column);
    return logIfError(m_db->executeUpdateWithArgumentsInArray(SQL(sql), filtered->second));
}

bool BaseDao::removeIsInTable(const QString &column, const QVariant &value, const QString &table)
{
    const auto guard = lock();
    const QString sql = SQLInTableInColumn(QStringLiteral("DELETE FROM %1 WHERE %2 = ?"), table, column);
    qCDebug(lcStore).noquote() << QStringLiteral("sql %1").arg(sql);
    return logIfError(m_db->executeUpdate(sql, {value}));
}

// False can mean no such row or a failed query; `ok`, which must not be null, tells the two apart.
bool BaseDao::rowExists(const QString &table, const QString &column, const QVariant &value, bool *ok)
{
    const auto guard = lock();
    auto rs = m_db->executeQuery(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? LIMIT 1").arg(table, column), {value});
    const bool found = rs && rs->next();
    *ok = rs && !rs->failed();
    if (rs)
        rs->close();
    return *ok && found;
}

bool BaseDao::run(const QString &sql, const QVariantList &arguments)
{
    const auto guard = lock();
    return logIfError(m_db->executeUpdate(sql, arguments));
}

FMRows BaseDao::queryAll(const QString &table)
{
    return queryByConfition(QStringLiteral("SELECT * FROM %1").arg(table));
}

FMRows BaseDao::query(const QString &table, int32_t currentPage, int32_t pageSize)
{
    return queryByConfitionCurrentPagePageSize(QStringLiteral("SELECT * FROM %1").arg(table), currentPage, pageSize);
}

// A query that cannot start gives the same empty list as one without matches.
FMRows BaseDao::queryByConfition(const QString &sql, const QVariantList &arguments)
{
    const auto guard = lock();
    FMRows rows;
    auto rs = m_db->executeQuery(sql, arguments);
    if (!rs)
        return rows;
    while (rs->next()) {
        if (auto row = rs->resultDict())
            rows.append(*row);
    }
    rs->close();
    return rows;
}

FMRows BaseDao::queryByConfitionCurrentPagePageSize(const QString &sql, int32_t currentPage, int32_t pageSize,
                                                    const QVariantList &arguments)
{
    QVariantList all = arguments;
    // Pages count from 0: page 2 of size 20 binds 40 as the offset and 20 as the row count. Both
    // follow the caller's arguments because the limit clause is appended last, so `sql` must not
    // bring its own.
    all.append(int32_t(currentPage * pageSize));
    all.append(int32_t(pageSize));
    return queryByConfition(sql + QStringLiteral(" limit ?,?"), all);
}

// No value becomes an invalid QVariant, which keeps it distinct from an empty string.
QVariant BaseDao::text(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant();
}

std::optional<QString> BaseDao::text(const QVariantMap &row, const QString &column)
{
    const auto it = row.constFind(column);
    // Only a column absent from the row gives none; one that is present without a value comes back
    // as an empty string.
    if (it == row.constEnd())
        return std::nullopt;
    return it.value().toString();
}

int32_t BaseDao::integer(const QVariantMap &row, const QString &column)
{
    // A missing column or a value that is no number gives 0, so the caller cannot tell these from
    // a stored 0.
    return row.value(column).toInt();
}
