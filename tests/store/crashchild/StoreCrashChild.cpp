// Stores recordings of `count` readings (first argument) one after another into the store
// under $ZOVA_HOME, named `prefix` (second argument, "crash" by default) and their number,
// printing "stored <id>" after each, until it is killed. With ZOVA_NO_SHARED_MEMORY set it
// runs as on a home without shared memory maps, as the test that started it does.
// "delete recording|project|record ID [RECORD]" instead deletes that item through the store
// service's writer as the app does, printing "deleting" before and "deleted" after.
// "build DID N kill|quit" runs the store's index build as the app does, in chunks of 500 rows,
// and once its step number DID (IndexedCopyBuild::Did) has come N times is killed there or
// quits (printing "quit" and whether the store closed whole).
#include "FaultyVfs.h"
#include "FMDatabase.h"
#include "IndexedCopyBuild.h"
#include "StoreTestAccess.h"
#include "StoreService.h"
#include "ZOVADBManager.h"

#include <QCoreApplication>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <future>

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
    if (argc > 4 && QByteArray(argv[1]) == "build") {
        const int wanted = QByteArray(argv[2]).toInt();
        const int times = QByteArray(argv[3]).toInt();
        const bool kill = QByteArray(argv[4]) == "kill";
        if (!StoreTestAccess::writer().database()->sqliteHandle())
            return 2;
        IndexedCopyBuild::setChunkRows(500);
        auto seen = std::make_shared<std::atomic<int>>(0);
        auto quitBegun = std::make_shared<std::promise<void>>();
        IndexedCopyBuild::setObserver([=](sqlite3 *, IndexedCopyBuild::Did did) {
            if (int(did) != wanted || ++*seen != times)
                return;
            std::printf("at %d\n", wanted);
            std::fflush(stdout);
            if (kill)
                std::raise(SIGKILL);
            QMetaObject::invokeMethod(qApp, [quitBegun] {
                quitBegun->set_value();
                const bool whole = StoreService::instance().shutdown();
                std::printf("quit %d\n", whole ? 1 : 0);
                std::fflush(stdout);
                qApp->exit(0);
            });
            quitBegun->get_future().wait();
        });
        StoreService::instance().buildIndexes(qApp, [] {
            std::printf("built\n");
            std::fflush(stdout);
            qApp->exit(0);
        });
        return app.exec();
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
