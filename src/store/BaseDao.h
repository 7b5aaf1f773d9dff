#pragma once

#include "FMDatabase.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

// Columns and their values in a fixed order, so the generated SQL text is stable and the
// statement cache hits. An invalid QVariant binds NULL.
using FMColumnValues = std::vector<std::pair<QString, QVariant>>;
using FMRows = QList<QVariantMap>;

// Base of the data-access objects: turns column lists and conditions into bound SQL.
// A data-access object is given its connection when it is made (the store service's writer
// or one of its snapshot readers) and keeps it for its whole life; every operation runs
// under that connection's lock. A statement that fails is noted on the connection (a read
// that fails is then told as such, not as an empty list).
class BaseDao
{
public:
    static constexpr int32_t kPageSize = 10000;

    explicit BaseDao(std::shared_ptr<FMDatabase> db);
    virtual ~BaseDao();
    BaseDao(const BaseDao &) = delete;
    BaseDao &operator=(const BaseDao &) = delete;

    static QString filterParamsCount(int32_t count);
    static std::optional<std::pair<QString, QVariantList>> filterColumsFromDictionary(const FMColumnValues &dict);
    static std::optional<std::pair<QString, QVariantList>> filterUpdateColumsFromDictionary(const FMColumnValues &dict);
    static QString filterColumns(const QStringList &columns);
    static QString filterUpdateColumns(const QStringList &columns);
    // The format's %1 and %2 filled with table and column.
    static QString SQLInTableInColumn(const QString &format, const QString &table, const QString &column);
    // The format's %1..%4 filled with table, new value, column 1 and column 2.
    static QString updateToSQL(const QString &format, const QString &table, const QString &newValue,
                               const QString &column1, const QString &column2);
    // The text unchanged (never used as a format).
    static QString SQL(const QString &text);

    bool insertValuesInTable(const QStringList &columns, const QVariantList &values, const QString &table);
    bool insertInTable(const FMColumnValues &dict, const QString &table);
    // Inserts and answers the new row's id, taken on the same connection under the lock,
    // or -1 when nothing was inserted.
    int64_t insertReturningRowId(const FMColumnValues &dict, const QString &table);
    bool updateWhereIsInTable(const FMColumnValues &dict, const QString &column, const QVariant &value,
                              const QString &table);
    bool removeIsInTable(const QString &column, const QVariant &value, const QString &table);
    // Whether `table` has a row whose `column` is `value`; `ok` false when the read failed.
    bool rowExists(const QString &table, const QString &column, const QVariant &value, bool *ok);
    // A write statement written out, its placeholders taking `arguments`.
    bool run(const QString &sql, const QVariantList &arguments);

    FMRows queryAll(const QString &table);
    FMRows query(const QString &table, int32_t currentPage, int32_t pageSize);
    // The condition's own placeholders take `arguments`; the paged form appends offset
    // (page times size) and count.
    FMRows queryByConfition(const QString &sql, const QVariantList &arguments = {});
    FMRows queryByConfitionCurrentPagePageSize(const QString &sql, int32_t currentPage, int32_t pageSize,
                                               const QVariantList &arguments = {});

    const std::shared_ptr<FMDatabase> &db() const { return m_db; }

protected:
    // This connection's lock, held across calls that belong together.
    std::unique_lock<std::recursive_mutex> lock() const { return std::unique_lock(m_db->lock()); }
    bool logIfError(bool ok) const;
    static QVariant text(const std::optional<QString> &value);
    static std::optional<QString> text(const QVariantMap &row, const QString &column);
    static int32_t integer(const QVariantMap &row, const QString &column);

    // The first page of a query's rows, each made into a model.
    template <typename Model>
    std::vector<Model> modelsForQuery(const QString &sql, Model (*fromRow)(const QVariantMap &),
                                      const QVariantList &arguments = {})
    {
        const FMRows rows = queryByConfitionCurrentPagePageSize(sql, 0, kPageSize, arguments);
        std::vector<Model> list;
        list.reserve(size_t(rows.size()));
        for (const QVariantMap &row : rows)
            list.push_back(fromRow(row));
        return list;
    }

private:
    const std::shared_ptr<FMDatabase> m_db;
};
