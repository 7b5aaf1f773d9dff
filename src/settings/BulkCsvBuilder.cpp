/*
 * Streams recordings and projects with their readings from SQLite to a device as CSV, row by row.
 * Each writer runs one sorted query per level and merges them: the outer cursor sets the current
 * key, and the inner cursors only move forward to meet it. The ORDER BY clauses and the key
 * comparisons must therefore agree. Both writers count readings through tick, which can stop the
 * export.
 */
#include "BulkCsvBuilder.h"

#include "BaseDao.h"
#include "CsvWriter.h"
#include "FMDatabase.h"
#include "Logging.h"
#include "StoreLock.h"

#include <sqlite3.h>

#include <QIODevice>

namespace {

// Readings between two progress calls. A stop request is noticed only at such a call, so up to 512
// more readings may be written first.
constexpr qint64 kTickEvery = 512;

// Each header carries its own line end. Its columns must keep the order in which the writers put
// out the fields.
const QString kRecordingHeader = QStringLiteral(
    "HistroryID,HistoryRecordName,HistoryRecordMode,sampleRate,sampleSize,recordDate,recordType,recordFun,gps\n");
const QString kReadingHeader = QStringLiteral("ID,valueName,function,value,recordTime\n");
const QString kProjectHeader =
    QStringLiteral("EngineerID,EngineerName,EngineerIntroduction,EngineerCreateTime,EngineerModifyTime\n");
const QString kProjectRecordHeader =
    QStringLiteral("ID,RecordName,RecordNote,RecordType,RecordGps,RecordRate,RecordSize,RecordTime \n");

// One prepared statement stepped row by row; finalised with the object.
class Cursor
{
public:
    Cursor(sqlite3 *db, const char *sql)
    {
        // On failure the statement stays null, which next() treats as no rows and sqlite3_finalize
        // accepts.
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
            qCWarning(lcStore) << "bulk export query failed:" << sqlite3_errmsg(db);
            m_failed = true;
        }
    }
    ~Cursor() { sqlite3_finalize(m_stmt); }
    Cursor(const Cursor &) = delete;
    Cursor &operator=(const Cursor &) = delete;

    bool next()
    {
        // Stepping a finished statement again would restart it from the first row, so the end is
        // remembered.
        if (!m_stmt || m_done)
            return m_have = false;
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return m_have = true;
        if (rc != SQLITE_DONE) {
            qCWarning(lcStore) << "bulk export read failed:" << sqlite3_errstr(rc);
            m_failed = true;
        }
        // An error ends the cursor just as the last row does. Loops cannot tell the two apart, so
        // callers have to ask failed() afterwards.
        m_done = true;
        return m_have = false;
    }
    bool have() const { return m_have; }
    bool failed() const { return m_failed; }
    // The column readers are valid only while have() is true.
    qint64 integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    int int32(int column) const { return sqlite3_column_int(m_stmt, column); }
    // NULL reads as the empty text.
    QString text(int column) const
    {
        // The text is fetched before its length: SQLite converts the value to UTF-8 first, and the
        // byte count then refers to that form. The bytes are copied into the QString before the
        // next step can invalidate them.
        const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        return bytes ? QString::fromUtf8(bytes, sqlite3_column_bytes(m_stmt, column)) : QString();
    }

private:
    sqlite3_stmt *m_stmt = nullptr;
    bool m_have = false;
    bool m_done = false;
    bool m_failed = false;
};

sqlite3 *storeHandle()
{
    auto db = BaseDao::sharedDatabase();
    return db ? db->sqliteHandle() : nullptr;
}

} // namespace

BulkCsvBuilder::BulkCsvBuilder(bool chineseDates, const QLocale &locale) : m_times(locale), m_chineseDates(chineseDates)
{
}

qint64 BulkCsvBuilder::countReadings()
{
    StoreGuard guard(StoreLock::mutex());
    sqlite3 *db = storeHandle();
    if (!db)
        return 0;
    // Adds the readings of existing recordings to those of project records whose project exists,
    // the same rows the two writers put out. Readings without such an owner are left out, so the
    // sum can serve as the progress total. A failed query gives 0.
    Cursor count(db, "SELECT (SELECT count(*) FROM tb_History_detail WHERE historyRecordID IN "
                     "(SELECT historyRecordID FROM tb_History)) + (SELECT count(*) FROM tb_History_detail d JOIN "
                     "tb_Engineer_record r ON d.engineerID = r.engineerID AND d.engineerRecordID = r.engineerRecordID "
                     "WHERE r.engineerID IN (SELECT engineerID FROM tb_Engineer))");
    return count.next() ? count.integer(0) : 0;
}

bool BulkCsvBuilder::tick(const Tick &tick)
{
    // The count runs on from one writer to the next, to match the total over both.
    ++m_written;
    // Called at 512, 1024 and so on. A stop sticks: a later writer on the same builder gives up
    // after its first reading.
    if (tick && m_written % kTickEvery == 0 && !tick(m_written))
        m_stopped = true;
    return !m_stopped;
}

bool BulkCsvBuilder::writeRecordings(QIODevice *device, const Tick &progress)
{
    // The lock is held for the whole read: in rollback-journal mode an open read would make
    // any writer fail, and with it writers wait instead.
    StoreGuard guard(StoreLock::mutex());
    sqlite3 *db = storeHandle();
    if (!db)
        return false;
    // Created after the guard, so the statements are finalised before the lock is released.
    Cursor headers(db, "SELECT historyRecordID, recordName, recordMode, sampleRate, sampleSize, recordDate, "
                       "recordType, recordFunction, gps FROM tb_History ORDER BY historyRecordID");
    Cursor readings(db, "SELECT historyRecordID, valueName, valueType, valueExtra, recordTime FROM tb_History_detail "
                        "WHERE historyRecordID IN (SELECT historyRecordID FROM tb_History) "
                        "ORDER BY historyRecordID, historyDetailRecordID");
    // Checked before anything is written, so a query that cannot be prepared leaves the device
    // untouched.
    if (headers.failed() || readings.failed())
        return false;
    const StoredTimeText *times = m_chineseDates ? nullptr : &m_times;
    CsvWriter out(device);
    // Loads the first reading, as the loops below test have() before they advance.
    readings.next();
    while (headers.next()) {
        const qint64 id = headers.integer(0);
        out.rawLine(kRecordingHeader);
        out.number(id);
        for (int c = 1; c <= 3; ++c)
            out.text(headers.text(c));
        out.number(headers.int32(4));
        out.time(headers.text(5), times);
        for (int c = 6; c <= 8; ++c)
            out.text(headers.text(c));
        out.endLine();
        out.rawLine(kReadingHeader);
        // Passes over readings with a smaller id; one left in place would block the merge for all
        // later recordings.
        while (readings.have() && readings.integer(0) < id)
            readings.next();
        // Takes the run of readings of this recording and stops on the first of the next, which
        // stays loaded for the next header. With readings of recordings 3, 3 and 7, recording 3
        // gets two lines and 7 waits. The ID column is a number restarting at 1, not the stored
        // id.
        for (qint64 n = 1; readings.have() && readings.integer(0) == id; ++n, readings.next()) {
            out.number(n);
            out.text(readings.text(1));
            out.text(readings.text(2));
            out.text(readings.text(3));
            out.time(readings.text(4), times);
            out.endLine();
            // A stop returns at once and leaves a partial file on the device.
            if (!tick(progress))
                return false;
        }
        if (!out.ok())
            return false;
    }
    // A failed read ended its loop like normal data would, so without these checks a shortened
    // export would pass as complete.
    return out.flush() && !headers.failed() && !readings.failed();
}

bool BulkCsvBuilder::writeProjects(QIODevice *device, const Tick &progress)
{
    StoreGuard guard(StoreLock::mutex());
    sqlite3 *db = storeHandle();
    if (!db)
        return false;
    Cursor projects(db, "SELECT engineerID, engineerName, engineerIntroduction, engineerCreatTime, engineerModifyTime "
                        "FROM tb_Engineer ORDER BY engineerID");
    Cursor records(db, "SELECT engineerID, engineerRecordID, engineerRecordName, engineerRecordNote, "
                       "engineerRecordType, engineerRecGPS, engineerRecordRate, engineerRecordSize, engineerRecTime "
                       "FROM tb_Engineer_record ORDER BY engineerID, engineerRecordID");
    // The filter looks at the record id alone, so readings whose project does not match can still
    // come through; the key comparison below drops them.
    Cursor readings(db, "SELECT engineerID, engineerRecordID, valueName, valueType, valueExtra, recordTime "
                        "FROM tb_History_detail WHERE engineerRecordID IN (SELECT engineerRecordID FROM "
                        "tb_Engineer_record) ORDER BY engineerID, engineerRecordID, historyDetailRecordID");
    if (projects.failed() || records.failed() || readings.failed())
        return false;
    const StoredTimeText *times = m_chineseDates ? nullptr : &m_times;
    CsvWriter out(device);
    records.next();
    readings.next();
    // Pairs compare by project first and record second, as the query sorts: (2, 9) comes before
    // (3, 1).
    auto readingKey = [&] { return std::pair(readings.integer(0), readings.integer(1)); };
    while (projects.next()) {
        const qint64 project = projects.integer(0);
        out.rawLine(kProjectHeader);
        out.number(project);
        out.text(projects.text(1));
        out.text(projects.text(2));
        out.time(projects.text(3), times);
        out.time(projects.text(4), times);
        out.endLine();
        // Skips records whose project no longer exists; their readings are passed over later by
        // the key loop.
        while (records.have() && records.integer(0) < project)
            records.next();
        for (; records.have() && records.integer(0) == project; records.next()) {
            const std::pair key(project, records.integer(1));
            out.rawLine(kProjectRecordHeader);
            out.number(key.second);
            for (int c = 2; c <= 7; ++c)
                out.text(records.text(c));
            out.time(records.text(8), times);
            out.endLine();
            out.rawLine(kReadingHeader);
            // For key (2, 5), readings at (1, 8) and (2, 4) are skipped, those at (2, 5) are
            // written below, and one at (2, 6) stays loaded for a later record.
            while (readings.have() && readingKey() < key)
                readings.next();
            for (qint64 n = 1; readings.have() && readingKey() == key; ++n, readings.next()) {
                out.number(n);
                out.text(readings.text(2));
                out.text(readings.text(3));
                out.text(readings.text(4));
                out.time(readings.text(5), times);
                out.endLine();
                if (!tick(progress))
                    return false;
            }
            // Checked after each record rather than each project, so a write error ends a large
            // project early.
            if (!out.ok())
                return false;
        }
    }
    // All three cursors are asked, since a read error at any level only looks like the end of its
    // rows.
    return out.flush() && !projects.failed() && !records.failed() && !readings.failed();
}
