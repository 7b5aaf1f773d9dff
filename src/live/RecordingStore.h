#pragma once

#include "RecordingSave.h"
#include "ZOVAEngineerRecordModel.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QObject;
class ZOVADBManager;

// What a recording needs of the record store. A finished recording goes in one way: from its
// outbox file through the store service. The other calls run in tasks on the service's
// writer, on the store they are handed. Tests pass a fake to see every call or to make one
// fail.
class RecordingStore
{
public:
    virtual ~RecordingStore() = default;
    // From `outboxFile`, or, where the outbox could not be written, from `inMemory` (with its
    // readings). `answered(true)` once it is in the store; false: it waits (the store did
    // not take it yet) and goes in as soon as the store takes it, or at the next start.
    virtual void saveRecording(const QString &outboxFile, RecordingSave inMemory, QObject *context,
                               std::function<void(bool stored)> answered);
    // The app quits: the recordings handed over and not yet stored get what the quit's budget
    // leaves before the store's own share (QuitShareMs where no quit budget runs), as long as
    // the quit waits for the application's thread pool.
    // One that does not is said on the console, and noted beside its outbox file for the
    // next start, with why.
    virtual void awaitAtQuit();
    static constexpr int QuitShareMs = 400;
    virtual bool delEngineerRecordWithEngineerRecordID(ZOVADBManager &db, int32_t engineerRecordID);
    virtual std::vector<ZOVAEngineerRecordModel> getEngineerRecordsByEngineerID(ZOVADBManager &db, int32_t engineerID);
    virtual bool modifyEngineerRecordCount(ZOVADBManager &db, int32_t engineerID, const std::optional<QString> &count);
    virtual bool modifyEnineerRecordFunction(ZOVADBManager &db, const std::optional<QString> &function,
                                             int32_t engineerRecordID);

    static RecordingStore &database();
};
