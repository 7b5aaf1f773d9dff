/*
 * Builds and reads lists of recording headers, with the numbers in a row array and the texts end
 * to end in one byte buffer. A builder calls addRow(), then setText() for the texts of that row,
 * which notes each one's offset and length; text() and model() decode them on request. The storage
 * comes from a pool and goes back to it when the last list sharing it is gone.
 */
#include "HistoryHeaderList.h"

#include <algorithm>
#include <cstring>
#include <mutex>

// The buffers of lists let go, kept for the next list read: a list is read while the one it
// replaces is still shown, so two sets cover the steady state. Very large buffers go back.
class HistoryHeaderList::Spares
{
public:
    static Spares &instance()
    {
        // Never destroyed: a list may be let go after statics are gone.
        static auto *spares = new Spares;
        return *spares;
    }

    std::shared_ptr<Rows> take()
    {
        Rows *rows = nullptr;
        {
            std::lock_guard lock(m_mutex);
            if (!m_kept.empty()) {
                rows = m_kept.back();
                m_kept.pop_back();
            }
        }
        if (!rows)
            rows = new Rows;
        // The deleter returns the rows to the pool, so releasing the last copy of a list normally
        // frees no memory.
        return std::shared_ptr<Rows>(rows, [](Rows *r) { instance().giveBack(r); });
    }

private:
    static constexpr size_t kKept = 2;
    static constexpr size_t kMostBytes = size_t(16) << 20;

    void giveBack(Rows *rows)
    {
        // Measured by capacity, not contents, since capacity is what a kept set goes on holding;
        // the limit is 16 << 20 = 16,777,216 bytes a set.
        if (rows->rows.capacity() * sizeof(Row) + rows->room <= kMostBytes) {
            // Neither step frees anything: the vector keeps its capacity and the byte buffer its
            // room, ready to be overwritten.
            rows->rows.clear();
            rows->used = 0;
            std::lock_guard lock(m_mutex);
            if (m_kept.size() < kKept) {
                m_kept.push_back(rows);
                return;
            }
        }
        delete rows;
    }

    std::mutex m_mutex;
    std::vector<Rows *> m_kept;
};

HistoryHeaderList HistoryHeaderList::withRoom(size_t rows)
{
    HistoryHeaderList list;
    list.m_rows = Spares::instance().take();
    list.m_rows->rows.reserve(rows);
    // About the texts of a recording as the app names them.
    list.m_rows->reserveBytes(rows * 64);
    return list;
}

void HistoryHeaderList::Rows::reserveBytes(size_t size)
{
    if (size <= room)
        return;
    auto larger = std::make_unique_for_overwrite<char[]>(size);
    if (used > 0)
        std::memcpy(larger.get(), bytes.get(), used);
    bytes = std::move(larger);
    room = size;
}

HistoryHeaderList HistoryHeaderList::fromModels(const std::vector<ZOVAHistoryModel> &models)
{
    HistoryHeaderList list = withRoom(models.size());
    for (const ZOVAHistoryModel &m : models) {
        list.addRow(m.historyRecordID, m.sampleSize);
        const std::optional<QString> *texts[FieldCount] = {&m.recordName, &m.recordMode, &m.sampleRate,
                                                          &m.recordDate, &m.gps,        &m.recordType,
                                                          &m.recordFunction, &m.historyRecordCount};
        for (int f = 0; f < FieldCount; ++f) {
            // An absent text is skipped and keeps the size -1, while an empty one is stored with
            // size 0, so the two stay distinct when read back.
            if (*texts[f]) {
                const QByteArray utf8 = (*texts[f])->toUtf8();
                list.setText(Field(f), utf8.constData(), size_t(utf8.size()));
            }
        }
        if (m.historyDetailArray)
            list.m_rows->rows.back().carried = int64_t(m.historyDetailArray->size());
    }
    return list;
}

void HistoryHeaderList::addRow(int32_t id, int32_t sampleSize)
{
    if (!m_rows)
        m_rows = Spares::instance().take();
    Row &row = m_rows->rows.emplace_back();
    row.id = id;
    row.sampleSize = sampleSize;
}

void HistoryHeaderList::setText(Field field, const char *utf8, size_t size)
{
    // The text goes to the row added last, so addRow() must have been called before.
    Rows &rows = *m_rows;
    Row &row = rows.rows.back();
    // Doubling keeps repeated copying rare, and the other operand covers a long text: with room
    // 64, used 60 and a text of 100 bytes, 160 are reserved, not 128.
    if (rows.used + size > rows.room)
        rows.reserveBytes(std::max(2 * rows.room, rows.used + size));
    row.at[field] = uint32_t(rows.used);
    row.size[field] = int32_t(size);
    if (size > 0)
        std::memcpy(rows.bytes.get() + rows.used, utf8, size);
    rows.used += size;
}

std::optional<QString> HistoryHeaderList::text(size_t row, Field field) const
{
    const Row &r = m_rows->rows[row];
    if (r.size[field] < 0)
        return std::nullopt;
    return QString::fromUtf8(m_rows->bytes.get() + r.at[field], r.size[field]);
}

std::optional<int64_t> HistoryHeaderList::carriedReadings(size_t row) const
{
    const int64_t n = m_rows->rows[row].carried;
    return n < 0 ? std::nullopt : std::optional<int64_t>(n);
}

ZOVAHistoryModel HistoryHeaderList::model(size_t row) const
{
    ZOVAHistoryModel m;
    m.historyRecordID = id(row);
    m.sampleSize = m_rows->rows[row].sampleSize;
    m.recordName = text(row, Name);
    m.recordMode = text(row, Mode);
    m.sampleRate = text(row, Rate);
    m.recordDate = text(row, Date);
    m.gps = text(row, Gps);
    m.recordType = text(row, Type);
    m.recordFunction = text(row, Function);
    m.historyRecordCount = text(row, Count);
    return m;
}
