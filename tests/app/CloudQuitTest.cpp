// With the cloud switch on, the app as users run it: a quit never waits for the store's copy
// to the cloud folder, that folder's backup is always whole (old or new), the backup a quit
// asked for is taken at the next start, and no backup replaces a sound one with damage or
// another computer's without asking.
#include "AppFixture.h"
#include "EventWait.h"
#include "StoreFileRows.h"

#include "RecordingSave.h"
#include "ZOVADBManager.h"
#include "iCloudSynchronizer.h"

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

QByteArray versionFile(int version)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>SQLversion</key><string>"
           + QByteArray::number(version) + "</string></dict></plist>\n";
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class CloudQuitTest : public ::testing::Test
{
protected:
    // A home whose store (`bulkMb` of free pages) has a backup of version 5 in its own cloud
    // folder, placed there by this app.
    void SetUp() override { freshHomes(64); }
    void freshHomes(int bulkMb)
    {
        home = std::make_unique<QTemporaryDir>();
        cloud = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(home->isValid() && cloud->isValid());
        ASSERT_TRUE(writeFile(home->filePath("Library/Preferences/zova.ini"), "[General]\niCouldOn=true\n"));
        ASSERT_TRUE(makeStore(store(), QStringLiteral("new"), bulkMb));
        ASSERT_TRUE(makeStore(cloudFile("sample.sqlite"), QStringLiteral("old"), 0));
        ASSERT_TRUE(writeFile(cloudFile("SQLversion.plist"), versionFile(5)));
        ASSERT_TRUE(writeFile(home->filePath("Documents/SQLversion.plist"), versionFile(5)));
        placedByThisApp(5);
    }
    void placedByThisApp(int version)
    {
        ASSERT_TRUE(writeFile(home->filePath("Library/cloud-backup-placed"),
                              iCloudSynchronizer::placedNote(cloudFile("sample.sqlite"), version)));
    }
    QString store() const { return home->filePath(QStringLiteral("Documents/sample.sqlite")); }
    QString cloudFile(const QString &name) const { return cloud->filePath(name); }
    QString pendingNote() const { return home->filePath(QStringLiteral("Library/cloud-backup-pending")); }
    QStringList staging() const
    {
        return QDir(cloud->path()).entryList({QStringLiteral(".sample.sqlite.upload-*")}, QDir::Files | QDir::Hidden);
    }
    QStringList kept() const
    {
        return QDir(cloud->path()).entryList({QStringLiteral("sample.sqlite.refused-*")}, QDir::Files);
    }
    void start(QProcess &zova)
    {
        QProcessEnvironment env = appEnvironment(home->path());
        env.insert(QStringLiteral("ZOVA_CLOUD_DIR"), cloud->path());
        zova.setProcessEnvironment(env);
        zova.start(QStringLiteral(ZOVA_APP_BINARY), {});
        ASSERT_TRUE(zova.waitForStarted(kEventWaitMs));
    }
    // Waits until the app's console (gathered into `console`) holds `text` or `done` holds.
    static bool waitFor(QProcess &zova, QString &console, const QString &text, const std::function<bool()> &done,
                        int ms = 120000)
    {
        return QTest::qWaitFor(
            [&] {
                console += QString::fromLocal8Bit(zova.readAllStandardError());
                return console.contains(text) || (done && done());
            },
            ms);
    }
    // SIGTERM; how long the app took to end.
    qint64 quit(QProcess &zova)
    {
        QElapsedTimer took;
        took.start();
        ::kill(pid_t(zova.processId()), SIGTERM);
        EXPECT_TRUE(zova.waitForFinished(kEventWaitMs));
        const qint64 ms = took.elapsed();
        const QString output = QString::fromLocal8Bit(zova.readAllStandardError());
        console += output;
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

    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<QTemporaryDir> cloud;
    QString console;
};

} // namespace

TEST_F(CloudQuitTest, AQuitLeavesTheBackupToTheNextStart)
{
    // A quit once the app is up.
    ASSERT_TRUE(keptRecording(home->path()));
    {
        QProcess zova;
        start(zova);
        ASSERT_TRUE(QTest::qWaitFor([&] { return rowsIn(store(), "tb_History") == 1; }, kEventWaitMs));
        EXPECT_LT(quit(zova), QuitBoundMs + MarginMs);
    }
    expectWholeBackup();
    EXPECT_TRUE(QFileInfo::exists(pendingNote()));

    // The next start takes the backup the quit asked for.
    {
        QProcess zova;
        start(zova);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(pendingNote()); }, kEventWaitMs));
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return !staging().isEmpty() || !QFileInfo::exists(pendingNote()); }, kEventWaitMs));
    EXPECT_LT(quit(zova), QuitBoundMs + MarginMs);
    expectWholeBackup();
    // Asked for again by the quit, to be taken at the next start.
    EXPECT_TRUE(QFileInfo::exists(pendingNote()));
    // A planned stop is no failure on the console.
    EXPECT_FALSE(lastOutput.contains(QStringLiteral("upload failed"))) << lastOutput.toStdString();
}

// The last run asked for a backup; one reading page of the store went bad since. The start
// never puts the damage in the cloud folder: the store is renewed first (by the check after
// the window, or before it for an older store without the outbox's table), and the sound
// backup from before, which holds what the renewal could not read, is kept whole (in place:
// the renewal lost readings, and the backup is held until the person chose).
TEST_F(CloudQuitTest, ADamagedStoreNeverReachesTheCloudAndItsSoundBackupStays)
{
    const struct
    {
        const char *name;
        bool olderStore;
    } cases[] = {
        {"a store of this version", false},
        {"an older store", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        freshHomes(0);
        console.clear();
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(store()).constData(), &db), SQLITE_OK);
        if (c.olderStore) {
            ASSERT_TRUE(exec(db, QStringLiteral("DROP TABLE tb_Outbox_stored")));
        }
        ASSERT_TRUE(exec(db, QStringLiteral("INSERT INTO tb_History(historyRecordID, recordName, recordCount) "
                                            "VALUES(1, 'Q', '20000')")));
        ASSERT_TRUE(exec(db, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                                            "INSERT INTO tb_History_detail(recordNumble, value, valueName, historyRecordID, "
                                            "engineerID, engineerRecordID) SELECT i, i * 0.5, 'Q_' || i, 1, -1, -1 FROM n")));
        sqlite3_close(db);
        // The good backup: the store as it was before the damage, placed by this app.
        ASSERT_TRUE(QFile::remove(cloudFile("sample.sqlite")));
        ASSERT_TRUE(QFile::copy(store(), cloudFile("sample.sqlite")));
        placedByThisApp(5);
        const QByteArray good = bytesOf(cloudFile("sample.sqlite"));
        const std::vector<qint64> leaves = leafPagesOf(store(), "tb_History_detail");
        ASSERT_GT(leaves.size(), 40u);
        ASSERT_TRUE(damagePages(store(), {leaves[leaves.size() / 2]}));
        ASSERT_TRUE(writeFile(pendingNote(), QByteArray()));

        QProcess zova;
        start(zova);
        // A renewal that lost readings holds the backup until the person chose.
        EXPECT_TRUE(waitFor(zova, console, QStringLiteral("does not read whole"),
                            [&] {
                                return !QFileInfo::exists(pendingNote())
                                       || console.contains(QStringLiteral("not written over until the person chose"));
                            }))
            << console.toStdString();
        EXPECT_LT(quit(zova), QuitBoundMs + MarginMs);

        // Every backup in the folder reads whole, and the sound one is there byte for byte.
        bool goodKept = bytesOf(cloudFile("sample.sqlite")) == good;
        for (const QString &name : kept()) {
            goodKept = goodKept || bytesOf(cloudFile(name)) == good;
            EXPECT_EQ(quickCheck(cloudFile(name)), QStringLiteral("ok")) << name.toStdString();
        }
        EXPECT_TRUE(goodKept) << kept().join(", ").toStdString() << "\n" << console.toStdString();
        EXPECT_EQ(bytesOf(cloudFile("sample.sqlite")), good);
        EXPECT_EQ(quickCheck(cloudFile("sample.sqlite")), QStringLiteral("ok"));
        EXPECT_TRUE(staging().isEmpty()) << staging().join(", ").toStdString();
    }
}

// A backup in the cloud folder that this app did not place last is not written over at a
// start: not another computer's newer one by a backup the last run asked for, not one without
// a version file when the switch is on in a fresh home. The app asks; unanswered, it stays.
TEST_F(CloudQuitTest, ABackupThisAppDidNotPlaceLastIsNotWrittenOverUnasked)
{
    const struct
    {
        const char *name;
        int theirVersion;  // -1: no version file beside it
        bool freshHome;    // no store, no version file, nothing placed by this app
        bool pendingBackup; // the last run asked for a backup
    } cases[] = {
        {"another computer's version 6 over this one's 5", 6, false, true},
        {"a backup without a version file, fresh home", -1, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        freshHomes(0);
        console.clear();
        // Another computer's backup: other recordings, its own version file or none.
        ASSERT_TRUE(QFile::remove(cloudFile("sample.sqlite")));
        ASSERT_TRUE(makeStore(cloudFile("sample.sqlite"), QStringLiteral("theirs"), 0));
        QFile::remove(cloudFile("SQLversion.plist"));
        if (c.theirVersion >= 0) {
            ASSERT_TRUE(writeFile(cloudFile("SQLversion.plist"), versionFile(c.theirVersion)));
        }
        if (c.freshHome) {
            ASSERT_TRUE(QDir(home->filePath("Documents")).removeRecursively());
            ASSERT_TRUE(QFile::remove(home->filePath("Library/cloud-backup-placed")));
        }
        if (c.pendingBackup) {
            ASSERT_TRUE(writeFile(pendingNote(), QByteArray()));
        }
        const QByteArray theirs = bytesOf(cloudFile("sample.sqlite"));

        QProcess zova;
        start(zova);
        EXPECT_TRUE(waitFor(zova, console, QStringLiteral("not written over without asking"), {})) << console.toStdString();
        EXPECT_LT(quit(zova), QuitBoundMs + MarginMs);
        EXPECT_EQ(bytesOf(cloudFile("sample.sqlite")), theirs);
        EXPECT_EQ(presetIn(cloudFile("sample.sqlite")), QStringLiteral("theirs"));
        EXPECT_TRUE(kept().isEmpty()) << kept().join(", ").toStdString();
        EXPECT_TRUE(staging().isEmpty()) << staging().join(", ").toStdString();
        EXPECT_EQ(c.theirVersion >= 0 ? QString::fromLatin1(bytesOf(cloudFile("SQLversion.plist"))).contains("<string>6<")
                                      : !QFileInfo::exists(cloudFile("SQLversion.plist")),
                  true);
    }
}

// The store file was overwritten with junk; the cloud folder holds this app's backup of five
// recordings, and the last run asked for a backup. The start renews the store empty and
// offers the backup for restore; unanswered, neither that start nor the next replaces it.
TEST_F(CloudQuitTest, ARenewalThatStartedEmptyNeverReplacesTheBackupUnasked)
{
    freshHomes(0);
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(cloudFile("sample.sqlite")).constData(), &db), SQLITE_OK);
    ASSERT_TRUE(exec(db, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5) "
                                        "INSERT INTO tb_History(historyRecordID, recordName) SELECT i, 'R' || i FROM n")));
    sqlite3_close(db);
    placedByThisApp(5);
    const QByteArray good = bytesOf(cloudFile("sample.sqlite"));
    ASSERT_TRUE(writeFile(store(), QByteArray(20000, char(0xa7))));
    ASSERT_TRUE(writeFile(pendingNote(), QByteArray()));
    const QString held = home->filePath(QStringLiteral("Library/cloud-copy-held"));

    for (const char *which : {"the start that renews the store", "the next start"}) {
        SCOPED_TRACE(which);
        console.clear();
        QProcess zova;
        start(zova);
        EXPECT_TRUE(waitFor(zova, console, QStringLiteral("not written over until the person chose"), {}))
            << console.toStdString();
        EXPECT_LT(quit(zova), QuitBoundMs + MarginMs);
        EXPECT_EQ(bytesOf(cloudFile("sample.sqlite")), good);
        EXPECT_EQ(rowsIn(cloudFile("sample.sqlite"), "tb_History"), 5);
        EXPECT_TRUE(kept().isEmpty()) << kept().join(", ").toStdString();
        EXPECT_TRUE(staging().isEmpty()) << staging().join(", ").toStdString();
        EXPECT_TRUE(QString::fromLatin1(bytesOf(cloudFile("SQLversion.plist"))).contains("<string>5<"));
        EXPECT_TRUE(QFileInfo::exists(held));
        EXPECT_EQ(rowsIn(store(), "tb_History"), 0);
    }
}

// A copy a kill cut short is this app's own: the next start removes it and its journal,
// however fresh, and leaves another computer's upload that may still be arriving.
TEST_F(CloudQuitTest, TheNextStartRemovesTheCopiesAKilledRunLeft)
{
    QProcess zova;
    ASSERT_TRUE(writeFile(pendingNote(), QByteArray()));
    start(zova);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !staging().isEmpty() || !QFileInfo::exists(pendingNote()); }, kEventWaitMs));
    ::kill(pid_t(zova.processId()), SIGKILL);
    ASSERT_TRUE(zova.waitForFinished(kEventWaitMs));
    const QString others = QStringLiteral(".sample.sqlite.upload-00000000p1-aBcDeF");
    ASSERT_TRUE(writeFile(cloudFile(others), "arriving"));
    const QStringList left = staging();

    QProcess next;
    start(next);
    EXPECT_TRUE(QTest::qWaitFor([&] { return staging() == QStringList{others}; }, kEventWaitMs))
        << "left by the kill: " << left.join(", ").toStdString() << "; now: " << staging().join(", ").toStdString();
    EXPECT_LT(quit(next), QuitBoundMs + MarginMs);
    EXPECT_EQ(quickCheck(cloudFile("sample.sqlite")), QStringLiteral("ok"));
}
