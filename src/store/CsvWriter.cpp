/*
 * Assembles CSV fields as UTF-8 in one buffer and hands it to the device when it runs full, on
 * flush, or at destruction. Fields get their space from room, and separate puts the comma before
 * every field but a line's first, which is why endLine and rawLine reset m_lineStarted. The first
 * failed write is remembered in m_ok, and later output is dropped instead of written after a gap.
 */
#include "CsvWriter.h"

#include "StoredText.h"
#include "StoredTimeText.h"

#include <QIODevice>

#include <cstring>

namespace {
constexpr qsizetype kBufferBytes = 1024 * 1024;

// Which bytes make a field quoted, and which are not ASCII (checked as UTF-8).
enum : unsigned char { kPlain = 0, kQuote = 1, kHigh = 2 };
// Built at compile time, so scanning a field costs one table lookup per byte.
constexpr auto kByteKinds = [] {
    struct Table
    {
        unsigned char kind[256] = {};
    } t;
    t.kind[(unsigned char)','] = kQuote;
    t.kind[(unsigned char)'"'] = kQuote;
    t.kind[(unsigned char)'\n'] = kQuote;
    t.kind[(unsigned char)'\r'] = kQuote;
    for (int b = 0x80; b < 0x100; ++b)
        t.kind[b] = kHigh;
    return t;
}();

unsigned char kindsOf(const char *bytes, qsizetype n)
{
    // The kinds are or-ed together: a field with both a comma and an accented letter gives 1 | 2 =
    // 3, and callers test the bit they need.
    unsigned char kinds = kPlain;
    for (qsizetype i = 0; i < n; ++i)
        kinds |= kByteKinds.kind[(unsigned char)bytes[i]];
    return kinds;
}
} // namespace

CsvWriter::CsvWriter(QIODevice *device) : m_device(device)
{
    m_buffer.resize(kBufferBytes);
}

CsvWriter::~CsvWriter()
{
    // The result is lost here, so a caller that needs to know whether the text arrived calls flush
    // itself. The device must outlive the writer.
    flush();
}

char *CsvWriter::room(qsizetype n)
{
    // The caller adds what it really wrote to m_used. The pointer holds only until the next call,
    // which may flush or reallocate the buffer.
    if (m_used + n > m_buffer.size()) {
        flush();
        if (n > m_buffer.size())
            m_buffer.resize(n);
    }
    return m_buffer.data() + m_used;
}

void CsvWriter::append(const char *bytes, qsizetype n)
{
    std::memcpy(room(n), bytes, size_t(n));
    m_used += n;
}

void CsvWriter::separate()
{
    if (m_lineStarted)
        append(",", 1);
    m_lineStarted = true;
}

void CsvWriter::appendNull()
{
    append("(null)", 6);
}

void CsvWriter::appendField(const char *bytes, qsizetype n)
{
    if (!(kindsOf(bytes, n) & kQuote)) {
        append(bytes, n);
        return;
    }
    // Worst case is every byte a quote, doubled, plus the two outer ones: for a"b 8 bytes are
    // reserved and 6 used.
    char *out = room(2 * n + 2);
    char *at = out;
    *at++ = '"';
    for (qsizetype i = 0; i < n; ++i) {
        if (bytes[i] == '"')
            *at++ = '"';
        *at++ = bytes[i];
    }
    *at++ = '"';
    m_used += at - out;
}

void CsvWriter::appendText(QStringView text)
{
    // Encoded straight into the buffer; only a field that needs quotes is copied again.
    char *out = room(m_encoder.requiredSpace(text.size()));
    const qsizetype n = m_encoder.appendToBuffer(out, text) - out;
    if (!(kindsOf(out, n) & kQuote)) {
        m_used += n;
        return;
    }
    // The copy is needed because appendField writes its quoted form to the very place the encoded
    // text lies in, and its room call may move the buffer. m_used has not advanced yet, so the
    // unquoted bytes are simply overwritten.
    const QByteArray bytes(out, n);
    appendField(bytes.constData(), bytes.size());
}

void CsvWriter::rawLine(QStringView text)
{
    char *out = room(m_encoder.requiredSpace(text.size()));
    m_used += m_encoder.appendToBuffer(out, text) - out;
    // The text is not preceded by a line end, so an open line has to be closed with endLine first.
    m_lineStarted = false;
}

void CsvWriter::text(const std::optional<QString> &value)
{
    separate();
    if (value)
        appendText(*value);
    else
        appendNull();
}

void CsvWriter::text(QByteArrayView utf8)
{
    separate();
    // Pure ASCII is valid UTF-8, so the full validity check runs only when a high byte was seen.
    if (utf8.isNull())
        appendNull();
    else if ((kindsOf(utf8.data(), utf8.size()) & kHigh) && !utf8.isValidUtf8())
        appendText(StoredText::fromUtf8(utf8)); // as the loaded text of these bytes is written
    else
        appendField(utf8.data(), utf8.size());
}

QString CsvWriter::field(const std::optional<QString> &value)
{
    if (!value)
        return QStringLiteral("(null)");
    QString out;
    bool quote = false;
    for (QChar c : *value)
        quote = quote || c == u',' || c == u'"' || c == u'\n' || c == u'\r';
    if (!quote)
        return *value;
    out += u'"';
    for (QChar c : *value) {
        if (c == u'"')
            out += u'"';
        out += c;
    }
    out += u'"';
    return out;
}

void CsvWriter::number(long long value)
{
    separate();
    char digits[24];
    int at = 24;
    // Negated as unsigned because the smallest long long has no positive counterpart; -5 becomes
    // 5. The loop fills digits from the back and runs at least once, so 0 is written as "0".
    unsigned long long v = value < 0 ? 0ull - (unsigned long long)value : (unsigned long long)value;
    do {
        digits[--at] = char('0' + v % 10);
        v /= 10;
    } while (v);
    if (value < 0)
        digits[--at] = '-';
    append(digits + at, 24 - at);
}

void CsvWriter::time(const std::optional<QString> &stored, const StoredTimeText *times)
{
    if (!stored || !times) {
        text(stored);
        return;
    }
    // Stored times are short: encoded on the stack, without a temporary string.
    char local[3 * 64];
    // A UTF-16 unit takes at most 3 bytes in UTF-8, so 64 units fit in `local`. An empty text
    // gives an empty but non-null view and so stays an empty field, not "(null)".
    if (stored->size() <= 64) {
        const qsizetype n = m_encoder.appendToBuffer(local, *stored) - local;
        time(QByteArrayView(local, n), times);
    } else {
        time(QByteArrayView(stored->toUtf8()), times);
    }
}

void CsvWriter::time(QByteArrayView utf8, const StoredTimeText *times)
{
    if (utf8.isNull() || !times) {
        text(utf8);
        return;
    }
    // m_lastTimes starts null while `times` is not null here, so the first call always converts.
    // Sizes are compared before memcmp, which keeps it within both texts.
    if (times != m_lastTimes || m_lastStored.size() != utf8.size()
        || std::memcmp(m_lastStored.constData(), utf8.data(), size_t(utf8.size())) != 0) {
        // Both keep their capacity, so a new second costs no allocation either.
        m_lastTimes = times;
        m_lastStored.resize(utf8.size());
        std::memcpy(m_lastStored.data(), utf8.data(), size_t(utf8.size()));
        m_lastCsvTime.resize(0);
        times->appendCsvTime(m_lastCsvTime, utf8);
    }
    if (m_lastCsvTime.isEmpty()) {
        text(utf8); // not a stored time: written as the text it is
        return;
    }
    separate();
    append(m_lastCsvTime.constData(), m_lastCsvTime.size());
}

void CsvWriter::endLine()
{
    append("\n", 1);
    m_lineStarted = false;
}

bool CsvWriter::flush()
{
    if (m_used == 0)
        return m_ok;
    if (m_ok && m_device) {
        if (m_device->write(m_buffer.constData(), m_used) != m_used)
            m_ok = false;
    } else {
        // Reached after an earlier failure or without a device.
        m_ok = false;
    }
    // Emptied even after a failure, so that room can go on handing out space.
    m_used = 0;
    return m_ok;
}
