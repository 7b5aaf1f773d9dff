#include "ItemCsv.h"

#include "CsvWriter.h"
#include "FMDatabase.h"
#include "SqlCursor.h"
#include "StoredTimeText.h"
#include "ZOVADBManager.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>

#include <sqlite3.h>

#include <mutex>

Q_LOGGING_CATEGORY(lcItemCsv, "zova.store.csv", QtInfoMsg)

namespace {

// One reading line: its number from 1, name, function, displayed value and time. The
// texts are QStrings (readings in memory) or UTF-8 views (readings read from the store).
template<typename Text>
void writeReading(CsvWriter &out, long long k, const Text &name, const Text &type, const Text &extra, const Text &time,
                  const StoredTimeText *times)
{
    out.number(k);
    out.text(name);
    out.text(type);
    out.text(extra);
    out.time(time, times);
    out.endLine();
}

// The first column of the statement's first row as text; empty when there is none.
QByteArray singleText(sqlite3 *handle, const char *sql)
{
    QByteArray text;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
        text = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    return text;
}

} // namespace

void ItemCsv::writeReadings(CsvWriter &out, const std::vector<ZOVAHistoryDetailModel> &readings,
                            const StoredTimeText *times)
{
    long long k = 0;
    for (const ZOVAHistoryDetailModel &r : readings)
        writeReading(out, ++k, r.valueName, r.valueType, r.valueExtra, r.recordTime, times);
}

void ItemCsv::writeReadings(CsvWriter &out, const ReadingColumns &readings, const StoredTimeText *times)
{
    std::string name, extra, time; // one buffer each for the whole list
    for (size_t i = 0; i < readings.size(); ++i)
        writeReading(out, (long long)i + 1, readings.nameUtf8(i, name), readings.typeUtf8(i),
                     readings.extraUtf8(i, extra), readings.timeUtf8(i, time), times);
}

bool ItemCsv::writeStoredReadings(ZOVADBManager &store, CsvWriter &out, const char *where,
                                  std::initializer_list<int32_t> owner, const StoredTimeText *times)
{
    SqlCursor rows(*store.database(), readingsSql(where).constData(), "CSV");
    int index = 0;
    for (int32_t id : owner)
        rows.bind(++index, id);
    long long k = 0;
    while (rows.next()) {
        writeReading(out, ++k, rows.optionalUtf8(0), rows.optionalUtf8(1), rows.optionalUtf8(2), rows.optionalUtf8(3),
                     times);
        if (!out.ok())
            return false;
    }
    if (rows.failed()) {
        out.fail();
        return false;
    }
    return true;
}

QByteArray ItemCsv::readingsSql(const char *where)
{
    return QByteArray("select valueName,valueType,valueExtra,recordTime from tb_History_detail where ") + where
           + " order by historyDetailRecordID";
}

void ItemCsv::writeRecordingHead(CsvWriter &out, const ZOVAHistoryModel &recording)
{
    out.rawLine(u"HistoryName,RecordMode,RecordRate,RecordSize,HistoryDate,HistoryGPS\n");
    out.text(recording.recordName);
    out.text(recording.recordMode);
    out.text(recording.sampleRate);
    out.number(recording.sampleSize);
    out.text(recording.recordDate);
    out.text(recording.gps);
    out.endLine();
    out.rawLine(u"recordID,valueName,function,value,recordTime\n");
}

void ItemCsv::writeProjectRecordHead(CsvWriter &out, const ZOVAEngineerRecordModel &record)
{
    out.rawLine(u"Name,RecordRate,RecordSize,HistoryDate,HistoryGPS\n");
    out.text(record.engineerRecordName);
    out.text(record.engineerRecordRate);
    out.text(record.engineerRecordSize);
    out.text(record.engineerRecTime);
    out.text(record.engineerRecGPS);
    out.endLine();
    out.rawLine(u"ID,valueName,function,value,recordTime\n");
}

void ItemCsv::writeRecording(CsvWriter &out, const ZOVAHistoryModel &recording,
                             const std::vector<ZOVAHistoryDetailModel> &readings, const StoredTimeText *times)
{
    writeRecordingHead(out, recording);
    writeReadings(out, readings, times);
}

void ItemCsv::writeRecording(CsvWriter &out, const ZOVAHistoryModel &recording, const ReadingColumns &readings,
                             const StoredTimeText *times)
{
    writeRecordingHead(out, recording);
    writeReadings(out, readings, times);
}

bool ItemCsv::writeStoredRecording(ZOVADBManager &store, CsvWriter &out, const ZOVAHistoryModel &recording,
                                   const StoredTimeText *times)
{
    writeRecordingHead(out, recording);
    return writeStoredReadings(store, out, kRecordingReadings, {recording.historyRecordID}, times);
}

void ItemCsv::writeProjectRecord(CsvWriter &out, const ZOVAEngineerRecordModel &record,
                                 const std::vector<ZOVAHistoryDetailModel> &readings, const StoredTimeText *times)
{
    writeProjectRecordHead(out, record);
    writeReadings(out, readings, times);
}

void ItemCsv::writeProjectRecord(CsvWriter &out, const ZOVAEngineerRecordModel &record,
                                 const ReadingColumns &readings, const StoredTimeText *times)
{
    writeProjectRecordHead(out, record);
    writeReadings(out, readings, times);
}

bool ItemCsv::writeStoredProjectRecord(ZOVADBManager &store, CsvWriter &out, const ZOVAEngineerRecordModel &record,
                                       const StoredTimeText *times)
{
    writeProjectRecordHead(out, record);
    return writeStoredReadings(store, out, kProjectRecordReadings,
                               {record.engineerID, record.engineerRecordID}, times);
}

bool ItemCsv::writeProjectWith(CsvWriter &out, const ZOVAEngineerModel &project, const StoredTimeText *times,
                               const std::function<bool(const ZOVAEngineerRecordModel &)> &readingsOf)
{
    out.rawLine(u"ProjectID,ProjectName,Introducation,CreateTime,ModifyTime\n");
    out.number(project.engineerID);
    out.text(project.engineerName);
    out.text(project.engineerIntroduction);
    out.time(project.engineerCreateTime, times);
    out.time(project.engineerModifyTime, times);
    out.endLine();
    if (!project.engineerRecordArray)
        return true;
    for (const ZOVAEngineerRecordModel &record : *project.engineerRecordArray) {
        out.rawLine(u"ID,RecordName,RecordNote,RecordType,RecordGps,RecordRate,RecordSize,RecordTime \n");
        out.number(record.engineerRecordID);
        out.text(record.engineerRecordName);
        out.text(record.engineerRecordNote);
        out.text(record.engineerRecordType);
        out.text(record.engineerRecGPS);
        out.text(record.engineerRecordRate);
        out.text(record.engineerRecordSize);
        out.time(record.engineerRecTime, times);
        out.endLine();
        out.rawLine(u"ID,valueName,function,value,recordTime\n");
        if (!readingsOf(record))
            return false;
    }
    return true;
}

void ItemCsv::writeProject(CsvWriter &out, const ZOVAEngineerModel &project, const StoredTimeText *times,
                           const ReadingLoader &readingsFor)
{
    writeProjectWith(out, project, times, [&](const ZOVAEngineerRecordModel &record) {
        if (record.engineerRecDataArray && !record.engineerRecDataArray->empty())
            writeReadings(out, *record.engineerRecDataArray, times);
        else if (readingsFor)
            writeReadings(out, readingsFor(record), times);
        return true;
    });
}

bool ItemCsv::writeStoredProject(ZOVADBManager &store, CsvWriter &out, const ZOVAEngineerModel &project,
                                 const StoredTimeText *times)
{
    // A project's records take turns in the readings table, so each record's pass over its
    // readings visits the pages of all the others: with the connection's usual cache every
    // page came from the file once per record (a read of the store file per reading, which
    // also slowed saves meanwhile). A cache that holds the project's pages reads each once;
    // the connection gets its own size back, and the memory with it, when the CSV is done.
    FMDatabase &db = *store.database();
    std::lock_guard guard(db.lock());
    sqlite3 *handle = db.sqliteHandle();
    const QByteArray usual = handle ? singleText(handle, "PRAGMA cache_size") : QByteArray();
    if (!usual.isEmpty())
        sqlite3_exec(handle, ("PRAGMA cache_size=" + QByteArray::number(kProjectCsvCacheSize)).constData(), nullptr,
                     nullptr, nullptr);
    const bool ok = writeProjectWith(out, project, times, [&](const ZOVAEngineerRecordModel &record) {
        return writeStoredReadings(store, out, kProjectRecordReadings,
                                   {record.engineerID, record.engineerRecordID}, times);
    });
    if (!usual.isEmpty())
        sqlite3_exec(handle, ("PRAGMA cache_size=" + usual).constData(), nullptr, nullptr, nullptr);
    return ok;
}

bool ItemCsv::writeFile(const QString &path, const std::function<void(CsvWriter &)> &build)
{
    if (path.isEmpty()) {
        qCWarning(lcItemCsv) << "no file name for the CSV";
        return false;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcItemCsv) << "cannot open" << path << file.errorString();
        return false;
    }
    bool ok;
    {
        CsvWriter writer(&file);
        build(writer);
        ok = writer.flush();
    }
    if (!ok || !file.commit()) {
        qCWarning(lcItemCsv) << "cannot write" << path << file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}
