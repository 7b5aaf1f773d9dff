#pragma once

#include "BaseDao.h"
#include "FMDatabase.h"
#include "FMResultSet.h"
#include "FMStatement.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The rows of a "select *" stepped straight into models, without a QVariantMap per row (a
// long list spent most of its time building those). Each field comes from the column of its
// exact name and is converted as that map gave it: NULL or a missing column leaves a text
// absent and a number 0, a whole number reads as 32 bits, any other stored type goes
// through the QVariant the map held.
template<typename Model>
class ModelRows
{
public:
    struct Field
    {
        const char *column;
        int32_t Model::*integer;
        std::optional<QString> Model::*text;
    };
    using Fields = std::span<const Field>;

    static constexpr Field number(const char *column, int32_t Model::*member) { return {column, member, nullptr}; }
    static constexpr Field text(const char *column, std::optional<QString> Model::*member)
    {
        return {column, nullptr, member};
    }

    // A row already read as a map (single-row lookups).
    static Model fromMap(const QVariantMap &row, Fields fields)
    {
        Model m;
        for (const Field &f : fields) {
            const auto it = row.constFind(QString::fromLatin1(f.column));
            if (f.integer)
                m.*f.integer = it == row.constEnd() ? 0 : it.value().toInt();
            else if (it != row.constEnd())
                m.*f.text = it.value().toString();
        }
        return m;
    }

    // The first page (BaseDao::kPageSize rows) of `sql` in the store's order. `ok` (when
    // given) tells whether the statement prepared and stepped to its end: a failed read is
    // not an empty answer. Call under the connection's lock.
    static std::vector<Model> firstPage(FMDatabase *db, const QString &sql, QVariantList arguments, Fields fields,
                                        bool *ok, int32_t limit = BaseDao::kPageSize)
    {
        arguments << 0 << limit;
        std::vector<Model> list;
        auto rs = db ? db->executeQuery(sql + QStringLiteral(" limit ?,?"), arguments) : nullptr;
        sqlite3_stmt *stmt = rs && rs->statement() ? rs->statement()->statement() : nullptr;
        if (stmt) {
            std::vector<Column> columns(fields.size());
            for (size_t i = 0; i < fields.size(); ++i)
                columns[i].index = columnIndex(stmt, fields[i].column);
            // Room for the whole page at once: growing a long list step by step moved every
            // model again and faulted in each larger buffer. Untouched room costs no memory
            // (a buffer this size is mapped lazily) and a short list is given it back below.
            list.reserve(size_t(limit));
            while (rs->next()) {
                Model &m = list.emplace_back();
                for (size_t i = 0; i < fields.size(); ++i) {
                    if (fields[i].integer)
                        m.*fields[i].integer = columns[i].integer(stmt);
                    else
                        m.*fields[i].text = columns[i].text(stmt);
                }
            }
        }
        if (list.capacity() > 2 * list.size())
            list.shrink_to_fit();
        if (ok)
            *ok = stmt && !rs->failed();
        return list;
    }

    // The column of `name` in a statement's row, -1 when it has none (the last of equal names,
    // as the map kept it).
    static int columnIndex(sqlite3_stmt *stmt, const char *name)
    {
        int index = -1;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            const char *own = sqlite3_column_name(stmt, c);
            if (own && std::strcmp(own, name) == 0)
                index = c;
        }
        return index;
    }
    // A number field's value from column `index` (-1: none).
    static int32_t integerAt(sqlite3_stmt *stmt, int index)
    {
        if (index < 0)
            return 0;
        switch (sqlite3_column_type(stmt, index)) {
        case SQLITE_INTEGER:
            return sqlite3_column_int(stmt, index);
        case SQLITE_NULL:
            return 0;
        case SQLITE_TEXT:
            return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, index)),
                                              sqlite3_column_bytes(stmt, index)))
                .toInt();
        default:
            return storedAt(stmt, index).toInt();
        }
    }
    // A text field's value from a column holding text.
    static QString textAt(sqlite3_stmt *stmt, int index)
    {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, index)),
                                 sqlite3_column_bytes(stmt, index));
    }
    // A text field's value from a column holding no text (absent for NULL).
    static std::optional<QString> nonTextAt(sqlite3_stmt *stmt, int index)
    {
        switch (sqlite3_column_type(stmt, index)) {
        case SQLITE_INTEGER:
            return QString::number(sqlite3_column_int(stmt, index));
        case SQLITE_NULL:
            return std::nullopt;
        default:
            return storedAt(stmt, index).toString();
        }
    }

private:
    // The value as FMResultSet::resultDict put it in the row's map.
    static QVariant storedAt(sqlite3_stmt *stmt, int index)
    {
        if (sqlite3_column_type(stmt, index) == SQLITE_FLOAT)
            return sqlite3_column_double(stmt, index);
        const auto *bytes = static_cast<const char *>(sqlite3_column_blob(stmt, index));
        return QByteArray(bytes, sqlite3_column_bytes(stmt, index));
    }

    // One column's reads. A text equal to one of the column's last few distinct texts shares
    // its string (a type, place or mode repeats in turns, not only row after row); a column
    // whose texts seldom repeat stops looking after a while and pays one allocation a row.
    struct Column
    {
        static constexpr size_t kRecent = 8;
        static constexpr int kTrialRows = 256;

        int index = -1;
        std::string recentBytes[kRecent];
        QString recentText[kRecent];
        size_t recentCount = 0;
        size_t nextSlot = 0;
        int rows = 0;
        int hits = 0;

        const QString *recent(const char *bytes, size_t size)
        {
            const size_t look = rows < kTrialRows || hits * 8 >= rows ? recentCount : std::min<size_t>(recentCount, 1);
            // The newest first: a column of one repeated text finds it at once.
            for (size_t k = 0; k < look; ++k) {
                const size_t slot = (nextSlot + kRecent - 1 - k) % kRecent;
                const std::string &b = recentBytes[slot];
                if (b.size() == size && std::memcmp(b.data(), bytes, size) == 0)
                    return &recentText[slot];
            }
            return nullptr;
        }
        QString textOf(const char *bytes, size_t size)
        {
            ++rows;
            if (const QString *known = recent(bytes, size)) {
                ++hits;
                return *known;
            }
            recentBytes[nextSlot].assign(bytes, size);
            recentText[nextSlot] = QString::fromUtf8(bytes, qsizetype(size));
            const QString &made = recentText[nextSlot];
            nextSlot = (nextSlot + 1) % kRecent;
            recentCount = std::min(recentCount + 1, kRecent);
            return made;
        }

        int32_t integer(sqlite3_stmt *stmt) const { return integerAt(stmt, index); }
        std::optional<QString> text(sqlite3_stmt *stmt)
        {
            if (index < 0)
                return std::nullopt;
            if (sqlite3_column_type(stmt, index) != SQLITE_TEXT)
                return nonTextAt(stmt, index);
            const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(stmt, index));
            return textOf(bytes, size_t(sqlite3_column_bytes(stmt, index)));
        }
    };
};
