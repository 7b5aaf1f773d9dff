/*
 * Fills models with fixed values and saves them through the shared StoreService writer, handing
 * back the new row's id. Detail lists are built in memory first and then passed to addRecording()
 * or addProjectRecord(); the latter also needs the id that addProject() returned.
 */
#pragma once

#include "StoreService.h"
#include "ZOVADBManager.h"

#include <QString>

#include <gtest/gtest.h>

#include <vector>

// A small store for the bulk export tests.
namespace BulkStore {

inline ZOVAHistoryDetailModel reading(const QString &name, const QString &value, std::optional<QString> time)
{
    ZOVAHistoryDetailModel r;
    r.valueName = name;
    r.valueType = QStringLiteral("DCV");
    r.valueExtra = value;
    r.valueUnit = QStringLiteral("V");
    r.recordTime = std::move(time);
    // No owner yet: the reading is built before the row it will belong to has an id.
    r.historyRecordID = -1;
    r.engineerID = -1;
    r.engineerRecordID = -1;
    return r;
}

inline std::vector<ZOVAHistoryDetailModel> readings(int count, const QString &time = QStringLiteral("2014-03-05 14:05:00"))
{
    std::vector<ZOVAHistoryDetailModel> list;
    // Names count from 1 and values from 0, so a count of 3 ends with P3 at 2.00. All share one
    // time, and a count of 0 gives an empty list.
    for (int i = 0; i < count; ++i)
        list.push_back(reading(QStringLiteral("P%1").arg(i + 1), QStringLiteral("%1.00").arg(i), time));
    return list;
}

inline int32_t addRecording(const std::optional<QString> &name, const std::vector<ZOVAHistoryDetailModel> &details,
                            const std::optional<QString> &date = QStringLiteral("2014-03-05 14:05:00"))
{
    ZOVAHistoryModel h;
    h.recordName = name;
    h.recordMode = QStringLiteral("Auto");
    h.sampleRate = QStringLiteral("1");
    h.sampleSize = 5;
    h.recordDate = date;
    h.recordType = QStringLiteral("V");
    h.recordFunction = QStringLiteral("DCV");
    h.gps = QStringLiteral("Main St 1");
    const int32_t id = StoreService::instance().writer().addHistoryWithDetails(h, details);
    // EXPECT, since ASSERT cannot be used in a function that returns a value; after a failure the
    // caller still gets the bad id.
    EXPECT_GT(id, 0);
    return id;
}

inline int32_t addProject(const QString &name, const std::optional<QString> &intro)
{
    ZOVAEngineerModel e;
    e.engineerName = name;
    e.engineerIntroduction = intro;
    e.engineerCreateTime = QStringLiteral("2014-03-05 09:00:00");
    e.engineerModifyTime = QStringLiteral("2014-03-05 21:30:00");
    const int32_t id = StoreService::instance().writer().addEngineerWithModel(e);
    EXPECT_GT(id, 0);
    return id;
}

inline int32_t addProjectRecord(int32_t project, const QString &name, const std::vector<ZOVAHistoryDetailModel> &details)
{
    ZOVAEngineerRecordModel r;
    r.engineerID = project;
    r.engineerRecordName = name;
    r.engineerRecordNote = QStringLiteral("note");
    r.engineerRecordType = QStringLiteral("V");
    r.engineerRecGPS = QStringLiteral("gps");
    r.engineerRecordRate = QStringLiteral("1");
    r.engineerRecordSize = QStringLiteral("5");
    r.engineerRecTime = QStringLiteral("2014-03-05 00:15:00");
    const int32_t id = StoreService::instance().writer().addEngineerRecordWithModel(r);
    EXPECT_GT(id, 0);
    // The details need the id from the insert above, so they go in a second call; with none, the
    // record is left without readings.
    if (!details.empty()) {
        EXPECT_TRUE(StoreService::instance().writer().addEngineerRecordDetails(project, id, details));
    }
    return id;
}

} // namespace BulkStore
