#pragma once

#include "ZOVAEngineerModel.h"
#include "ZOVAEngineerRecordModel.h"

#include <cstdint>
#include <vector>

class ZOVADBManager;

// What the project detail screen asks of the record store, each call run on the store's
// worker (through the store it was handed) and returning all the screen shows after it, so
// the answer needs no second trip.
class ProjectDetailStore
{
public:
    struct Answer
    {
        bool stored = false;         // the write went in
        int32_t recordID = -1;       // the added record's id
        ZOVAEngineerModel project;   // as stored afterwards, its records included (id 0 when gone)
    };

    // The project's records, oldest first.
    static std::vector<ZOVAEngineerRecordModel> records(ZOVADBManager &store, int32_t engineerID);
    // The record's readings, then the record; the project's count is rewritten either way.
    static Answer deleteRecord(ZOVADBManager &store, int32_t engineerID, int32_t engineerRecordID);
    // The record, then the project's change time (its record's time) and count; nothing but
    // the record when it is refused.
    static Answer addRecord(ZOVADBManager &store, const ZOVAEngineerRecordModel &record);

private:
    // The project as stored, its count text rewritten to its number of records.
    static ZOVAEngineerModel projectWithCount(ZOVADBManager &store, int32_t engineerID);
};
