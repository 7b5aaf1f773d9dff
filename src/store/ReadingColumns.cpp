/*
 * Holds readings column by column in compact codes and turns them back into texts or models on
 * demand. append() adds one entry to each column per reading, so one index reads the same reading
 * from all of them. Times and displayed values that fit a fixed form are packed into 64 bits,
 * names are split into a shared prefix and a number, and other texts go to dictionaries as
 * indexes. Number columns stay a first value and a step while they rise or fall evenly. The
 * accessors must mirror the codes append() writes.
 */
#include "ReadingColumns.h"

#include "HugePages.h"
#include "StoredText.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>

namespace {

// Top bit of a prefix entry: the name goes on with the number in m_numbers. The dictionary index
// has the 31 bits below it.
constexpr uint32_t kHasNumber = 0x80000000u;
// Tags for byte 0 of an extra's slot. Inline lengths are 0 to 7, so they cannot be mistaken for
// one of these.
constexpr unsigned char kExtraNibbles = 0xFD;
constexpr unsigned char kExtraAbsent = 0xFE;
constexpr unsigned char kExtraInTable = 0xFF;
constexpr int kInlineExtra = 7;
// Displayed values are mostly numbers: up to 14 of these characters go inline as 4-bit
// codes (code 0 ends the text), so readings of all different values share no table.
constexpr char kNibbleChars[] = "0123456789.-+ E";
// Seven bytes after the tag, two codes in each. The 15 characters take codes 1 to 15, which leaves
// 0 as the end mark.
constexpr int kNibbleExtra = 14;
constexpr int kMaxNumberDigits = 9; // fits 32 bits

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// "yyyy-MM-dd HH:mm:ss" by its shape alone, so every such text packs and unpacks exactly.
bool packTime(const char *s, int size, int64_t &packed)
{
    if (size != 19 || s[4] != '-' || s[7] != '-' || s[10] != ' ' || s[13] != ':' || s[16] != ':')
        return false;
    // Where the digits stand between the separators. "0001-02-03 04:05:06" packs to 10203040506,
    // and unpacking puts the leading zeros back. Ranges are not checked, so a month 99 packs as
    // well.
    static constexpr int kDigitAt[14] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18};
    int64_t v = 0;
    for (int at : kDigitAt) {
        // A character below '0' wraps round to a large unsigned number, so one comparison refuses
        // both sides.
        const unsigned digit = unsigned(s[at] - '0');
        if (digit > 9)
            return false;
        v = v * 10 + digit;
    }
    packed = v;
    return true;
}

// The 19 characters of a packed time into `text`.
template<typename Char>
void unpackTimeInto(int64_t packed, Char *text)
{
    // Runs from the right because the last digit is the lowest one of the packed number.
    for (int i = 18; i >= 0; --i) {
        if (i == 4 || i == 7) {
            text[i] = Char('-');
        } else if (i == 10) {
            text[i] = Char(' ');
        } else if (i == 13 || i == 16) {
            text[i] = Char(':');
        } else {
            text[i] = Char('0' + packed % 10);
            packed /= 10;
        }
    }
}

QString unpackTime(int64_t packed)
{
    char16_t text[19];
    unpackTimeInto(packed, text);
    return QString(reinterpret_cast<const QChar *>(text), 19);
}

// The running number at the end of a name: 1-9 digits without a leading zero (so the
// text comes back the same), or none.
int numberStart(const char *s, int size)
{
    int at = size;
    // Stops after ten digits, enough to know that the number is too long.
    while (at > 0 && size - at < kMaxNumberDigits + 1 && isDigit(s[at - 1]))
        --at;
    const int digits = size - at;
    // "Run12" answers 3 and "A0" answers 1, but "A007" answers -1: its number would come back as
    // 7. An all-digit name answers 0, with an empty prefix.
    if (digits == 0 || digits > kMaxNumberDigits || (s[at] == '0' && digits > 1))
        return -1;
    return at;
}

int nibbleCode(char c)
{
    // The size leaves out the closing null, so a null character gets no code.
    const char *at = static_cast<const char *>(std::memchr(kNibbleChars, c, sizeof kNibbleChars - 1));
    return at && c ? int(at - kNibbleChars) + 1 : 0;
}

// Packs text into slot[1..7]; false when a character has no code or the text is too long.
bool packNibbles(const char *s, int size, unsigned char slot[8])
{
    if (size > kNibbleExtra)
        return false;
    // Filled aside and copied only on success: after a refusal append() goes on with a slot that
    // is still all zero.
    unsigned char packed[7] = {};
    for (int i = 0; i < size; ++i) {
        const int code = nibbleCode(s[i]);
        if (!code)
            return false;
        // The first character of a pair takes the high half. "-12.3456" has the codes 12, 2, 3,
        // 11, 4, 5, 6, 7 and becomes C2 3B 45 67.
        packed[i / 2] |= (unsigned char)(i % 2 ? code : code << 4);
    }
    std::memcpy(slot + 1, packed, sizeof packed);
    return true;
}

// The characters of a nibble-packed text into `text`; answers how many.
template<typename Char>
int unpackNibblesInto(const unsigned char slot[8], Char *text)
{
    // Ends at code 0 or after 14 characters, so `text` needs room for 14. No terminator is
    // written.
    int size = 0;
    for (; size < kNibbleExtra; ++size) {
        const unsigned char byte = slot[1 + size / 2];
        const int code = size % 2 ? byte & 0x0F : byte >> 4;
        if (!code)
            break;
        text[size] = Char(kNibbleChars[code - 1]);
    }
    return size;
}

QString unpackNibbles(const unsigned char slot[8])
{
    char16_t text[kNibbleExtra];
    const int size = unpackNibblesInto(slot, text);
    return QString(reinterpret_cast<const QChar *>(text), size);
}

template<typename T>
void reserveColumn(std::vector<T> &column, size_t n)
{
    column.reserve(n);
    // Covers the capacity and not the size, as the room is prepared before the readings come.
    HugePages::advise(column.data(), column.capacity() * sizeof(T));
    HugePages::populate(column.data(), column.capacity() * sizeof(T));
}

template<typename T>
void releaseColumn(const std::vector<T> &column)
{
    // Only the unused tail is handed over. The vector keeps its capacity, and its elements are not
    // touched.
    HugePages::release(column.data() + column.size(), (column.capacity() - column.size()) * sizeof(T));
}

} // namespace

// The first value sets the start and the second the step: 5 then 8 gives step 3 and 11 as the next
// expected value. The difference is taken in 64 bits, so a falling run gets a negative step. Any
// later value that arrives here ends the even run, and once the flat array is in use it stays in
// use.
void ReadingColumns::Run::pushOther(uint32_t v)
{
    if (!m_flat.empty()) {
        m_flat.push_back(v);
        return;
    }
    if (m_count == 0)
        m_first = v;
    else if (m_count == 1)
        m_step = int64_t(v) - m_first;
    else
        return spill(v);
    ++m_count;
    m_next = m_first + m_step * int64_t(m_count);
}

void ReadingColumns::Run::spill(uint32_t v)
{
    try {
        // Failing to get the large reservation is no error: the array then grows as values are
        // pushed.
        reserveColumn(m_flat, std::max(m_reserve, m_count + 1));
    } catch (const std::bad_alloc &) {
    }
    // at() reads the flat array once it holds anything: the run is written out from its terms.
    for (size_t i = 0; i < m_count; ++i)
        m_flat.push_back(uint32_t(m_first + m_step * int64_t(i)));
    m_flat.push_back(v);
}

void ReadingColumns::Run::releaseSpare()
{
    if (!m_flat.empty())
        releaseColumn(m_flat);
}

ReadingColumns::Dictionary::Dictionary()
{
    // Entry 0 stands for an absent text, so real texts are numbered from 1. Both vectors must grow
    // together, as one index serves both.
    m_texts.emplace_back();
    m_bytes.emplace_back();
}

uint32_t ReadingColumns::Dictionary::find(Utf8 text)
{
    // Only a null pointer means absent; an empty text gets an entry of its own.
    if (!text.data)
        return 0;
    // Wraps the caller's bytes without copying them, which is enough for a lookup.
    const auto it = m_index.constFind(QByteArray::fromRawData(text.data, text.size));
    if (it != m_index.constEnd()) {
        m_last = it.value();
    } else {
        m_last = uint32_t(m_texts.size());
        m_texts.push_back(fromUtf8(std::string_view(text.data, size_t(text.size))));
        m_bytes.emplace_back(text.data, text.size);
        // The key shares the stored copy. A key over the caller's bytes would dangle once they are
        // gone.
        m_index.insert(m_bytes.back(), m_last);
    }
    // The bytes stay where they are: a QByteArray's data does not move with the vector.
    m_lastBytes = std::string_view(m_bytes[m_last].constData(), size_t(m_bytes[m_last].size()));
    return m_last;
}

size_t ReadingColumns::Dictionary::bytesHeld() const
{
    // An estimate: QString holds two bytes a character, and a fixed amount is added for each
    // entry.
    size_t n = m_texts.capacity() * sizeof(QString) + m_bytes.capacity() * sizeof(QByteArray);
    for (size_t i = 1; i < m_texts.size(); ++i)
        n += size_t(m_texts[i].capacity()) * 2 + size_t(m_bytes[i].capacity()) + 64;
    return n;
}

QString ReadingColumns::fromUtf8(std::string_view bytes)
{
    return StoredText::fromUtf8(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

ReadingColumns::ReadingColumns() = default;

void ReadingColumns::reserve(size_t n)
{
    // A count hint that memory cannot hold leaves the columns to grow as they fill.
    try {
        reserveColumn(m_values, n);
        reserveColumn(m_times, n);
        reserveColumn(m_extras, n);
    } catch (const std::bad_alloc &) {
    }
    for (Run *run : {&m_ids, &m_numbles, &m_units, &m_types, &m_prefixes, &m_numbers})
        run->reserve(n);
}

void ReadingColumns::releaseSpare()
{
    releaseColumn(m_values);
    releaseColumn(m_times);
    releaseColumn(m_extras);
    for (Run *run : {&m_ids, &m_numbles, &m_units, &m_types, &m_prefixes, &m_numbers})
        run->releaseSpare();
}

void ReadingColumns::setOwner(int32_t historyRecordID, int32_t engineerID, int32_t engineerRecordID)
{
    // Kept once for the whole set; model() writes the same three ids into every reading.
    m_historyRecordID = historyRecordID;
    m_engineerID = engineerID;
    m_engineerRecordID = engineerRecordID;
}

void ReadingColumns::append(int32_t id, int32_t recordNumble, float value, Utf8 name, Utf8 time, Utf8 unit,
                            Utf8 extra, Utf8 type)
{
    m_values.push_back(value);
    m_ids.push_back(uint32_t(id));
    m_numbles.push_back(uint32_t(recordNumble));
    m_units.push_back(m_unitTexts.indexOf(unit));
    m_types.push_back(m_typeTexts.indexOf(type));

    // Packed times are 0 or more. An absent one is -1, and a text of another shape is its table
    // index negated less 1, so index 1 is stored as -2.
    int64_t digits = 0;
    if (!time.data)
        m_times.push_back(-1);
    else if (packTime(time.data, time.size, digits))
        m_times.push_back(digits);
    else
        m_times.push_back(-int64_t(m_timeTexts.indexOf(time)) - 1);

    const int at = name.data ? numberStart(name.data, name.size) : -1;
    if (at < 0) {
        m_prefixes.push_back(m_nameTexts.indexOf(name));
        // Not read without kHasNumber, but pushed so that the column stays in line with the
        // others.
        m_numbers.push_back(0);
    } else {
        // Names such as "Run1" and "Run2" share the one entry "Run". The prefix is a non-null
        // pointer even at length 0, so it never gets the index of an absent text.
        m_prefixes.push_back(m_nameTexts.indexOf({name.data, at}) | kHasNumber);
        uint32_t n = 0;
        for (int i = at; i < name.size; ++i)
            n = n * 10 + uint32_t(name.data[i] - '0');
        m_numbers.push_back(n);
    }

    // Byte 0 tells the form: a length up to 7 with the bytes after it, or a tag.
    unsigned char slot[8] = {};
    // The order matters: up to 7 bytes go in as they are, 8 to 14 only if each character has a
    // code, and the rest go to the table.
    if (!extra.data) {
        slot[0] = kExtraAbsent;
    } else if (extra.size <= kInlineExtra) {
        slot[0] = (unsigned char)extra.size;
        std::memcpy(slot + 1, extra.data, size_t(extra.size));
    } else if (packNibbles(extra.data, extra.size, slot)) {
        slot[0] = kExtraNibbles;
    } else {
        slot[0] = kExtraInTable;
        const uint32_t index = m_extraTexts.indexOf(extra);
        // The index takes bytes 1 to 4; the accessors copy it out of the same place.
        std::memcpy(slot + 1, &index, sizeof index);
    }
    uint64_t packed = 0;
    // Copies the bytes as they lie in memory, so byte 0 is still the tag when a reader views the
    // number as bytes again.
    std::memcpy(&packed, slot, sizeof packed);
    m_extras.push_back(packed);
}

void ReadingColumns::append(const ZOVAHistoryDetailModel &m)
{
    // Owns the converted texts until the call below returns, since `utf8` only points into them.
    QByteArray bytes[5];
    const std::optional<QString> *texts[5] = {&m.valueName, &m.recordTime, &m.valueUnit, &m.valueExtra,
                                              &m.valueType};
    Utf8 utf8[5];
    for (int i = 0; i < 5; ++i) {
        if (!*texts[i])
            continue;
        bytes[i] = (*texts[i])->toUtf8();
        // The fallback pointer keeps a text that is present but empty from passing for an absent
        // one.
        utf8[i] = {bytes[i].constData() ? bytes[i].constData() : "", int(bytes[i].size())};
    }
    append(m.historyDetailRecordID, m.recordNumble, m.value, utf8[0], utf8[1], utf8[2], utf8[3], utf8[4]);
}

ReadingColumns ReadingColumns::of(const std::vector<ZOVAHistoryDetailModel> &list)
{
    // Owner ids in the list are not taken over; setOwner() supplies them.
    ReadingColumns columns;
    columns.reserve(list.size());
    for (const ZOVAHistoryDetailModel &m : list)
        columns.append(m);
    return columns;
}

std::optional<QString> ReadingColumns::name(size_t i) const
{
    const uint32_t prefix = m_prefixes.at(i);
    if (!(prefix & kHasNumber))
        return m_nameTexts.text(prefix);
    // The index is at least 1 here, because append() sets the flag only for a name that is
    // present.
    QString text = *m_nameTexts.text(prefix & ~kHasNumber);
    text += QString::number(m_numbers.at(i));
    return text;
}

std::optional<QString> ReadingColumns::time(size_t i) const
{
    const int64_t code = m_times[i];
    if (code >= 0)
        return unpackTime(code);
    // Undoes append()'s code: -2 gives index 1, and -1 gives 0, the absent text.
    return m_timeTexts.text(uint32_t(-(code + 1)));
}

std::optional<QString> ReadingColumns::unit(size_t i) const
{
    return m_unitTexts.text(m_units.at(i));
}

std::optional<QString> ReadingColumns::type(size_t i) const
{
    return m_typeTexts.text(m_types.at(i));
}

std::optional<QString> ReadingColumns::extra(size_t i) const
{
    unsigned char slot[8];
    std::memcpy(slot, &m_extras[i], sizeof slot);
    if (slot[0] == kExtraAbsent)
        return std::nullopt;
    if (slot[0] == kExtraNibbles)
        return unpackNibbles(slot);
    if (slot[0] == kExtraInTable) {
        uint32_t index = 0;
        std::memcpy(&index, slot + 1, sizeof index);
        return m_extraTexts.text(index);
    }
    // Without a tag, byte 0 is the length of the bytes behind it.
    return fromUtf8(std::string_view(reinterpret_cast<const char *>(slot + 1), slot[0]));
}

// The view points into the name table or into `scratch`, so it holds only until `scratch` is next
// changed. The same goes for timeUtf8() and extraUtf8().
QByteArrayView ReadingColumns::nameUtf8(size_t i, std::string &scratch) const
{
    const uint32_t prefix = m_prefixes.at(i);
    if (!(prefix & kHasNumber))
        return m_nameTexts.utf8(prefix);
    const QByteArrayView head = m_nameTexts.utf8(prefix & ~kHasNumber);
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, m_numbers.at(i)).ptr;
    scratch.assign(head.data(), size_t(head.size()));
    scratch.append(digits, end);
    return QByteArrayView(scratch.data(), qsizetype(scratch.size()));
}

QByteArrayView ReadingColumns::timeUtf8(size_t i, std::string &scratch) const
{
    const int64_t code = m_times[i];
    if (code < 0)
        return m_timeTexts.utf8(uint32_t(-(code + 1)));
    scratch.resize(19);
    unpackTimeInto(code, scratch.data());
    return QByteArrayView(scratch.data(), 19);
}

QByteArrayView ReadingColumns::extraUtf8(size_t i, std::string &scratch) const
{
    // Points into the column instead of copying the slot as extra() does, because the inline form
    // returns a view of these bytes. Appending may move the column and end that view.
    const auto *slot = reinterpret_cast<const unsigned char *>(&m_extras[i]);
    if (slot[0] == kExtraAbsent)
        return QByteArrayView();
    if (slot[0] == kExtraNibbles) {
        // Room for the longest text first, then cut to the length that was unpacked.
        scratch.resize(kNibbleExtra);
        scratch.resize(size_t(unpackNibblesInto(slot, scratch.data())));
        return QByteArrayView(scratch.data(), qsizetype(scratch.size()));
    }
    if (slot[0] == kExtraInTable) {
        uint32_t index = 0;
        std::memcpy(&index, slot + 1, sizeof index);
        return m_extraTexts.utf8(index);
    }
    return QByteArrayView(reinterpret_cast<const char *>(slot + 1), slot[0]);
}

bool ReadingColumns::extraIsEmpty(size_t i) const
{
    unsigned char slot[8];
    std::memcpy(slot, &m_extras[i], sizeof slot);
    // An empty extra is always stored inline with length 0. An absent one carries its tag, so the
    // answer for it is false.
    return slot[0] == 0;
}

ZOVAHistoryDetailModel ReadingColumns::model(size_t i) const
{
    ZOVAHistoryDetailModel m;
    m.value = m_values[i];
    m.historyDetailRecordID = id(i);
    m.recordNumble = recordNumble(i);
    m.recordTime = time(i);
    m.historyRecordID = m_historyRecordID;
    m.valueName = name(i);
    m.engineerID = m_engineerID;
    m.engineerRecordID = m_engineerRecordID;
    m.valueExtra = extra(i);
    m.valueUnit = unit(i);
    m.valueType = type(i);
    return m;
}

std::vector<ZOVAHistoryDetailModel> ReadingColumns::models() const
{
    // Expands each reading into a full model with its own texts, giving up the sharing the columns
    // provide.
    std::vector<ZOVAHistoryDetailModel> list;
    list.reserve(size());
    for (size_t i = 0; i < size(); ++i)
        list.push_back(model(i));
    return list;
}

size_t ReadingColumns::bytesHeld() const
{
    size_t runs = 0;
    for (const Run *run : {&m_ids, &m_numbles, &m_units, &m_types, &m_prefixes, &m_numbers})
        runs += run->bytesHeld();
    // Counts capacity, so releaseSpare() does not lower the figure for these three columns.
    return m_values.capacity() * sizeof(float) + m_times.capacity() * sizeof(int64_t)
        + m_extras.capacity() * sizeof(uint64_t) + runs + m_unitTexts.bytesHeld() + m_typeTexts.bytesHeld()
        + m_nameTexts.bytesHeld() + m_timeTexts.bytesHeld() + m_extraTexts.bytesHeld();
}
