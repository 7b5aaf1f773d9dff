#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringEncoder>

#include <optional>

class QIODevice;
class StoredTimeText;

// Writes CSV lines as UTF-8 (no byte-order mark, LF line ends) through a 1 MiB buffer, so
// a million readings never sit in memory as one text and the device sees few large writes.
// A field holding a comma, a double quote, CR or LF is quoted with inner quotes doubled
// (RFC 4180); every other field is written exactly as given; an absent text is written
// "(null)", an empty one as nothing.
//
// Texts read from the store go in as their UTF-8 bytes (a null view is an absent text)
// and are copied as they are (a leading byte-order mark too); bytes that are not valid UTF-8
// are written as their loaded text (StoredText) would be, so both kinds of input give the
// same file.
class CsvWriter
{
public:
    // `device` is open for writing and not owned.
    explicit CsvWriter(QIODevice *device);
    ~CsvWriter();
    CsvWriter(const CsvWriter &) = delete;
    CsvWriter &operator=(const CsvWriter &) = delete;

    // A header line written as it stands; the text carries its own line end.
    void rawLine(QStringView text);
    void text(const std::optional<QString> &value);
    void text(QByteArrayView utf8);
    void number(long long value);
    // A stored time: absent is "(null)"; with `times` a well-formed time becomes the
    // 12-hour CSV form, without it (the Chinese presentation) it stays as stored.
    void time(const std::optional<QString> &stored, const StoredTimeText *times);
    void time(QByteArrayView utf8, const StoredTimeText *times);
    void endLine();

    // Writes what is buffered; false once any write failed.
    bool flush();
    // What feeds the writer failed (a store read): the output is incomplete, so flush and
    // ok answer false from now on.
    void fail() { m_ok = false; }
    bool ok() const { return m_ok; }

    // The field as it goes into the file (no separator).
    static QString field(const std::optional<QString> &value);

private:
    // Room for `n` more bytes at the end of the buffer; flushes first when it is full.
    char *room(qsizetype n);
    void separate();
    void append(const char *bytes, qsizetype n);
    // A present text's bytes, valid UTF-8, quoted where needed.
    void appendField(const char *bytes, qsizetype n);
    void appendNull();
    void appendText(QStringView text);

    QIODevice *m_device;
    QByteArray m_buffer;
    qsizetype m_used = 0;
    QStringEncoder m_encoder{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
    bool m_lineStarted = false;
    bool m_ok = true;
    // Readings come many to a second: the last stored time and its CSV form (empty when
    // it was no time) are reused while the stored text repeats.
    const StoredTimeText *m_lastTimes = nullptr;
    QByteArray m_lastStored;
    QByteArray m_lastCsvTime;
};
