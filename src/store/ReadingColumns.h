#pragma once

#include "ZOVAHistoryDetailModel.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The readings of one recording or project record held as columns, 20 to 44 bytes a
// reading instead of a model with five strings: values in a flat array; ids, counters,
// units, functions and names' running numbers as runs (a first value and a step) for as
// long as the readings follow one, in flat arrays from the first that does not; units and
// functions as indexes into the few distinct texts, times packed as their digits, names
// split into a shared prefix and a running number, displayed values kept inline when short
// or number-like. Every text comes back exactly as stored (absent stays absent); a
// text that fits no packed form is kept whole in a shared table.
class ReadingColumns
{
public:
    // A stored text as UTF-8; a null pointer stands for an absent text.
    struct Utf8
    {
        const char *data = nullptr;
        int size = 0;
    };

    ReadingColumns();

    size_t size() const { return m_values.size(); }
    bool empty() const { return m_values.empty(); }
    void reserve(size_t n);
    // Gives back the memory reserved beyond the readings held (a count hint that was too high).
    void releaseSpare();

    void append(int32_t id, int32_t recordNumble, float value, Utf8 name, Utf8 time, Utf8 unit, Utf8 extra,
                Utf8 type);
    void append(const ZOVAHistoryDetailModel &m);
    static ReadingColumns of(const std::vector<ZOVAHistoryDetailModel> &list);

    // The owner every reading of the list carries (one load is one owner).
    void setOwner(int32_t historyRecordID, int32_t engineerID, int32_t engineerRecordID);

    float value(size_t i) const { return m_values[i]; }
    const std::vector<float> &values() const { return m_values; }
    // A value put on another scale (the compare screen's common unit).
    void setValue(size_t i, float v) { m_values[i] = v; }
    int32_t id(size_t i) const { return int32_t(m_ids.at(i)); }
    int32_t recordNumble(size_t i) const { return int32_t(m_numbles.at(i)); }
    std::optional<QString> name(size_t i) const;
    std::optional<QString> time(size_t i) const;
    std::optional<QString> unit(size_t i) const;
    std::optional<QString> extra(size_t i) const;
    std::optional<QString> type(size_t i) const;
    // The same texts as UTF-8, a null view for an absent one, made without a QString (the
    // CSV writer's); a view holds until the next call given the same scratch.
    QByteArrayView nameUtf8(size_t i, std::string &scratch) const;
    QByteArrayView timeUtf8(size_t i, std::string &scratch) const;
    QByteArrayView extraUtf8(size_t i, std::string &scratch) const;
    QByteArrayView typeUtf8(size_t i) const { return m_typeTexts.utf8(m_types.at(i)); }
    // Equal keys for equal unit texts; 0 for an absent unit.
    uint32_t unitKey(size_t i) const { return m_units.at(i); }
    // Whether the displayed value is present and empty (the screens show "0.0000").
    bool extraIsEmpty(size_t i) const;

    ZOVAHistoryDetailModel model(size_t i) const;
    std::vector<ZOVAHistoryDetailModel> models() const;

    // Bytes held, the shared tables included.
    size_t bytesHeld() const;

private:
    // Distinct texts, each made once; index 0 is the absent text.
    class Dictionary
    {
    public:
        Dictionary();
        uint32_t indexOf(Utf8 text)
        {
            if (text.data && m_last && size_t(text.size) == m_lastBytes.size()
                && std::memcmp(m_lastBytes.data(), text.data, m_lastBytes.size()) == 0)
                return m_last;
            return find(text);
        }
        std::optional<QString> text(uint32_t index) const { return index ? std::optional(m_texts[index]) : std::nullopt; }
        QByteArrayView utf8(uint32_t index) const
        {
            return index ? QByteArrayView(m_bytes[index].constData(), m_bytes[index].size()) : QByteArrayView();
        }
        size_t bytesHeld() const;

    private:
        uint32_t find(Utf8 text);

        std::vector<QString> m_texts;
        std::vector<QByteArray> m_bytes;
        QHash<QByteArray, uint32_t> m_index;
        uint32_t m_last = 0; // readings mostly repeat the text of the reading before
        std::string_view m_lastBytes;
    };

    // A column of 32-bit values held as a first value and a step while every value follows
    // them (a reading's id, its counter, a unit that does not change), as a flat array from
    // the first that does not.
    class Run
    {
    public:
        uint32_t at(size_t i) const { return m_flat.empty() ? uint32_t(m_first + m_step * int64_t(i)) : m_flat[i]; }
        // Inline for the run that goes on (nearly every reading of a load).
        void push_back(uint32_t v)
        {
            if (m_count >= 2 && m_flat.empty() && int64_t(v) == m_next) {
                ++m_count;
                m_next += m_step;
                return;
            }
            pushOther(v);
        }
        void reserve(size_t n) { m_reserve = n; }
        void releaseSpare();
        size_t bytesHeld() const { return m_flat.capacity() * sizeof(uint32_t); }

    private:
        void pushOther(uint32_t v);
        // The run ends: its values so far and `v` into the flat array.
        void spill(uint32_t v);

        std::vector<uint32_t> m_flat; // empty while the values follow the run
        int64_t m_first = 0, m_step = 0, m_next = 0; // m_next: the run's next value
        size_t m_count = 0, m_reserve = 0;
    };

    static QString fromUtf8(std::string_view bytes);

    std::vector<float> m_values;
    Run m_ids;
    Run m_numbles;
    Run m_units;
    Run m_types;
    std::vector<int64_t> m_times;     // >= 0: the 14 digits of a "yyyy-MM-dd HH:mm:ss" text
    Run m_prefixes; // name: prefix index, top bit set when a number follows
    Run m_numbers;
    std::vector<uint64_t> m_extras;   // byte 0: length, or absent / 4-bit codes / in the table
    Dictionary m_unitTexts;
    Dictionary m_typeTexts;
    Dictionary m_nameTexts;           // names' prefixes and names that do not split
    Dictionary m_timeTexts;           // times of any other shape
    Dictionary m_extraTexts;          // other displayed values longer than 7 bytes
    int32_t m_historyRecordID = 0;
    int32_t m_engineerID = 0;
    int32_t m_engineerRecordID = 0;
};
