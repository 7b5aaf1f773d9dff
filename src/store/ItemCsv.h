#pragma once

#include "ZOVAEngineerModel.h"
#include "ZOVAEngineerRecordModel.h"
#include "ZOVAHistoryDetailModel.h"
#include "ZOVAHistoryModel.h"

#include <QString>

#include <functional>
#include <vector>

class CsvWriter;
class StoredTimeText;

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
    static void writeProjectRecord(CsvWriter &out, const ZOVAEngineerRecordModel &record,
                                   const std::vector<ZOVAHistoryDetailModel> &readings, const StoredTimeText *times);
    // `readingsFor` gives the readings of a record that carries none (loaded for the export).
    using ReadingLoader = std::function<std::vector<ZOVAHistoryDetailModel>(const ZOVAEngineerRecordModel &)>;
    static void writeProject(CsvWriter &out, const ZOVAEngineerModel &project, const StoredTimeText *times,
                             const ReadingLoader &readingsFor);

    // Builds into `path` atomically (QSaveFile): the old file stays whole unless every byte
    // of the new one was written. False, with a log line, on any failure.
    static bool writeFile(const QString &path, const std::function<void(CsvWriter &)> &build);

private:
    static void writeReadings(CsvWriter &out, const std::vector<ZOVAHistoryDetailModel> &readings,
                              const StoredTimeText *times);
};
