#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariantMap>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

class FMDatabase;
struct sqlite3_stmt;
class FMStatement;

// A forward-only cursor over one query. It closes itself when stepping ends; getters
// then have nothing to read and answer none or 0.
class FMResultSet
{
public:
    static std::unique_ptr<FMResultSet> resultSetWithStatement(std::shared_ptr<FMStatement> statement,
                                                               FMDatabase *parentDB);
    ~FMResultSet();
    FMResultSet(const FMResultSet &) = delete;
    FMResultSet &operator=(const FMResultSet &) = delete;

    void close();
    void setupColumnNames();
    // Column texts by column name (there are no properties to set by name in C++).
    std::map<QString, QString> kvcMagic() const;
    // The row as column name -> value: INTEGER as int (32 bits), REAL as double, TEXT as
    // QString, BLOB as QByteArray; NULL columns are left out.
    std::optional<QVariantMap> resultDict() const;
    bool next();
    // Whether stepping ended on an error (busy past its retries included) rather than at
    // the last row, so a short read can be told from the end.
    bool failed() const { return m_failed; }
    bool hasAnotherRow() const;
    int columnIndexForName(const QString &columnName);
    QString columnNameForIndex(int columnIndex) const;
    int columnCount() const;

    int32_t intForColumnIndex(int columnIdx) const;
    int32_t intForColumn(const QString &columnName);
    int32_t longForColumnIndex(int columnIdx) const;
    int32_t longForColumn(const QString &columnName);
    int64_t longLongIntForColumnIndex(int columnIdx) const;
    int64_t longLongIntForColumn(const QString &columnName);
    bool boolForColumnIndex(int columnIdx) const;
    bool boolForColumn(const QString &columnName);
    double doubleForColumnIndex(int columnIdx) const;
    double doubleForColumn(const QString &columnName);
    std::optional<QString> stringForColumnIndex(int columnIdx) const;
    std::optional<QString> stringForColumn(const QString &columnName);
    std::optional<QDateTime> dateForColumnIndex(int columnIdx) const;
    std::optional<QDateTime> dateForColumn(const QString &columnName);
    std::optional<QByteArray> dataForColumnIndex(int columnIdx) const;
    std::optional<QByteArray> dataForColumn(const QString &columnName);
    // Wraps SQLite's own buffer: valid only until the cursor moves.
    std::optional<QByteArray> dataNoCopyForColumnIndex(int columnIdx) const;
    std::optional<QByteArray> dataNoCopyForColumn(const QString &columnName);
    bool columnIndexIsNull(int columnIdx) const;
    bool columnIsNull(const QString &columnName);
    const char *UTF8StringForColumnIndex(int columnIdx) const;
    const char *UTF8StringForColumnName(const QString &columnName);

    void setParentDB(FMDatabase *db) { m_parentDB = db; }
    FMDatabase *parentDB() const { return m_parentDB; }
    QString query() const { return m_query; }
    void setQuery(const QString &query) { m_query = query; }
    const QHash<QString, int> &columnNameToIndexMap() const { return m_columnNameToIndexMap; }
    void setColumnNameToIndexMap(const QHash<QString, int> &map);
    std::shared_ptr<FMStatement> statement() const { return m_statement; }
    void setStatement(std::shared_ptr<FMStatement> statement) { m_statement = std::move(statement); }

private:
    FMResultSet() = default;
    sqlite3_stmt *handle() const;

    FMDatabase *m_parentDB = nullptr;
    std::shared_ptr<FMStatement> m_statement;
    QString m_query;
    QHash<QString, int> m_columnNameToIndexMap;
    bool m_columnNamesSetup = false;
    bool m_failed = false;
};
