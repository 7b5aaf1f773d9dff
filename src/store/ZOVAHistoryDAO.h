#pragma once

#include "BaseDao.h"
#include "HistoryHeaderList.h"
#include "ZOVAHistoryDetailModel.h"
#include "ZOVAHistoryModel.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class ZOVAHistoryDetailDAO;

// Recording headers (tb_History). Lists hold at most 10000 headers, oldest first; the
// readings attached to listed headers are loaded in full.
class ZOVAHistoryDAO : public BaseDao
{
public:
    // Its readings go through `details`, on the same connection.
    ZOVAHistoryDAO(std::shared_ptr<FMDatabase> db, ZOVAHistoryDetailDAO &details);

    // `ok`, where given, is false when the read failed (the list then holds what was read).
    std::vector<ZOVAHistoryModel> getAllHistory(bool *ok = nullptr);
    // The first `count` of getAllHistory(), in its order.
    std::vector<ZOVAHistoryModel> getFirstHistory(int32_t count, bool *ok = nullptr);
    // The first `count` headers of getAllHistory(), or of one type's headers, in that order,
    // as a list screen holds them (the type is bound).
    HistoryHeaderList getHistoryHeaderList(const std::optional<QString> &recordType, int32_t count = kPageSize,
                                           bool *ok = nullptr);
    std::vector<ZOVAHistoryModel> getAllHistorywithArray();
    // The type is bound, never written into the statement.
    std::vector<ZOVAHistoryModel> getHistoryByRecordType(const QString &recordType);
    // The headers of one type without their readings, and how many readings each holds
    // (each header's count text; counted from the readings only where that is no number).
    std::vector<ZOVAHistoryModel> getHistoryHeadersByRecordType(const QString &recordType, bool *ok = nullptr);
    QHash<int32_t, int64_t> getReadingCountsByRecordType(const QString &recordType, bool *ok = nullptr);
    // A missing id gives a fresh model (id 0) without a readings list.
    ZOVAHistoryModel getHistoryByHistoryRecordID(int32_t historyRecordID);
    // The same without its readings (no readings list).
    ZOVAHistoryModel getHistoryHeaderByHistoryRecordID(int32_t historyRecordID);
    // Readings, then the header, in one transaction; false (and nothing deleted) on failure.
    bool delHistoryByHistoryRecordID(int32_t historyRecordID);
    // Stores the header and, in the same transaction, the readings it carries as they
    // are. Answers the new header's id, or -1 when nothing was stored.
    int32_t addHistory(const ZOVAHistoryModel &history);
    // Stores the header and the readings of one recording in one transaction, giving the
    // readings the new header's id (and -1 as project ids). The header's own readings list
    // is not used. Answers the new id, or -1 when nothing was stored.
    int32_t addHistoryWithDetails(const ZOVAHistoryModel &history, const std::vector<ZOVAHistoryDetailModel> &details);

    static ZOVAHistoryModel modelFromRow(const QVariantMap &row);

    // The header alone (its own readings list is not used); the new id, or -1.
    int64_t insertHeader(const ZOVAHistoryModel &history);
    // A header lost to damage put back under its own id (its readings still carry it).
    bool restoreHeader(int32_t historyRecordID, const ZOVAHistoryModel &history);
    bool modifyHistoryRecordCount(int32_t historyRecordID, const QString &count);
    bool hasHistory(int32_t historyRecordID, bool *ok);

private:
    void attachDetails(std::vector<ZOVAHistoryModel> &list);
    // The first page of a "select *" of headers.
    std::vector<ZOVAHistoryModel> headers(const QString &sql, const QVariantList &arguments, bool *ok);
    FMRows headerRows(int32_t historyRecordID);
    static FMColumnValues headerColumns(const ZOVAHistoryModel &history);
    // The header, then what `addReadings` stores under its new id, in one transaction.
    int32_t addHeaderWith(const ZOVAHistoryModel &history, const std::function<bool(int32_t id)> &addReadings);

    ZOVAHistoryDetailDAO &m_details;
};
