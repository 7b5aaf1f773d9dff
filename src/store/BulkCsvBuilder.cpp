/*
 * Turns the store's rows into two CSV texts by walking sorted cursors side by side: the outer
 * cursor gives a recording or project, and the inner ones move forward to the rows that belong to
 * it and never go back. This works only while the statements sort by the same ids the loops
 * compare. Each reading written passes through tick, which counts it and may end the build. The
 * count and the stop flag are members that no write resets, so one builder used for both texts
 * reports one running total.
 */
#include "BulkCsvBuilder.h"

#include "CsvWriter.h"
#include "Logging.h"
#include "FMDatabase.h"
#include "SqlCursor.h"
#include "ZOVADBManager.h"

#include <sqlite3.h>

#include <QIODevice>

namespace {

constexpr qint64 kTickEvery = 512;

const QString kRecordingHeader = QStringLiteral(
    "HistroryID,HistoryRecordName,HistoryRecordMode,sampleRate,sampleSize,recordDate,recordType,recordFun,gps\n");
const QString kReadingHeader = QStringLiteral("ID,valueName,function,value,recordTime\n");
const QString kProjectHeader =
    QStringLiteral("EngineerID,EngineerName,EngineerIntroduction,EngineerCreateTime,EngineerModifyTime\n");
const QString kProjectRecordHeader =
    QStringLiteral("ID,RecordName,RecordNote,RecordType,RecordGps,RecordRate,RecordSize,RecordTime \n");

} // namespace

BulkCsvBuilder::BulkCsvBuilder(bool chineseDates, const QLocale &locale) : m_times(locale), m_chineseDates(chineseDates)
{
}

qint64 BulkCsvBuilder::countReadings(ZOVADBManager &store)
{
    // The first count matches the recording readings, the second joins on both project id and
    // record id and also asks that the project exists. That is stricter than kProjectReadingsSql,
    // but equals what writeProjects puts out, since its merge skips the rows that find no record
    // or project.
    SqlCursor count(*store.database(), "SELECT (SELECT count(*) FROM tb_History_detail WHERE historyRecordID IN "
                     "(SELECT historyRecordID FROM tb_History) AND historyRecordID <> -1) + (SELECT count(*) FROM tb_History_detail d JOIN "
                     "tb_Engineer_record r ON d.engineerID = r.engineerID AND d.engineerRecordID = r.engineerRecordID "
                     "WHERE r.engineerID IN (SELECT engineerID FROM tb_Engineer) AND d.engineerID <> -1)", "bulk export");
    return count.next() ? count.integer(0) : 0;
}

bool BulkCsvBuilder::tick(const Tick &tick)
{
    // The callback is first asked at reading 512, then at 1024 and so on, with the count including
    // the current reading. Once m_stopped is set it stays set, so a later write with this builder
    // ends at its first reading.
    ++m_written;
    if (tick && m_written % kTickEvery == 0 && !tick(m_written))
        m_stopped = true;
    return !m_stopped;
}

bool BulkCsvBuilder::writeRecordings(ZOVADBManager &store, QIODevice *device, const Tick &progress)
{
    FMDatabase &db = *store.database();
    SqlCursor headers(db, "SELECT historyRecordID, recordName, recordMode, sampleRate, sampleSize, recordDate, "
                       "recordType, recordFunction, gps FROM tb_History ORDER BY historyRecordID", "bulk export");
    SqlCursor readings(db, kRecordingReadingsSql, "bulk export");
    if (headers.failed() || readings.failed())
        return false;
    // A null pointer tells CsvWriter to leave times as stored.
    const StoredTimeText *times = m_chineseDates ? nullptr : &m_times;
    CsvWriter out(device);
    // Puts the cursor on its first row; the loops below test have() before they advance, so
    // without this call no reading would be written.
    readings.next();
    while (headers.next()) {
        const qint64 id = headers.integer(0);
        out.rawLine(kRecordingHeader);
        out.number(id);
        for (int c = 1; c <= 3; ++c)
            out.text(headers.utf8(c));
        out.number(headers.int32(4));
        out.time(headers.utf8(5), times);
        for (int c = 6; c <= 8; ++c)
            out.text(headers.utf8(c));
        out.endLine();
        out.rawLine(kReadingHeader);
        // Passes over readings that sort before this recording, so that one without a matching
        // header can't block those after it.
        while (readings.have() && readings.integer(0) < id)
            readings.next();
        // The number in the first column is the position within the recording, not a stored id,
        // and starts again at 1 for the next one.
        for (qint64 n = 1; readings.have() && readings.integer(0) == id; ++n, readings.next()) {
            out.number(n);
            out.text(readings.utf8(1));
            out.text(readings.utf8(2));
            out.text(readings.utf8(3));
            out.time(readings.utf8(4), times);
            out.endLine();
            // On this early return the writer's destructor still flushes its buffer, so the device
            // is left with a partial text.
            if (!tick(progress))
                return false;
        }
        if (!out.ok())
            return false;
    }
    // The cursors are asked again because a read can fail after the first check, and a text cut
    // short by that must not count as whole. The flush comes first, as up to a full buffer may
    // still be waiting.
    return out.flush() && !headers.failed() && !readings.failed();
}

bool BulkCsvBuilder::writeProjects(ZOVADBManager &store, QIODevice *device, const Tick &progress)
{
    FMDatabase &db = *store.database();
    SqlCursor projects(db, "SELECT engineerID, engineerName, engineerIntroduction, engineerCreatTime, engineerModifyTime "
                        "FROM tb_Engineer ORDER BY engineerID", "bulk export");
    SqlCursor records(db, "SELECT engineerID, engineerRecordID, engineerRecordName, engineerRecordNote, "
                       "engineerRecordType, engineerRecGPS, engineerRecordRate, engineerRecordSize, engineerRecTime "
                       "FROM tb_Engineer_record ORDER BY engineerID, engineerRecordID", "bulk export");
    SqlCursor readings(db, kProjectReadingsSql, "bulk export");
    if (projects.failed() || records.failed() || readings.failed())
        return false;
    const StoredTimeText *times = m_chineseDates ? nullptr : &m_times;
    CsvWriter out(device);
    records.next();
    readings.next();
    // Reads the current row, so both uses below test have() first.
    auto readingKey = [&] { return std::pair(readings.integer(0), readings.integer(1)); };
    while (projects.next()) {
        const qint64 project = projects.integer(0);
        out.rawLine(kProjectHeader);
        out.number(project);
        out.text(projects.utf8(1));
        out.text(projects.utf8(2));
        out.time(projects.utf8(3), times);
        out.time(projects.utf8(4), times);
        out.endLine();
        // Skips records whose project is not in tb_Engineer: with projects 1 and 4, a record of
        // project 2 is passed over when 4 comes up.
        while (records.have() && records.integer(0) < project)
            records.next();
        for (; records.have() && records.integer(0) == project; records.next()) {
            const std::pair key(project, records.integer(1));
            out.rawLine(kProjectRecordHeader);
            out.number(key.second);
            for (int c = 2; c <= 7; ++c)
                out.text(records.utf8(c));
            out.time(records.utf8(8), times);
            out.endLine();
            out.rawLine(kReadingHeader);
            // Pairs compare by project first, then by record. The readings statement filters on
            // the record id alone, so a row (1, 9) can arrive though project 1 has no record 9; at
            // key (2, 1) it sorts lower and is skipped.
            while (readings.have() && readingKey() < key)
                readings.next();
            for (qint64 n = 1; readings.have() && readingKey() == key; ++n, readings.next()) {
                out.number(n);
                out.text(readings.utf8(2));
                out.text(readings.utf8(3));
                out.text(readings.utf8(4));
                out.time(readings.utf8(5), times);
                out.endLine();
                if (!tick(progress))
                    return false;
            }
            // Write errors are looked for after each record; those of a project without records
            // show up later, at the latest in the final flush.
            if (!out.ok())
                return false;
        }
    }
    return out.flush() && !projects.failed() && !records.failed() && !readings.failed();
}
