#pragma once

#include "StoredTimeText.h"

#include <QtGlobal>

#include <functional>
#include <optional>

class QIODevice;
class ZOVADBManager;

// The two texts of the bulk export, streamed from the record store row by row into a
// buffered writer, so memory stays flat however many readings the store holds. They read
// through the store a task was handed (a snapshot reader's: one consistent state, while
// saves go on). Every
// recording and every project is read (no list cap). A NULL text is an empty field; a
// stored time that does not parse is written as stored.
//
// All-recordings CSV, per recording: the header line, its data line, the reading header,
// then its readings numbered from 1. All-projects CSV, per project: the header line and
// data line, then per project record its header (with the blank before the line end),
// data line, reading header and readings numbered from 1.
class BulkCsvBuilder
{
public:
    // Called every few hundred readings with the count written so far; answer false to
    // stop the build (a cancelled export).
    using Tick = std::function<bool(qint64 written)>;

    // `chineseDates`: times written as stored; otherwise the 12-hour form of `locale`.
    explicit BulkCsvBuilder(bool chineseDates, const QLocale &locale = QLocale());

    // The readings the two texts will hold (the progress total).
    static qint64 countReadings(ZOVADBManager &store);

    // Each answers true when the whole text was written; false after a failed query, a
    // failed write or a stop from the tick.
    bool writeRecordings(ZOVADBManager &store, QIODevice *device, const Tick &tick = {});
    bool writeProjects(ZOVADBManager &store, QIODevice *device, const Tick &tick = {});

    // The statements the readings of the two texts are read with, in the order written.
    static constexpr const char *kRecordingReadingsSql =
        "SELECT historyRecordID, valueName, valueType, valueExtra, recordTime FROM tb_History_detail "
        "WHERE historyRecordID IN (SELECT historyRecordID FROM tb_History) AND historyRecordID <> -1 "
        "ORDER BY historyRecordID, historyDetailRecordID";
    static constexpr const char *kProjectReadingsSql =
        "SELECT engineerID, engineerRecordID, valueName, valueType, valueExtra, recordTime FROM tb_History_detail "
        "WHERE engineerRecordID IN (SELECT engineerRecordID FROM tb_Engineer_record) AND engineerID <> -1 "
        "ORDER BY engineerID, engineerRecordID, historyDetailRecordID";

    qint64 written() const { return m_written; }
    bool stopped() const { return m_stopped; }

private:
    bool tick(const Tick &tick);

    StoredTimeText m_times;
    bool m_chineseDates;
    qint64 m_written = 0;
    bool m_stopped = false;
};
