/*
 * Opens the shared viewer on a project record, taking the readings the record already carries
 * ahead of those kept from an earlier opening.
 */
#include "ZOVAEngineerDetailDataController.h"

namespace {
std::shared_ptr<std::vector<ZOVAHistoryDetailModel>> readingsOf(const ZOVAEngineerRecordModel &record)
{
    // A missing and an empty array both give null; otherwise the viewer gets its own copy, apart
    // from the record's array.
    if (!record.engineerRecDataArray || record.engineerRecDataArray->empty())
        return {};
    return std::make_shared<std::vector<ZOVAHistoryDetailModel>>(*record.engineerRecDataArray);
}
} // namespace

ZOVAEngineerDetailDataController::ZOVAEngineerDetailDataController(const ZOVAEngineerRecordModel &record,
                                                                   std::shared_ptr<const ReadingColumns> kept,
                                                                   QWidget *parent)
    : ZOVAHistoryDetailController(ViewerSubject::ofRecord(record), readingsOf(record), parent)
{
    if (!readings())
        useStoredReadings(std::move(kept));
    setTitle(record.engineerRecordName.value_or(QString()));
}
