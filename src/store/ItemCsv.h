#pragma once

#include "ReadingColumns.h"
#include "ZOVAEngineerModel.h"
#include "ZOVAEngineerRecordModel.h"
#include "ZOVAHistoryDetailModel.h"
#include "ZOVAHistoryModel.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <initializer_list>
#include <vector>

class CsvWriter;
class StoredTimeText;
class ZOVADBManager;

// The three per-item CSVs: one recording, one project record, one project with its
// records. Header texts are written as the files have always had them ("Introducation",
// the blank before the line end of the record header). `times` null means the Chinese
// presentation: reading and project times stay as stored; otherwise they take the 12-hour
// form. Header dates of recordings and records are never converted.
class ItemCsv
{
public:
    static void writeRecording(CsvWriter &out, const ZOVAHistoryModel &recording,
                               const std::vector<ZOVAHistoryDetailModel> &readings, const StoredTimeText *times);
    static void writeRecording(CsvWriter &out, const ZOVAHistoryModel &recording, const ReadingColumns &readings,
                               const StoredTimeText *times);
    static void writeProjectRecord(CsvWriter &out, const ZOVAEngineerRecordModel &record,
                                   const std::vector<ZOVAHistoryDetailModel> &readings, const StoredTimeText *times);
    static void writeProjectRecord(CsvWriter &out, const ZOVAEngineerRecordModel &record,
                                   const ReadingColumns &readings, const StoredTimeText *times);
    // `readingsFor` gives the readings of a record that carries none (loaded for the export).
    using ReadingLoader = std::function<std::vector<ZOVAHistoryDetailModel>(const ZOVAEngineerRecordModel &)>;
    static void writeProject(CsvWriter &out, const ZOVAEngineerModel &project, const StoredTimeText *times,
                             const ReadingLoader &readingsFor);

    // The same texts with the readings streamed from the record store as they are stored
    // (an empty displayed value stays empty), never held in memory whole. They are read
    // through `store`, the store a task was handed (a snapshot reader's: one consistent
    // state, while saves go on). False, with a log line, when the read failed (the writer is
    // then failed too, so writeFile keeps the old file).
    static bool writeStoredRecording(ZOVADBManager &store, CsvWriter &out, const ZOVAHistoryModel &recording,
                                     const StoredTimeText *times);
    static bool writeStoredProjectRecord(ZOVADBManager &store, CsvWriter &out, const ZOVAEngineerRecordModel &record,
                                         const StoredTimeText *times);
    // Every record's readings come from the store, also where the record carries some.
    static bool writeStoredProject(ZOVADBManager &store, CsvWriter &out, const ZOVAEngineerModel &project,
                                   const StoredTimeText *times);

    // The statement the stored readings are read with, for an owner condition such as
    // these (ids bound in their order).
    static constexpr const char *kRecordingReadings = "historyRecordID = ? and historyRecordID <> -1";
    // The page cache a project CSV reads with, as PRAGMA cache_size takes it (negative: KiB):
    // 64 MiB, room for the pages of a project of about a million readings.
    static constexpr int kProjectCsvCacheSize = -65536;
    static constexpr const char *kProjectRecordReadings = "engineerID = ? and engineerRecordID = ? and engineerID <> -1";
    static QByteArray readingsSql(const char *where);

    // Builds into `path` atomically (QSaveFile): the old file stays whole unless every byte
    // of the new one was written. False, with a log line, on any failure.
    static bool writeFile(const QString &path, const std::function<void(CsvWriter &)> &build);

private:
    static void writeReadings(CsvWriter &out, const std::vector<ZOVAHistoryDetailModel> &readings,
                              const StoredTimeText *times);
    static void writeReadings(CsvWriter &out, const ReadingColumns &readings, const StoredTimeText *times);
    // The owner's stored readings (`where` names the owner columns, bound to `owner`).
    static bool writeStoredReadings(ZOVADBManager &store, CsvWriter &out, const char *where,
                                    std::initializer_list<int32_t> owner, const StoredTimeText *times);
    static void writeRecordingHead(CsvWriter &out, const ZOVAHistoryModel &recording);
    static void writeProjectRecordHead(CsvWriter &out, const ZOVAEngineerRecordModel &record);
    // The project's lines; `readingsOf` writes each record's readings.
    static bool writeProjectWith(CsvWriter &out, const ZOVAEngineerModel &project, const StoredTimeText *times,
                                 const std::function<bool(const ZOVAEngineerRecordModel &)> &readingsOf);
};
