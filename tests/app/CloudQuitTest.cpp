// With the cloud switch on, the app as users run it: a quit never waits for the store's copy
// to the cloud folder, that folder's backup is always whole (old or new), and the backup a
// quit asked for is taken at the next start.
#include "AppFixture.h"
#include "StoreFileRows.h"

#include "RecordingSave.h"
#include "ZOVADBManager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <csignal>

namespace {

// The quit's bound, and room for a busy machine.
constexpr qint64 QuitBoundMs = 2000;
constexpr qint64 MarginMs = 3000;

bool exec(sqlite3 *db, const QString &sql)
{
    return sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The store's tables and one alarm preset named `tag`; `bulkMb` megabytes of free pages make
// the file as large as a store of that many readings, which a copy goes through whole.
bool makeStore(const QString &path, const QString &tag, int bulkMb)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK;
    for (const char *sql : ZOVADBManager::tableStatements())
        ok = ok && exec(db, QString::fromLatin1(sql));
    ok = ok && exec(db, QStringLiteral("INSERT INTO tb_Alarm_record(alarmName, alarmType) VALUES('%1', 'DC V')").arg(tag));
    if (bulkMb > 0)
        ok = ok && exec(db, QStringLiteral("CREATE TABLE bulk(b BLOB)"))
             && exec(db, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                        "INSERT INTO bulk SELECT zeroblob(1 << 20) FROM n")
                             .arg(bulkMb))
             && exec(db, QStringLiteral("DROP TABLE bulk"));
    sqlite3_close(db);
    return ok;
}

// The first column of the first row `sql` answers on a read-only connection, or `otherwise`.
QString answerOf(const QString &path, const char *sql, const QString &otherwise)
{
    sqlite3 *db = nullptr;
    sqlite3_stmt *st = nullptr;
    QString answer = otherwise;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW
        && sqlite3_column_text(st, 0))
        answer = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return answer;
}

QString presetIn(const QString &path)
{
    return answerOf(path, "SELECT group_concat(alarmName) FROM tb_Alarm_record", QStringLiteral("none"));
}

QString quickCheck(const QString &path)
{
    return answerOf(path, "PRAGMA quick_check", QStringLiteral("cannot be read"));
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// A recording the last run could not store: the app stores it at its start, which tells the
// test that the app is up.
bool keptRecording(const QString &home)
{
    RecordingSave save;
    save.header.recordName = QStringLiteral("Q1");
    save.header.recordType = QStringLiteral("V");
    save.header.sampleRate = QStringLiteral("1");
    save.header.historyRecordCount = QStringLiteral("1");
    save.readings.resize(1);
    save.readings[0].valueName = QStringLiteral("Q1_1");
    save.readings[0].engineerID = -1;
    save.readings[0].engineerRecordID = -1;
    return writeFile(home + QStringLiteral("/Library/held-recordings/1.zrec"), save.toBytes());
}

class CloudQuitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(writeFile(home.filePath("Library/Preferences/zova.ini"), "[General]\niCouldOn=true\n"));
        ASSERT_TRUE(makeStore(store(), QStringLiteral("new"), 64));
        ASSERT_TRUE(makeStore(cloudFile("sample.sqlite"), QStringLiteral("old"), 0));
        const QByteArray version = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                   "<key>SQLversion</key><string>5</string></dict></plist>\n";
        ASSERT_TRUE(writeFile(cloudFile("SQLversion.plist"), version));
        ASSERT_TRUE(writeFile(home.filePath("Documents/SQLversion.plist"), version));
    }
    QString store() const { return home.filePath(QStringLiteral("Documents/sample.sqlite")); }
    QString cloudFile(const QString &name) const { return home.filePath(QStringLiteral("Cloud/") + name); }
    QString pendingNote() const { return home.filePath(QStringLiteral("Library/cloud-backup-pending")); }
    QStringList staging() const
    {
        return QDir(home.filePath("Cloud"))
            .entryList({QStringLiteral(".sample.sqlite.upload-*")}, QDir::Files | QDir::Hidden);
    }
    void start(QProcess &zova)
    {
        zova.setProcessEnvironment(appEnvironment(home.path()));
        zova.start(QStringLiteral(ZOVA_APP_BINARY), {});
        ASSERT_TRUE(zova.waitForStarted(15000));
    }
    // SIGTERM; how long the app took to end.
    qint64 quit(QProcess &zova)
    {
        QElapsedTimer took;
        took.start();
        ::kill(pid_t(zova.processId()), SIGTERM);
        EXPECT_TRUE(zova.waitForFinished(60000));
        const qint64 ms = took.elapsed();
        const QString output = QString::fromLocal8Bit(zova.readAllStandardError());
        lastOutput = output;
        EXPECT_EQ(zova.exitStatus(), QProcess::NormalExit) << output.toStdString();
        EXPECT_EQ(zova.exitCode(), 0) << output.toStdString();
        return ms;
    }
    QString lastOutput;
    void expectWholeBackup()
    {
        EXPECT_EQ(quickCheck(cloudFile("sample.sqlite")), QStringLiteral("ok"));
        const QString preset = presetIn(cloudFile("sample.sqlite"));
        EXPECT_TRUE(preset == QLatin1String("old") || preset == QLatin1String("new")) << preset.toStdString();
        EXPECT_TRUE(staging().isEmpty()) << staging().join(", ").toStdString();
    }

    QTemporaryDir home;
};

} // namespace

TEST_F(CloudQuitTest, AQuitLeavesTheBackupToTheNextStart)
{
    // A quit once the app is up.
    ASSERT_TRUE(keptRecording(home.path()));
    {
        QProcess zova;
        start(zova);
        ASSERT_TRUE(QTest::qWaitFor([&] { return rowsIn(store(), "tb_History") == 1; }, 60000));
        EXPECT_LT(quit(zova), QuitBoundMs + MarginMs);
    }
    expectWholeBackup();
    EXPECT_TRUE(QFileInfo::exists(pendingNote()));

    // The next start takes the backup the quit asked for.
    {
        QProcess zova;
        start(zova);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(pendingNote()); }, 60000));
        EXPECT_EQ(presetIn(cloudFile("sample.sqlite")), QStringLiteral("new"));
        EXPECT_EQ(rowsIn(cloudFile("sample.sqlite"), "tb_History"), 1);
        EXPECT_LT(quit(zova), QuitBoundMs + MarginMs);
    }
    expectWholeBackup();
}

// A quit while the start's backup is being copied stops the copy: the app ends within the
// bound and the cloud folder keeps a whole backup; what was asked stays asked.
TEST_F(CloudQuitTest, AQuitDuringTheCopyEndsWithinTheBoundAndLeavesAWholeBackup)
{
    ASSERT_TRUE(writeFile(pendingNote(), QByteArray()));
    QProcess zova;
    start(zova);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !staging().isEmpty() || !QFileInfo::exists(pendingNote()); }, 60000));
    EXPECT_LT(quit(zova), QuitBoundMs + MarginMs);
    expectWholeBackup();
    // Asked for again by the quit, to be taken at the next start.
    EXPECT_TRUE(QFileInfo::exists(pendingNote()));
    // A planned stop is no failure on the console.
    EXPECT_FALSE(lastOutput.contains(QStringLiteral("upload failed"))) << lastOutput.toStdString();
}
