// Stores recordings of `count` readings (first argument) one after another into the store
// under $ZOVA_HOME, printing "stored <id>" after each, until it is killed.
#include "StoreService.h"
#include "ZOVADBManager.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 200000;
    ZOVADBManager &store = StoreService::instance().writer();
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
        header.recordName = QStringLiteral("crash%1").arg(n);
        header.historyRecordCount = QString::number(count);
        const int32_t id = store.addHistoryWithDetails(header, readings);
        if (id < 0)
            return 3;
        std::printf("stored %d\n", id);
        std::fflush(stdout);
    }
}
