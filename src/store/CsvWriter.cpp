#include "CsvWriter.h"

#include "StoredTimeText.h"

#include <QIODevice>

namespace {
constexpr qsizetype kFlushChars = 32 * 1024; // about 64 KiB of UTF-16

bool needsQuotes(QStringView s)
{
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (u == u',' || u == u'"' || u == u'\n' || u == u'\r')
            return true;
    }
    return false;
}
} // namespace

CsvWriter::CsvWriter(QIODevice *device) : m_device(device)
{
    m_buffer.reserve(kFlushChars + 1024);
}

CsvWriter::~CsvWriter()
{
    flush();
}

void CsvWriter::appendField(QString &out, const std::optional<QString> &value)
{
    if (!value) {
        out += QLatin1StringView("(null)");
        return;
    }
    if (!needsQuotes(*value)) {
        out += *value;
        return;
    }
    out += u'"';
    for (QChar c : *value) {
        if (c == u'"')
            out += u'"';
        out += c;
    }
    out += u'"';
}

QString CsvWriter::field(const std::optional<QString> &value)
{
    QString out;
    appendField(out, value);
    return out;
}

void CsvWriter::separate()
{
    if (m_lineStarted)
        m_buffer += u',';
    m_lineStarted = true;
}

void CsvWriter::rawLine(QStringView text)
{
    m_buffer += text;
    m_lineStarted = false;
    maybeFlush();
}

void CsvWriter::text(const std::optional<QString> &value)
{
    separate();
    appendField(m_buffer, value);
}

void CsvWriter::number(long long value)
{
    separate();
    // Digits written straight into the buffer: a temporary string per row costs more than
    // the rest of the row.
    char16_t digits[24];
    int at = 24;
    unsigned long long v = value < 0 ? 0ull - (unsigned long long)value : (unsigned long long)value;
    do {
        digits[--at] = char16_t(u'0' + v % 10);
        v /= 10;
    } while (v);
    if (value < 0)
        digits[--at] = u'-';
    m_buffer += QStringView(digits + at, 24 - at);
}

void CsvWriter::time(const std::optional<QString> &stored, const StoredTimeText *times)
{
    if (stored && times) {
        separate();
        if (times->appendCsvTime(m_buffer, *stored))
            return;
        // Not a stored time: written as the text it is.
        appendField(m_buffer, stored);
        return;
    }
    text(stored);
}

void CsvWriter::endLine()
{
    m_buffer += u'\n';
    m_lineStarted = false;
    maybeFlush();
}

void CsvWriter::maybeFlush()
{
    if (m_buffer.size() >= kFlushChars)
        flush();
}

bool CsvWriter::flush()
{
    if (m_buffer.isEmpty())
        return m_ok;
    if (m_ok && m_device) {
        // One encoding buffer for the whole file: a fresh one per flush makes the heap
        // grow and shrink at every flush.
        const qsizetype need = m_encoder.requiredSpace(m_buffer.size());
        if (m_bytes.size() < need)
            m_bytes.resize(need);
        char *end = m_encoder.appendToBuffer(m_bytes.data(), m_buffer);
        const qsizetype size = end - m_bytes.data();
        if (m_device->write(m_bytes.constData(), size) != size)
            m_ok = false;
    } else {
        m_ok = false;
    }
    m_buffer.resize(0); // keeps its capacity
    return m_ok;
}
