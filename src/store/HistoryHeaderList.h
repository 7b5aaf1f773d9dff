#pragma once

#include "ZOVAHistoryModel.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// Recording headers as a list screen holds them: every row's numbers in one array and its
// texts as stored (UTF-8) in one buffer, turned into strings only when a row is shown or
// taken. A long list is read at the pace of the store's own rows: no string, model or heap
// block a row, and the two buffers of a list that is let go are kept for the next one
// (memory a process takes afresh is faulted in page by page, above all in a virtual
// machine). Copies share the rows, which never change once read.
class HistoryHeaderList
{
public:
    // The texts of a header, as in ZOVAHistoryModel.
    enum Field { Name, Mode, Rate, Date, Gps, Type, Function, Count, FieldCount };

    HistoryHeaderList() = default;
    // An empty list with room for `rows` (buffers a released list left are taken first).
    static HistoryHeaderList withRoom(size_t rows);
    // The headers of `models`, each with the number of readings it carries where it has them.
    static HistoryHeaderList fromModels(const std::vector<ZOVAHistoryModel> &models);

    size_t size() const { return m_rows ? m_rows->rows.size() : 0; }
    bool empty() const { return size() == 0; }
    int32_t id(size_t row) const { return m_rows->rows[row].id; }
    std::optional<QString> text(size_t row, Field field) const;
    // How many readings the row was given with (fromModels), if any.
    std::optional<int64_t> carriedReadings(size_t row) const;
    // The header of the row without a readings list.
    ZOVAHistoryModel model(size_t row) const;

    // Building, before the list is shared: a row, then the texts it has (others are absent).
    void addRow(int32_t id, int32_t sampleSize);
    void setText(Field field, const char *utf8, size_t size);

private:
    struct Row
    {
        int32_t id = 0;
        int32_t sampleSize = 0;
        int64_t carried = -1;
        uint32_t at[FieldCount] = {};
        int32_t size[FieldCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
    };
    struct Rows
    {
        std::vector<Row> rows;
        // The texts one after another; grown by hand, as a text a field costs a vector insert.
        std::unique_ptr<char[]> bytes;
        size_t used = 0;
        size_t room = 0;

        void reserveBytes(size_t size);
    };
    class Spares;

    std::shared_ptr<Rows> m_rows;
};
