// Stores recordings of `count` readings (first argument) one after another into the store
// under $ZOVA_HOME, named `prefix` (second argument, "crash" by default) and their number,
// printing "stored <id>" after each, until it is killed. With ZOVA_NO_SHARED_MEMORY set it
// runs as on a home without shared memory maps, as the test that started it does.
// "delete recording|project|record ID [RECORD]" instead deletes that item through the store
// service's writer as the app does, printing "deleting" before and "deleted" after.
#include "FaultyVfs.h"
#include "FMDatabase.h"
#include "StoreTestAccess.h"
#include "StoreService.h"
#include "ZOVADBManager.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    FaultyVfs vfs;
    if (qEnvironmentVariableIsSet("ZOVA_NO_SHARED_MEMORY"))
        vfs.set(FaultyVfs::Fault::NoSharedMemory);
    if (argc > 3 && QByteArray(argv[1]) == "delete") {
        const QByteArray kind(argv[2]);
        const int32_t id = QByteArray(argv[3]).toInt();
        const int32_t record = argc > 4 ? QByteArray(argv[4]).toInt() : -1;
        if (!StoreTestAccess::writer().database()->sqliteHandle())
            return 2;
        std::printf("deleting\n");
        std::fflush(stdout);
        bool ok = false;
        StoreService::instance().writeAndWait([&](ZOVADBManager &db) {
            ok = kind == "project"  ? db.delEngineerWithEngineerID(id)
                 : kind == "record" ? db.delEngineerRecordWithReadings(id, record)
                                    : db.delHistoryByHistoryRecordID(id);
        });
        std::printf(ok ? "deleted\n" : "refused\n");
        std::fflush(stdout);
        return ok ? 0 : 3;
    }
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 200000;
    const QString prefix = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("crash");
    ZOVADBManager &store = StoreTestAccess::writer();
    if (!store.createAllTableNeeded())
        return 2;
    // Built once, so the program spends nearly all its time inside store transactions.
    std::vector<ZOVAHistoryDetailModel> readings(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        readings[size_t(i)].value = float(i);
        readings[size_t(i)].recordNumble = i;
        readings[size_t(i)].valueName = QStringLiteral("crash_%1").arg(i + 1);
        readings[size_t(i)].valueUnit = QStringLiteral("V");
    }
    for (int n = 0;; ++n) {
        ZOVAHistoryModel header;
        header.recordName = prefix + QString::number(n);
        header.historyRecordCount = QString::number(count);
        const int32_t id = store.addHistoryWithDetails(header, readings);
        if (id < 0)
            return 3;
        std::printf("stored %d\n", id);
        std::fflush(stdout);
    }
}
