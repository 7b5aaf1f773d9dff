#include "BaseDao.h"

#include "DB.h"
#include "Logging.h"
#include "StoreLock.h"

#include <atomic>

namespace {

struct SharedConnection
{
    std::unique_ptr<DB> opener;
    std::shared_ptr<FMDatabase> db;
    bool tried = false;
};

SharedConnection &shared()
{
    // Never destroyed, for the same reason as the store lock; the store service closes the
    // connection itself at quit.
    static auto *connection = new SharedConnection;
    return *connection;
}

// A snapshot reader thread's own connection; the others use the shared one.
thread_local std::shared_ptr<FMDatabase> t_reader;

// Rises whenever the shared connection is closed or replaced (the file may be another one
// now): readers opened before it are let go.
std::atomic<quint64> generation{0};

// The columns joined by commas, each followed by `suffix`, and their values in order.
std::optional<std::pair<QString, QVariantList>> columnsAndValues(const FMColumnValues &dict, QLatin1StringView suffix)
{
    if (dict.empty())
        return std::nullopt;
    QString columns;
    QVariantList values;
    values.reserve(qsizetype(dict.size()));
    for (const auto &[column, value] : dict) {
        if (!columns.isEmpty())
            columns += QLatin1Char(',');
        columns += column + suffix;
        values.append(value);
    }
    return std::make_pair(columns, values);
}

} // namespace

BaseDao::BaseDao() = default;

BaseDao::~BaseDao() = default;

std::shared_ptr<FMDatabase> BaseDao::sharedDatabase()
{
    StoreGuard guard(StoreLock::writerMutex());
    SharedConnection &c = shared();
    // A store that could not be opened is tried again at its next use (a held recording
    // goes in once the file system answers again); one set by setDb() stays as set.
    if (!c.db && !c.tried) {
        c.opener = std::make_unique<DB>();
        c.db = c.opener->getDatabase();
    }
    return c.db;
}

std::shared_ptr<FMDatabase> BaseDao::sharedDatabaseIfOpen()
{
    StoreGuard guard(StoreLock::writerMutex());
    return shared().db;
}

bool BaseDao::reopenSharedDatabase()
{
    StoreGuard guard(StoreLock::writerMutex());
    closeSharedDatabase();
    return sharedDatabase() != nullptr;
}

void BaseDao::closeSharedDatabase()
{
    StoreGuard guard(StoreLock::writerMutex());
    SharedConnection &c = shared();
    ++generation;
    if (c.db)
        c.db->close();
    c.db.reset();
    c.opener.reset();
    c.tried = false;
}

std::shared_ptr<FMDatabase> BaseDao::db() const
{
    return t_reader ? t_reader : sharedDatabase();
}

void BaseDao::bindThreadConnection(std::shared_ptr<FMDatabase> db)
{
    t_reader = std::move(db);
}

std::shared_ptr<FMDatabase> BaseDao::threadConnection()
{
    return t_reader;
}

void BaseDao::setDb(std::shared_ptr<FMDatabase> db)
{
    StoreGuard guard(StoreLock::writerMutex());
    SharedConnection &c = shared();
    ++generation;
    c.db = std::move(db);
    c.tried = true;
}

quint64 BaseDao::connectionGeneration()
{
    return generation.load();
}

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
    const QString sql = format.arg(table, newValue, column1, column2);
    qCDebug(lcStore).noquote() << sql;
    return sql;
}

QString BaseDao::SQL(const QString &text)
{
    return text;
}

bool BaseDao::logIfError(bool ok) const
{
    if (!ok) {
        auto database = db();
        if (database)
            qCWarning(lcStore).noquote()
                << QStringLiteral("Err %1: %2").arg(database->lastErrorCode()).arg(database->lastErrorMessage());
    }
    return ok;
}

bool BaseDao::insertValuesInTable(const QStringList &columns, const QVariantList &values, const QString &table)
{
    StoreGuard guard(StoreLock::mutex());
    auto database = db();
    if (!database || columns.isEmpty())
        return false;
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(table, filterColumns(columns), filterParamsCount(int32_t(columns.size())));
    return logIfError(database->executeUpdateWithArgumentsInArray(SQL(sql), values));
}

bool BaseDao::insertInTable(const FMColumnValues &dict, const QString &table)
{
    return insertReturningRowId(dict, table) >= 0;
}

int64_t BaseDao::insertReturningRowId(const FMColumnValues &dict, const QString &table)
{
    StoreGuard guard(StoreLock::mutex());
    auto database = db();
    const auto filtered = filterColumsFromDictionary(dict);
    if (!database || !filtered)
        return -1;
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(table, filtered->first, filterParamsCount(int32_t(filtered->second.size())));
    if (!logIfError(database->executeUpdateWithArgumentsInArray(SQL(sql), filtered->second)))
        return -1;
    return database->lastInsertRowId();
}

bool BaseDao::updateWhereIsInTable(const FMColumnValues &dict, const QString &column, const QVariant &value,
                                   const QString &table)
{
    StoreGuard guard(StoreLock::mutex());
    auto database = db();
    auto filtered = filterUpdateColumsFromDictionary(dict);
    if (!database || !filtered)
        return false;
    filtered->second.append(value);
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?").arg(table, filtered->first, column);
    return logIfError(database->executeUpdateWithArgumentsInArray(SQL(sql), filtered->second));
}

bool BaseDao::removeIsInTable(const QString &column, const QVariant &value, const QString &table)
{
    StoreGuard guard(StoreLock::mutex());
    auto database = db();
    if (!database)
        return false;
    const QString sql = SQLInTableInColumn(QStringLiteral("DELETE FROM %1 WHERE %2 = ?"), table, column);
    qCDebug(lcStore).noquote() << QStringLiteral("sql %1").arg(sql);
    return logIfError(database->executeUpdate(sql, {value}));
}

bool BaseDao::run(const QString &sql, const QVariantList &arguments)
{
    StoreGuard guard(StoreLock::mutex());
    auto database = db();
    return database && logIfError(database->executeUpdate(sql, arguments));
}

FMRows BaseDao::queryAll(const QString &table)
{
    return queryByConfition(QStringLiteral("SELECT * FROM %1").arg(table));
}

FMRows BaseDao::query(const QString &table, int32_t currentPage, int32_t pageSize)
{
    return queryByConfitionCurrentPagePageSize(QStringLiteral("SELECT * FROM %1").arg(table), currentPage, pageSize);
}

FMRows BaseDao::queryByConfition(const QString &sql, const QVariantList &arguments)
{
    StoreGuard guard(StoreLock::mutex());
    FMRows rows;
    auto database = db();
    if (!database)
        return rows;
    auto rs = database->executeQuery(sql, arguments);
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
    all.append(int32_t(currentPage * pageSize));
    all.append(int32_t(pageSize));
    return queryByConfition(sql + QStringLiteral(" limit ?,?"), all);
}

QVariant BaseDao::text(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant();
}

std::optional<QString> BaseDao::text(const QVariantMap &row, const QString &column)
{
    const auto it = row.constFind(column);
    if (it == row.constEnd())
        return std::nullopt;
    return it.value().toString();
}

int32_t BaseDao::integer(const QVariantMap &row, const QString &column)
{
    return row.value(column).toInt();
}
