#pragma once

#include <QByteArray>
#include <QString>
#include <QStringEncoder>

#include <optional>

class QIODevice;
class StoredTimeText;

// Writes CSV lines as UTF-8 (no byte-order mark, LF line ends) through a 64 KiB buffer, so
// a million readings never sit in memory as one text. A field holding a comma, a double
// quote, CR or LF is quoted with inner quotes doubled (RFC 4180); every other field is
// written exactly as given; an absent text is written "(null)", an empty one as nothing.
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
    void number(long long value);
    // A stored time: absent is "(null)"; with `times` a well-formed time becomes the
    // 12-hour CSV form, without it (the Chinese presentation) it stays as stored.
    void time(const std::optional<QString> &stored, const StoredTimeText *times);
    void endLine();

    // Writes what is buffered; false once any write failed.
    bool flush();
    // What feeds the writer failed (a store read): the output is incomplete, so flush and
    // ok answer false from now on.
    void fail() { m_ok = false; }
    bool ok() const { return m_ok; }

    // The field as it goes into the file (no separator).
    static QString field(const std::optional<QString> &value);
    static void appendField(QString &out, const std::optional<QString> &value);

private:
    void separate();
    void maybeFlush();

    QIODevice *m_device;
    QString m_buffer;
    QByteArray m_bytes;
    QStringEncoder m_encoder{QStringEncoder::Utf8};
    bool m_lineStarted = false;
    bool m_ok = true;
};
