// Another program holds the record store: what is stored answers while saves wait for it,
// and the console tells the hold once as it is met and once as it ends, with its counts in
// their forms and no count that is zero.
#include "AppFixture.h"
#include "StoreTestAccess.h"

#include "DB.h"
#include "LogCapture.h"
#include "RecordStoreCheck.h"
#include "RecordingSave.h"
#include "StoreService.h"
#include "ZOVADBManager.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <optional>

#include <sqlite3.h>

namespace {

using StoreHoldTest = AppFixture;
using Answer = StoreService::SaveAnswer;

RecordingSave saveOf(const QString &name, int readings)
{
    RecordingSave save;
    save.header.recordName = name;
    save.header.recordMode = QStringLiteral("Auto");
    save.header.recordType = QStringLiteral("V");
    save.header.recordFunction = QStringLiteral("DC");
    save.header.recordDate = QStringLiteral("2026-12-12 08:00:00");
    save.header.historyRecordCount = QString::number(readings);
    for (int i = 0; i < readings; ++i) {
        ZOVAHistoryDetailModel reading;
        reading.valueName = QStringLiteral("%1 %2").arg(name).arg(i);
        reading.value = float(i);
        reading.valueUnit = QStringLiteral("V");
        reading.valueType = QStringLiteral("DC");
        save.readings.push_back(reading);
    }
    return save;
}

// Another program's write lock on the store (in its write-ahead log, readers go on).
struct OtherProgram
{
    sqlite3 *db = nullptr;
    bool hold()
    {
        return sqlite3_open(QFile::encodeName(DB::databaseFilePath()).constData(), &db) == SQLITE_OK
               && sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    void letGo()
    {
        if (db) {
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        }
        db = nullptr;
    }
    ~OtherProgram() { letGo(); }
};

QStringList names()
{
    QStringList out;
    for (const ZOVAHistoryModel &m : StoreTestAccess::writer().getAllHistory())
        out << m.recordName.value_or(QString());
    return out;
}

// The console's lines about another program's hold and its end, at the levels shown by
// default.
QStringList holdLines(const LogCapture &log)
{
    static const QStringList said{QStringLiteral("in use by another program"), QStringLiteral("does not take recordings"),
                                  QStringLiteral("is free again"), QStringLiteral("takes recordings again")};
    QStringList out;
    for (const QString &line : log.linesOfType(QtWarningMsg) + log.linesOfType(QtInfoMsg)) {
        if (std::any_of(said.cbegin(), said.cend(), [&line](const QString &s) { return line.contains(s); }))
            out << line;
    }
    return out;
}

TEST_F(StoreHoldTest, AHoldIsOneLineWhenMetAndOneWhenItEndsAndTheListAnswersMeanwhile)
{
    const QString path = DB::databaseFilePath();
    {
        ZOVADBManager &store = StoreTestAccess::writer();
        ASSERT_TRUE(store.createAllTableNeeded());
        ZOVAHistoryModel header = saveOf(QStringLiteral("stored"), 0).header;
        ASSERT_GT(store.addHistoryWithDetails(header, std::vector<ZOVAHistoryDetailModel>(2)), 0);
    }
    OtherProgram other;
    ASSERT_TRUE(other.hold());

    LogCapture log;
    QObject asker;
    QSignalSpy stored(&StoreService::instance(), &StoreService::heldSavesStored);
    // The check meets the hold, a save waits for it, the check meets it again.
    EXPECT_TRUE(RecordStoreCheck::busy(path, 50));
    std::optional<Answer> answer;
    StoreService::instance().saveRecording(saveOf(QStringLiteral("waits"), 3), &asker, [&](Answer a) { answer = a; });
    // What is stored answers while the save waits for the lock; the waiting one is not in it.
    std::optional<QStringList> listed;
    StoreService::instance().read<QStringList>(
        &asker,
        [](ZOVADBManager &db) {
            QStringList out;
            for (const ZOVAHistoryModel &m : db.getAllHistory())
                out << m.recordName.value_or(QString());
            return out;
        },
        [&](QStringList n) { listed = n; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed.has_value(); }, Timeout * 5));
    EXPECT_EQ(*listed, QStringList{QStringLiteral("stored")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, Timeout * 5));
    EXPECT_EQ(*answer, Answer::Held);
    EXPECT_EQ(StoreService::instance().heldCount(), 1);
    EXPECT_TRUE(RecordStoreCheck::busy(path, 50));

    const QStringList whileHeld = holdLines(log);
    ASSERT_EQ(whileHeld.size(), 1) << whileHeld.join(u'\n').toStdString();
    EXPECT_TRUE(whileHeld.first().contains(QStringLiteral("in use by another program"))) << whileHeld.first().toStdString();

    other.letGo();
    EXPECT_FALSE(RecordStoreCheck::busy(path, 50)); // the check finds it free first
    ASSERT_TRUE(QTest::qWaitFor([&] { return stored.count() > 0; }, Timeout * 5));
    StoreService::instance().waitForPendingWork();
    EXPECT_EQ(names(), (QStringList{QStringLiteral("stored"), QStringLiteral("waits")}));
    const QStringList all = holdLines(log);
    ASSERT_EQ(all.size(), 2) << all.join(u'\n').toStdString();
    EXPECT_TRUE(all.last().contains(QStringLiteral("1 recording that waited is saved"))) << all.last().toStdString();

    // A second hold is told afresh, and a quit during it names no count that is zero.
    log.clear();
    ASSERT_TRUE(other.hold());
    EXPECT_TRUE(RecordStoreCheck::busy(path, 50));
    StoreService::instance().shutdown();
    other.letGo();
    const QStringList second = holdLines(log);
    ASSERT_EQ(second.size(), 1) << second.join(u'\n').toStdString();
    for (const QString &line : log.lines()) {
        for (const char *zero : {": 0", "0 changes", "0 recordings"})
            EXPECT_FALSE(line.contains(QLatin1String(zero))) << line.toStdString();
    }
}

} // namespace
