#pragma once

#include "RecordStoreCheck.h"
#include "StoreSalvage.h"

#include <QDateTime>
#include <QString>

class StoreService;

// The renewal of a damaged store on the store service's writer (the check's, or a save's that
// met the damage): the file goes aside as found, a fresh store gets every row that can still
// be read from it, and the outbox's recordings stored since the start go in again.
class StoreRenewal
{
public:
    explicit StoreRenewal(StoreService &service) : m_service(service) {}
    // On the writer. `moved` receives how many recordings of the outbox were queued again.
    RecordStoreCheck::Result onWriter(const QString &path, const QDateTime &now, RecordStoreCheck::Problem problem,
                                      int *moved, const StoreSalvage::Stop &stop = {});
    // StoreService::renewDamaged: from the check's thread, after the writes asked before.
    RecordStoreCheck::Result afterWrites(const QString &path, const QDateTime &now, RecordStoreCheck::Problem problem,
                                         int *moved, quint64 renewalsSeen, const StoreSalvage::Stop &stop);

private:
    StoreService &m_service;
};
