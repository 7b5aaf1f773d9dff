#include "StoreTestAccess.h"
#include "EventWait.h"
#include "StoreService.h"
#include "BaseDao.h"
#include "AppPaths.h"
#include "BackupTestSupport.h"
#include "CloudCopyVerdict.h"
#include "FileSizeLimit.h"
#include "LogCapture.h"
#include "PropertyList.h"
#include "StoreFileRows.h"
#include "UbiquityContainer.h"
#include "ZOVADBManager.h"
#include "iCloudSynchronizer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include "TestHome.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QRegularExpression>
#include <QSet>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;

QString dbPath()
{
    return AppPaths::documents() + QStringLiteral("/sample.sqlite");
}

using BackupTest::contents;
using BackupTest::exec;
using BackupTest::makeDatabase;

void writeVersion(const QString &path, int version)
{
    ASSERT_TRUE(PropertyList::writeFile(QVariantMap{{"SQLversion", QString::number(version)}}, path));
}

int readVersion(const QString &path)
{
    if (!QFile::exists(path))
        return -1;
    return PropertyList::dictionaryFromFile(path).value("SQLversion").toString().toInt();
}

// A container whose files can be not yet downloaded, refused, or unwritable.
class FakeCloudContainer : public UbiquityContainer
{
public:
    using UbiquityContainer::UbiquityContainer;
    int pendingPolls = 0;       // isDownloaded() answers false this many times
    bool neverDownloads = false;
    bool refuseDownload = false;
    bool failWrites = false;
    mutable int downloadedQueries = 0;

    bool isDownloaded(const QString &name) const override
    {
        ++downloadedQueries;
        if (neverDownloads)
            return false;
        if (downloadedQueries <= pendingPolls)
            return false;
        return UbiquityContainer::isDownloaded(name);
    }
    bool startDownload(const QString &name) override
    {
        return !refuseDownload && UbiquityContainer::startDownload(name);
    }
    bool placeCopy(const QString &localPath, const QString &name) override
    {
        return !failWrites && UbiquityContainer::placeCopy(localPath, name);
    }
    bool writeAtomically(const QByteArray &bytes, const QString &name) override
    {
        return !failWrites && UbiquityContainer::writeAtomically(bytes, name);
    }
};

// A fresh $ZOVA_HOME and cloud folder, installed in the engine.
class CloudFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        useNewHome();
        container = std::make_shared<FakeCloudContainer>(cloud.path());
        engine().setContainer(container);
        engine().setWaitLimit(300ms);
    }
    void useNewHome()
    {
        homes.push_back(std::make_unique<QTemporaryDir>());
        qputenv("ZOVA_HOME", homes.back()->path().toUtf8());
    }
    static iCloudSynchronizer &engine() { return iCloudSynchronizer::synchronizer(); }
    QString cloudFile(const QString &name) const { return cloud.filePath(name); }
    QString localVersionFile() const { return AppPaths::documents() + QStringLiteral("/SQLversion.plist"); }

    TestHome ownHome;   // first in, last out: puts $ZOVA_HOME back after the homes below
    std::vector<std::unique_ptr<QTemporaryDir>> homes;
    QTemporaryDir cloud;
    std::shared_ptr<FakeCloudContainer> container;
};

} // namespace

TEST_F(CloudFixture, VersionTableDecidesTheDirection)
{
    const struct
    {
        const char *name;
        int local;  // -1: no local version file
        int cloudV; // -1: no cloud version file
        int code;
        const char *dbAfter; // contents of the local database afterwards
        int localAfter;
        int cloudAfter;
        bool cloudDatabase = true; // a database in the cloud folder
        bool placed = false;       // ... placed there by this app last
        const char *cloudDbAfter = "cloud:5";
    } cases[] = {
        {"no cloud version, no backup", 4, -1, 1, "local:3", 1, 1, false, false, "local:3"},
        {"no cloud version, a backup of another", 4, -1, 1, "local:3", 4, -1, true, false, "cloud:5"},
        {"fresh install", -1, 5, 2, "cloud:5", 5, 5},
        {"local older", 3, 5, 3, "cloud:5", 5, 5},
        {"equal, placed by this app", 5, 5, 4, "local:3", 6, 6, true, true, "local:3"},
        {"equal, another file", 5, 5, 4, "local:3", 5, 5, true, false, "cloud:5"},
        {"local newer", 7, 6, 6, "cloud:5", 6, 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        useNewHome();
        QDir(cloud.path()).removeRecursively();
        QDir().mkpath(cloud.path());
        makeDatabase(dbPath(), "local", 3);
        if (c.cloudDatabase)
            makeDatabase(cloudFile("sample.sqlite"), "cloud", 5);
        if (c.local >= 0)
            writeVersion(localVersionFile(), c.local);
        if (c.cloudV >= 0)
            writeVersion(cloudFile("SQLversion.plist"), c.cloudV);
        if (c.placed)
            engine().rememberCloudBackup();

        EXPECT_EQ(engine().checkVersion(), c.code);
        // checkVersion created the missing local version with 0; start over from the case.
        if (c.local < 0)
            QFile::remove(localVersionFile());
        engine().startSynchronizeData();
        EXPECT_EQ(contents(dbPath()), QString::fromLatin1(c.dbAfter));
        EXPECT_EQ(readVersion(localVersionFile()), c.localAfter);
        EXPECT_EQ(readVersion(cloudFile("SQLversion.plist")), c.cloudAfter);
        EXPECT_EQ(contents(cloudFile("sample.sqlite")), QString::fromLatin1(c.cloudDbAfter));
    }
}

TEST_F(CloudFixture, NoContainerDoesNothing)
{
    auto none = std::make_shared<UbiquityContainer>(QString());
    engine().setContainer(none);
    makeDatabase(dbPath(), "local");
    writeVersion(localVersionFile(), 2);
    EXPECT_FALSE(engine().checkiCloud());
    EXPECT_EQ(engine().checkVersion(), 5);
    EXPECT_EQ(engine().iCloudVersion(), -2);
    engine().startSynchronizeData();
    EXPECT_EQ(readVersion(localVersionFile()), 2);
    EXPECT_EQ(engine().uploadDataToiCloud("SQLversion.plist"), 0);
    EXPECT_FALSE(engine().synchronizeDataFromiCloud());
}

TEST_F(CloudFixture, RoundTripIntoAFreshHome)
{
    makeDatabase(dbPath(), "mine", 40);
    engine().startSynchronizeData(); // no cloud version: upload, both at 1
    EXPECT_EQ(readVersion(cloudFile("SQLversion.plist")), 1);

    useNewHome();
    EXPECT_EQ(contents(dbPath()), QStringLiteral("none"));
    engine().startSynchronizeData(); // fresh install: download
    EXPECT_EQ(contents(dbPath()), QStringLiteral("mine:40"));
    EXPECT_EQ(readVersion(localVersionFile()), 1);
}

TEST_F(CloudFixture, BadDownloadsAreRefusedAndTheLocalDataStays)
{
    makeDatabase(cloudFile("good.sqlite"), "cloud", 400);
    QFile good(cloudFile("good.sqlite"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray valid = good.readAll();
    QByteArray random(valid.size(), Qt::Uninitialized);
    QRandomGenerator gen(42);
    for (auto &b : random)
        b = char(gen.bounded(256));
    QByteArray corrupt = valid;
    for (qsizetype i = 4096; i < corrupt.size(); i += 7)
        corrupt[i] = char(0xA5);

    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"truncated", valid.left(valid.size() / 2)},
        {"random", random},
        {"empty", QByteArray()},
        {"header only", valid.left(100)},
        {"corrupt pages", corrupt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        useNewHome();
        makeDatabase(dbPath(), "local", 3);
        writeVersion(localVersionFile(), 1);
        writeVersion(cloudFile("SQLversion.plist"), 9);
        QFile f(cloudFile("sample.sqlite"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        LogCapture log;
        engine().startSynchronizeData();
        EXPECT_EQ(contents(dbPath()), QStringLiteral("local:3"));
        EXPECT_EQ(readVersion(localVersionFile()), 1);
        EXPECT_EQ(readVersion(cloudFile("SQLversion.plist")), 9);
        EXPECT_FALSE(log.lines().isEmpty());
    }
}

// The live store runs with a write-ahead log. A download made in that mode (another program,
// another version) is restored whole into it, and the upload is one whole file in the
// rollback journal that holds what the live store had only in its log.
TEST_F(CloudFixture, WriteAheadLogStoresGoUpAndComeDownWhole)
{
    // An older live store may have smaller pages than the restored copy gets.
    for (const int livePageSize : {4096, 1024}) {
        SCOPED_TRACE(livePageSize);
        StoreService::instance().closeConnections();
        for (const QString &file : {dbPath(), cloudFile("sample.sqlite")}) {
            for (const char *side : {"", "-wal", "-shm"})
                QFile::remove(file + QLatin1String(side));
        }
        makeDatabase(cloudFile("sample.sqlite"), "cloud", 40);
        {
            sqlite3 *db = nullptr;
            ASSERT_EQ(sqlite3_open(QFile::encodeName(cloudFile("sample.sqlite")).constData(), &db), SQLITE_OK);
            exec(db, "PRAGMA journal_mode=WAL");
            sqlite3_close(db);
            ASSERT_EQ(sqlite3_open(QFile::encodeName(dbPath()).constData(), &db), SQLITE_OK);
            exec(db, QStringLiteral("PRAGMA page_size=%1").arg(livePageSize));
            exec(db, "VACUUM");
            sqlite3_close(db);
        }
        makeDatabase(dbPath(), "local", 3);
        ZOVADBManager &store = StoreTestAccess::writer();
        ASSERT_TRUE(store.reopenDatabase());
        ASSERT_EQ(StoreTestAccess::writer().database()->intForQuery(QStringLiteral("PRAGMA page_size")), livePageSize);
        writeVersion(localVersionFile(), 1);
        writeVersion(cloudFile("SQLversion.plist"), 9);
        engine().startSynchronizeData();
        EXPECT_EQ(contents(dbPath()), QStringLiteral("cloud:40"));
        EXPECT_EQ(readVersion(localVersionFile()), 9);
        EXPECT_EQ(store.getAllTools().size(), 40u);
        EXPECT_EQ(StoreTestAccess::writer().database()->stringForQuery(QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
        const QStringList left = QDir(AppPaths::temporary()).entryList({"download-*"}, QDir::Files);
        EXPECT_TRUE(left.isEmpty()) << left.join(", ").toStdString();

        ZOVAToolModel preset;
        preset.alarmName = QStringLiteral("later");
        ASSERT_GT(store.addToolByToolModel(preset), 0);
        EXPECT_GT(QFileInfo(dbPath() + "-wal").size(), 0);
        ASSERT_TRUE(engine().synchronizeDataToiCloud());
        QFile up(cloudFile("sample.sqlite"));
        ASSERT_TRUE(up.open(QIODevice::ReadOnly));
        EXPECT_EQ(up.read(20).mid(18, 2), QByteArray("\x01\x01", 2)); // rollback journal, not WAL
        up.close();
        EXPECT_FALSE(QFile::exists(cloudFile("sample.sqlite") + "-wal"));
        EXPECT_EQ(contents(cloudFile("sample.sqlite")), QStringLiteral("cloud:40,later:1"));
    }
    StoreService::instance().closeConnections();
}

TEST_F(CloudFixture, WaitsForDownloadsButNotForever)
{
    makeDatabase(cloudFile("sample.sqlite"), "cloud", 2);
    writeVersion(cloudFile("SQLversion.plist"), 3);
    makeDatabase(dbPath(), "local", 1);

    // Arrives after a few polls: read.
    container->pendingPolls = 3;
    EXPECT_EQ(engine().iCloudVersion(), 3);

    // Never arrives: the whole check gives up within its bound, and the download fails.
    container->neverDownloads = true;
    engine().setWaitLimit(400ms);
    const auto start = std::chrono::steady_clock::now();
    LogCapture log;
    EXPECT_EQ(engine().checkVersion(), 1);
    EXPECT_FALSE(engine().synchronizeDataFromiCloud());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(contents(dbPath()), QStringLiteral("local:1"));

    // Refused download: no data at once.
    container->neverDownloads = false;
    container->refuseDownload = true;
    container->pendingPolls = container->downloadedQueries + 100;
    EXPECT_FALSE(engine().downloadData("SQLversion.plist").data);
    EXPECT_TRUE(engine().downloadData("SQLversion.plist").icloudPath);
}

TEST_F(CloudFixture, EmptyVersionFileCountsAsUnreadable)
{
    QFile(cloudFile("SQLversion.plist")).open(QIODevice::WriteOnly);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(engine().iCloudVersion(), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 250ms);
    const auto d = engine().downloadData("SQLversion.plist");
    ASSERT_TRUE(d.data);
    EXPECT_TRUE(d.data->isEmpty());
}

TEST_F(CloudFixture, UploadCodes)
{
    QFile photo(AppPaths::documents() + "/p.jpg");
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    photo.write("first");
    photo.close();
    EXPECT_EQ(engine().uploadDataToiCloud("p.jpg"), 2);
    EXPECT_TRUE(QFile::exists(photo.fileName()));
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly | QIODevice::Truncate));
    photo.write("second");
    photo.close();
    EXPECT_EQ(engine().uploadDataToiCloud("p.jpg"), 3);
    QFile up(cloudFile("p.jpg"));
    ASSERT_TRUE(up.open(QIODevice::ReadOnly));
    EXPECT_EQ(up.readAll(), "second");

    container->failWrites = true;
    LogCapture log;
    EXPECT_EQ(engine().uploadDataToiCloud("p.jpg"), 1);
    EXPECT_EQ(engine().uploadDataToiCloud("SQLversion.plist"), 0);
    EXPECT_EQ(engine().uploadDataToiCloud("../escape.jpg"), 0);
}

// An upload that does not end leaves the cloud folder's backup as it was, whole, with
// nothing of its own beside it, and the version where it was.
TEST_F(CloudFixture, FailedUploadKeepsTheBackupAndTheVersion)
{
    const struct
    {
        const char *name;
        bool diskFull;    // the cloud folder's disk fills during the copy
        bool copyFails;   // the store could not be copied
        bool stopped;     // a quit stopped the transfers first
    } cases[] = {
        {"disk full", true, false, false},
        {"the store's copy failed", false, true, false},
        {"stopped by a quit", false, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        useNewHome();
        QDir(cloud.path()).removeRecursively();
        QDir().mkpath(cloud.path());
        makeDatabase(dbPath(), "local", 400);
        makeDatabase(cloudFile("sample.sqlite"), "old", 2);
        writeVersion(localVersionFile(), 5);
        writeVersion(cloudFile("SQLversion.plist"), 5);
        engine().rememberCloudBackup();
        if (c.copyFails) {
            iCloudSynchronizer::StoreHooks failing;
            failing.backupTo = [](const QString &, const std::function<bool()> &) { return false; };
            engine().setStoreHooks(failing);
        }
        engine().stopTransfers(c.stopped);
        LogCapture log;
        {
            std::optional<FileSizeLimit> full;
            if (c.diskFull)
                full.emplace(QFileInfo(dbPath()).size() / 2);
            engine().startSynchronizeData();
        }
        engine().stopTransfers(false);
        engine().setStoreHooks({});
        EXPECT_EQ(readVersion(localVersionFile()), 5);
        EXPECT_EQ(readVersion(cloudFile("SQLversion.plist")), 5);
        EXPECT_EQ(contents(cloudFile("sample.sqlite")), QStringLiteral("old:2"));
        EXPECT_EQ(QDir(cloud.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase),
                  (QStringList{"sample.sqlite", "SQLversion.plist"}));
    }
}

// A quit stops an upload of a large store part way: the cloud folder holds the old backup
// or the new one, each whole, and nothing half written; the next upload completes.
TEST_F(CloudFixture, AnUploadStoppedPartWayLeavesAWholeBackup)
{
    makeDatabase(cloudFile("sample.sqlite"), "old", 2);
    engine().rememberCloudBackup();
    makeDatabase(dbPath(), "local", 1);
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(dbPath()).constData(), &db), SQLITE_OK);
        exec(db, "CREATE TABLE IF NOT EXISTS bulk(b BLOB)");
        exec(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 64) "
                 "INSERT INTO bulk SELECT zeroblob(1 << 20) FROM n");
        sqlite3_close(db);
    }
    const QRegularExpression staging = iCloudSynchronizer::stagingFileNames();
    const auto stagingFiles = [&] {
        QStringList out;
        for (const QFileInfo &f : QDir(cloud.path()).entryInfoList(QDir::Files | QDir::Hidden))
            if (staging.match(f.fileName()).hasMatch())
                out << f.fileName();
        return out;
    };
    std::atomic<bool> done{false};
    std::thread upload([&] {
        engine().synchronizeDataToiCloud();
        done = true;
    });
    // Stopped once the copy has begun to arrive.
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!done && std::chrono::steady_clock::now() < until) {
        const QStringList files = stagingFiles();
        if (!files.isEmpty() && QFileInfo(cloud.filePath(files.first())).size() > 0)
            break;
        std::this_thread::sleep_for(1ms);
    }
    const auto stoppedAt = std::chrono::steady_clock::now();
    engine().stopTransfers();
    upload.join();
    const auto took = std::chrono::steady_clock::now() - stoppedAt;
    engine().stopTransfers(false);
    EXPECT_LT(took, 2s + 3s); // the quit's bound, and room for a busy machine
    const QString after = contents(cloudFile("sample.sqlite"));
    EXPECT_TRUE(after == "old:2" || after == "local:1") << after.toStdString();
    EXPECT_EQ(BackupTest::quickCheck(cloudFile("sample.sqlite")), QStringLiteral("ok"));
    EXPECT_TRUE(stagingFiles().isEmpty()) << stagingFiles().join(", ").toStdString();

    ASSERT_TRUE(engine().synchronizeDataToiCloud());
    EXPECT_EQ(contents(cloudFile("sample.sqlite")), QStringLiteral("local:1"));
    EXPECT_EQ(BackupTest::quickCheck(cloudFile("sample.sqlite")), QStringLiteral("ok"));
}

// Kept backups sort by the time they were kept, and two kept within one second differ.
TEST_F(CloudFixture, KeptBackupNamesSortByTimeAndNeverCollide)
{
    const QDateTime t(QDate(2026, 3, 9), QTime(23, 59, 59), Qt::UTC);
    EXPECT_EQ(iCloudSynchronizer::keptBackupName(t, 1), QStringLiteral("sample.sqlite.refused-20260309-235959"));
    const QStringList inOrder = {iCloudSynchronizer::keptBackupName(t, 1), iCloudSynchronizer::keptBackupName(t, 2),
                                 iCloudSynchronizer::keptBackupName(t, 10),
                                 iCloudSynchronizer::keptBackupName(t.addSecs(1), 1),
                                 iCloudSynchronizer::keptBackupName(t.addYears(1), 1)};
    QStringList sorted = inOrder;
    sorted.sort();
    EXPECT_EQ(sorted, inOrder);
    EXPECT_EQ(QSet<QString>(inOrder.cbegin(), inOrder.cend()).size(), inOrder.size());
}

TEST_F(CloudFixture, SnapshotHoldsOnlyCommittedData)
{
    makeDatabase(dbPath(), "done", 4);
    sqlite3 *writer = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(dbPath()).constData(), &writer), SQLITE_OK);
    exec(writer, "BEGIN IMMEDIATE");
    exec(writer, "INSERT INTO tb_Alarm_record(alarmName) VALUES('open')");
    EXPECT_TRUE(engine().synchronizeDataToiCloud());
    exec(writer, "COMMIT");
    sqlite3_close(writer);
    EXPECT_EQ(contents(cloudFile("sample.sqlite")), QStringLiteral("done:4"));
}

TEST_F(CloudFixture, DownloadOfOneFileLandsInDocuments)
{
    QFile f(cloudFile("photo.jpg"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("jpegbytes");
    f.close();
    const auto bytes = engine().downloadDataFromiCloud("photo.jpg");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, "jpegbytes");
    QFile local(AppPaths::documents() + "/photo.jpg");
    ASSERT_TRUE(local.open(QIODevice::ReadOnly));
    EXPECT_EQ(local.readAll(), "jpegbytes");
    EXPECT_FALSE(engine().downloadDataFromiCloud("missing.jpg"));
}

// A single-file download or removal must never go around the checked restore.
TEST_F(CloudFixture, SingleFileTransfersLeaveTheLiveDatabaseAlone)
{
    makeDatabase(dbPath(), "local", 3);
    QFile f(cloudFile("sample.sqlite"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not checked");
    f.close();
    LogCapture log;
    EXPECT_FALSE(engine().downloadDataFromiCloud("sample.sqlite"));
    EXPECT_FALSE(engine().saveToSandbox("stale journal", "sample.sqlite-journal"));
    EXPECT_FALSE(engine().removeFromSandbox("sample.sqlite"));
    EXPECT_EQ(contents(dbPath()), QStringLiteral("local:3"));
    EXPECT_FALSE(QFile::exists(dbPath() + "-journal"));
    EXPECT_TRUE(log.contains("refusing"));
}

TEST_F(CloudFixture, IgnoreListAndListing)
{
    engine().addEngoreFileName("googleanalytics.sql");
    engine().addEngoreFileName("SQLversion.plist");
    engine().addEngoreFileName("googleanalytics.sql");
    EXPECT_EQ(engine().engoreFiles(), (QStringList{"googleanalytics.sql", "SQLversion.plist"}));

    const QString docs = AppPaths::documents();
    makeDatabase(dbPath(), "local");
    writeVersion(localVersionFile(), 1);
    for (const char *name : {"a.jpg", "googleanalytics.sql", "noext", "sub/b.csv"}) {
        QDir().mkpath(QFileInfo(docs + "/" + name).absolutePath());
        QFile f(docs + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(name);
    }
    QStringList names;
    for (const auto &[entry, path] : engine().listAllFiles()) {
        names << entry;
        EXPECT_EQ(path, docs + "/" + entry);
    }
    names.sort();
    EXPECT_EQ(names, (QStringList{"a.jpg", "sub/b.csv"}));

    // Pack and unpack restore the listed files.
    const auto archive = engine().packageAllFiles();
    ASSERT_TRUE(archive);
    QFile::remove(docs + "/a.jpg");
    QDir(docs + "/sub").removeRecursively();
    EXPECT_TRUE(engine().unPackageZipFile(*archive));
    QFile a(docs + "/a.jpg");
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), "a.jpg");
    EXPECT_TRUE(QFile::exists(docs + "/sub/b.csv"));

    engine().clearSandbox();
    EXPECT_FALSE(QFile::exists(docs + "/a.jpg"));
    EXPECT_TRUE(QFile::exists(docs + "/googleanalytics.sql"));
    EXPECT_TRUE(QFile::exists(localVersionFile()));
    EXPECT_EQ(contents(dbPath()), QStringLiteral("local:3"));
}

#include "ZOVADBManager.h"

// Through the record store itself: its open connection sees the restored rows.
TEST_F(CloudFixture, RoundTripThroughTheRecordStore)
{
    ZOVADBManager &store = StoreTestAccess::writer();
    ASSERT_TRUE(store.createAllTableNeeded());
    for (int i = 0; i < 3; ++i) {
        ZOVAToolModel tool;
        tool.alarmName = QStringLiteral("preset %1").arg(i);
        tool.alarmType = QStringLiteral("DC V");
        tool.alarmMin = -i;
        tool.alarmMax = 100 + i;
        ASSERT_GT(store.addToolByToolModel(tool), 0);
    }
    const auto before = store.getAllTools();
    ASSERT_EQ(before.size(), 3u);
    engine().startSynchronizeData();
    EXPECT_EQ(readVersion(cloudFile("SQLversion.plist")), 1);

    // A second installation: an empty store of its own, then the download.
    useNewHome();
    ASSERT_TRUE(store.reopenDatabase());
    EXPECT_TRUE(store.getAllTools().empty());
    engine().startSynchronizeData();
    EXPECT_EQ(store.getAllTools(), before);
    EXPECT_EQ(readVersion(localVersionFile()), 1);

    // The restored store keeps working.
    ZOVAToolModel more;
    more.alarmName = QStringLiteral("after");
    EXPECT_GT(store.addToolByToolModel(more), 0);
    EXPECT_EQ(store.getAllTools().size(), 4u);
}

// What a killed upload left in the cloud folder: this app's own unfinished copies go at the
// next start whatever their age; another computer's (or another home's running copy) only
// once an hour old, as it may still be arriving.
TEST_F(CloudFixture, TheNextStartRemovesThisAppsUnfinishedUploadsWhateverTheirAge)
{
    const QString own = QFileInfo(iCloudSynchronizer::stagingPattern(cloud.path())).fileName();
    const QString machine = own.section(QLatin1Char('-'), 1, 1).section(QLatin1Char('p'), 0, 0);
    ASSERT_EQ(machine.size(), 8) << own.toStdString();
    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    ASSERT_TRUE(ended.waitForStarted(kEventWaitMs));
    const QString deadPid = QString::number(ended.processId());
    ASSERT_TRUE(ended.waitForFinished(kEventWaitMs));
    const QString livePid = QStringLiteral("1"); // init: runs wherever the test does
    const QString otherMachine = machine == "00000000" ? "11111111" : "00000000";
    const struct
    {
        QString name;
        bool hourOld;
        bool removed;
    } cases[] = {
        {".sample.sqlite.upload-" + machine + "p" + deadPid + "-a1B2c3", false, true},
        {".sample.sqlite.upload-" + machine + "p" + deadPid + "-a1B2c3-journal", false, true},
        {".sample.sqlite.upload-" + machine + "p" + QString::number(QCoreApplication::applicationPid()) + "-zzzzzz", false,
         true},
        {".sample.sqlite.upload-" + machine + "p" + livePid + "-b1B2c3", false, false},
        {".sample.sqlite.upload-" + otherMachine + "p" + deadPid + "-c1B2c3", false, false},
        {".sample.sqlite.upload-" + otherMachine + "p" + deadPid + "-d1B2c3", true, true},
        {".sample.sqlite.upload-e1B2c3", false, false},
        {".sample.sqlite.upload-f1B2c3-journal", true, true},
        {".sample.sqlite.upload-notours", true, false},
        {"sample.sqlite", true, false},
    };
    for (const auto &c : cases) {
        QFile file(cloudFile(c.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << c.name.toStdString();
        file.write("partial");
        file.close();
        if (c.hourOld) {
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-7200), QFileDevice::FileModificationTime));
            file.close();
        }
    }
    engine().sweepUnfinishedUploads();
    for (const auto &c : cases)
        EXPECT_EQ(!QFileInfo::exists(cloudFile(c.name)), c.removed) << c.name.toStdString();
}

// A store whose copy does not read whole never replaces the cloud's backup, and leaves
// nothing of its own beside it.
TEST_F(CloudFixture, ADamagedCopyNeverReplacesTheBackup)
{
    makeDatabase(cloudFile("sample.sqlite"), "old", 2);
    writeVersion(cloudFile("SQLversion.plist"), 3);
    engine().rememberCloudBackup();
    StoreService::instance().closeConnections();
    makeDatabase(dbPath(), "local", 400);
    const std::vector<qint64> leaves = leafPagesOf(dbPath(), "tb_Alarm_record");
    ASSERT_GT(leaves.size(), 4u);
    ASSERT_TRUE(damagePages(dbPath(), {leaves[leaves.size() / 2]}));
    LogCapture log;
    EXPECT_FALSE(engine().synchronizeDataToiCloud());
    EXPECT_EQ(engine().lastUploadRefusal(), iCloudSynchronizer::UploadRefusal::DamagedCopy);
    EXPECT_EQ(contents(cloudFile("sample.sqlite")), QStringLiteral("old:2"));
    EXPECT_EQ(QDir(cloud.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase),
              (QStringList{"sample.sqlite", "SQLversion.plist"}));
    StoreService::instance().closeConnections();
}

// The store was renewed empty while its copy was being made: the verdict the renewal noted is
// asked again right before the rename, and the backup stays. Only the person's yes to this
// computer's data replaces it, kept beside, and that yes ends the verdict.
TEST_F(CloudFixture, AVerdictNotedDuringTheCopyKeepsTheBackup)
{
    makeDatabase(cloudFile("sample.sqlite"), "old", 2);
    writeVersion(cloudFile("SQLversion.plist"), 3);
    engine().rememberCloudBackup();
    StoreService::instance().closeConnections();
    makeDatabase(dbPath(), "local", 3);
    iCloudSynchronizer::StoreHooks renewing;
    renewing.backupTo = [](const QString &file, const std::function<bool()> &stop) {
        const bool copied = iCloudSynchronizer::defaultStoreHooks().backupTo(file, stop);
        EXPECT_TRUE(CloudCopyVerdict::hold(
            RecordStoreCheck::Result(RecordStoreCheck::Outcome::Renewed, RecordStoreCheck::Problem::Malformed)));
        return copied;
    };
    engine().setStoreHooks(renewing);
    EXPECT_FALSE(engine().synchronizeDataToiCloud(iCloudSynchronizer::Replace::KeepOther));
    engine().setStoreHooks({});
    EXPECT_EQ(engine().lastUploadRefusal(), iCloudSynchronizer::UploadRefusal::RenewalHeld);
    EXPECT_EQ(contents(cloudFile("sample.sqlite")), QStringLiteral("old:2"));
    EXPECT_EQ(QDir(cloud.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase),
              (QStringList{"sample.sqlite", "SQLversion.plist"}));
    EXPECT_TRUE(CloudCopyVerdict::held().has_value());

    EXPECT_TRUE(engine().synchronizeDataToiCloud(iCloudSynchronizer::Replace::AfterRenewal));
    EXPECT_EQ(contents(cloudFile("sample.sqlite")), QStringLiteral("local:3"));
    const QList<iCloudSynchronizer::KeptBackup> kept = engine().takeKeptBackups();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].reason, iCloudSynchronizer::KeptReason::Renewed);
    EXPECT_EQ(contents(kept[0].path), QStringLiteral("old:2"));
    EXPECT_FALSE(CloudCopyVerdict::held().has_value());
    StoreService::instance().closeConnections();
}
