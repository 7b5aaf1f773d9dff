#include "ItemCsv.h"

#include "CsvWriter.h"
#include "StoredTimeText.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>

Q_LOGGING_CATEGORY(lcItemCsv, "zova.store.csv", QtInfoMsg)

void ItemCsv::writeReadings(CsvWriter &out, const std::vector<ZOVAHistoryDetailModel> &readings,
                            const StoredTimeText *times)
{
    long long k = 0;
    for (const ZOVAHistoryDetailModel &r : readings) {
        out.number(++k);
        out.text(r.valueName);
        out.text(r.valueType);
        out.text(r.valueExtra);
        out.time(r.recordTime, times);
        out.endLine();
    }
}

void ItemCsv::writeRecording(CsvWriter &out, const ZOVAHistoryModel &recording,
                             const std::vector<ZOVAHistoryDetailModel> &readings, const StoredTimeText *times)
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
    writeReadings(out, readings, times);
}

void ItemCsv::writeProjectRecord(CsvWriter &out, const ZOVAEngineerRecordModel &record,
                                 const std::vector<ZOVAHistoryDetailModel> &readings, const StoredTimeText *times)
{
    out.rawLine(u"Name,RecordRate,RecordSize,HistoryDate,HistoryGPS\n");
    out.text(record.engineerRecordName);
    out.text(record.engineerRecordRate);
    out.text(record.engineerRecordSize);
    out.text(record.engineerRecTime);
    out.text(record.engineerRecGPS);
    out.endLine();
    out.rawLine(u"ID,valueName,function,value,recordTime\n");
    writeReadings(out, readings, times);
}

void ItemCsv::writeProject(CsvWriter &out, const ZOVAEngineerModel &project, const StoredTimeText *times,
                           const ReadingLoader &readingsFor)
{
    out.rawLine(u"ProjectID,ProjectName,Introducation,CreateTime,ModifyTime\n");
    out.number(project.engineerID);
    out.text(project.engineerName);
    out.text(project.engineerIntroduction);
    out.time(project.engineerCreateTime, times);
    out.time(project.engineerModifyTime, times);
    out.endLine();
    if (!project.engineerRecordArray)
        return;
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
        if (record.engineerRecDataArray && !record.engineerRecDataArray->empty())
            writeReadings(out, *record.engineerRecDataArray, times);
        else if (readingsFor)
            writeReadings(out, readingsFor(record), times);
    }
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
