#pragma once

#include "NotificationCenter.h"
#include "UbiquityContainer.h"

#include <QByteArray>
#include <QDateTime>
#include <QLatin1StringView>
#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <any>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class iCloudSynchronizerDelegate;
struct sqlite3;

// Moves named files between Documents and the cloud container and keeps the backup version
// in "SQLversion.plist" on both sides. The database is uploaded from a consistent snapshot
// (SQLite backup API, on a connection of the store service, after pending saves) and a
// downloaded database replaces the local one only after it passed "PRAGMA quick_check",
// again through the backup API, on the store service's writer with its readers closed. Every
// wait on the container is bounded. Syncs never overlap (syncMutex()).
//
// The cloud folder's database is always one whole file, old or new: the upload is written
// under a hidden name beside it and renamed over it. A backup there that this app did not
// place and would not restore (refused, unreadable) is never written over: it is first kept
// beside it as "sample.sqlite.refused-<UTC yyyyMMdd-HHmmss>" (takeKeptBackups()).
class iCloudSynchronizer
{
public:
    static constexpr QLatin1StringView DatabaseName{"sample.sqlite"};
    static constexpr QLatin1StringView VersionFileName{"SQLversion.plist"};
    static constexpr QLatin1StringView VersionKey{"SQLversion"};
    static constexpr QLatin1StringView DownloadUnzipFinishNotification{"SYNCHROINZE_DOWNLOAD_UNZIP_FINISH"};
    static constexpr QLatin1StringView DownloadSuccessNotification{"NOTIFICATION_DOWNLODE_SUCCESS"};

    // Sizes of files from outside: larger ones are refused before they are read. A backup
    // is copied in pieces, never held whole in memory; a single file (a version file, a
    // photo) is read whole and so has a smaller bound; an archive is unpacked entry by
    // entry within a bound per entry and one for everything it unpacks.
    struct SizeLimits
    {
        qint64 backup = qint64(1) << 30;
        qint64 singleFile = qint64(64) << 20;
        qint64 archiveEntry = qint64(256) << 20;
        qint64 archiveTotal = qint64(1) << 30;
    };

    // How the last restore of the database ended, for telling the user.
    enum class RestoreOutcome {
        Restored,
        Unavailable,   // no backup, or it could not be read from the container
        TooLarge,      // larger than SizeLimits::backup
        NotDatabase,   // not a sound database of ours
        ForeignSchema, // holds more than our tables (a trigger, a view, another table)
        Failed,        // a local step failed (disk full, store busy)
    };

    // Upload codes.
    enum UploadCode { PlaceFailed = 0, OverwriteFailed = 1, Placed = 2, Overwritten = 3 };
    // Version check codes.
    enum VersionCode {
        NoCloudVersion = 1,
        NoLocalVersion = 2,
        LocalOlder = 3,
        VersionsEqual = 4,
        NoContainer = 5,
        LocalNewer = 6,
    };

    // How the engine reaches the record store. The defaults go through the store service.
    struct StoreHooks
    {
        std::function<QString()> databasePath;
        // Runs the function with a connection reading one consistent state of the store, after
        // the saves asked before (they go into the copy); its answer.
        std::function<bool(const std::function<bool(sqlite3 *store)> &)> copyStore;
        // Runs the function on the live store's connection with every other one closed, then
        // the store is opened afresh (with the tables an older copy may lack); its answer.
        std::function<bool(const std::function<bool(sqlite3 *store)> &)> replaceStore;
    };

    static iCloudSynchronizer &synchronizer();

    // The container (default UbiquityContainer::defaultContainer() at each use).
    void setContainer(std::shared_ptr<UbiquityContainer> container);
    std::shared_ptr<UbiquityContainer> container() const;
    // Total time any one transfer or version check may wait for the container (30 s).
    void setWaitLimit(std::chrono::milliseconds limit);
    void setStoreHooks(StoreHooks hooks);
    void setSizeLimits(SizeLimits limits);
    SizeLimits sizeLimits() const;
    RestoreOutcome lastRestoreOutcome() const;
    static StoreHooks defaultStoreHooks();

    iCloudSynchronizerDelegate *delegate() const;
    void setDelegate(iCloudSynchronizerDelegate *delegate);

    // Held by every sync; the sync manager holds it across an upload and its version update.
    std::recursive_mutex &syncMutex() { return m_syncMutex; }

    // Until called with false, every transfer, running or asked later, stops at its next step
    // (a quit): an upload leaves the cloud folder as it was, a restore that has not reached
    // the store leaves the store as it was. A restore replacing the store ends first.
    void stopTransfers(bool stop = true);
    bool transfersStopped() const { return m_stopping.load(); }
    // A restore is writing the live store now.
    bool replacingStore() const;
    // The backups an upload kept beside the new one since the last call (full paths).
    QStringList takeKeptBackups();
    // The name a kept backup gets: it sorts by time and `attempt` (from 1) tells apart
    // backups kept within one second.
    static QString keptBackupName(const QDateTime &when, int attempt);
    // The hidden names an upload writes under in the cloud folder before its rename.
    static QRegularExpression stagingFileNames();

    // The names of the engine's temporary files and folders in AppPaths::temporary()
    // (snapshots, downloads, unpacking); a start-up sweep removes ones a killed run left.
    static QRegularExpression temporaryFileNames();

    static std::optional<QVariantMap> dictionaryWithContentsOfData(const QByteArray &bytes);
    bool downloadFileIfNotAvailable(const QString &name);
    void removeFromSandboxAfaterDelay(const QString &name);
    void unPackageZipFileAfaterDelay(const QString &archivePath);
    void invokeiCloudActiveDelegate(bool active);
    void downloadSuccessThenUnzipSuccess(const std::any &object);
    void setCurrentDirectory(const QString &folderName);
    QString sandboxPath(const QString &name) const;
    std::optional<QByteArray> sandboxData(const QString &name) const;
    // True only when every byte was committed to the file.
    bool saveToSandbox(const QByteArray &bytes, const QString &name);
    bool removeFromSandbox(const QString &name);
    void clearSandbox();
    int uploadDataToiCloud(const QString &name);
    // The sync without confirmation.
    void startSynchronizeData();
    bool synchronizeDataToiCloud();
    bool synchronizeDataFromiCloud();
    std::optional<QString> iCloudURL(const QString &name) const;

    struct Download
    {
        std::optional<QString> icloudPath; // absent without a container
        std::optional<QByteArray> data;    // absent when nothing was read
    };
    Download downloadData(const QString &name);
    std::optional<QByteArray> downloadDataFromiCloud(const QString &name);

    // (entry relative to Documents, full path) pairs.
    QList<QPair<QString, QString>> listAllFiles();
    // Packs the listed files into an archive in the temporary folder; its path or none.
    std::optional<QString> packageAllFiles();
    // Unpacks an archive into the local folder (entries never leave it); posts
    // DownloadUnzipFinishNotification with `object` when it has a value. False on failure.
    bool unPackageZipFile(const QString &archivePath, const std::any &object = {});
    bool createFolderInCloud(const QString &folderName);
    void addEngoreFileName(const QString &name);
    QStringList engoreFiles() const;

    bool createVersion(int version);
    int checkVersion();
    bool checkiCloud();
    int localVersion();
    int iCloudVersion();
    void synchronizeVersion(bool uploaded);

    // Restores the live database from a downloaded copy: only the rows of our tables are
    // taken, into a store built by our own statements (BackupImport). Anything else leaves
    // the local database untouched.
    RestoreOutcome restoreDatabaseFrom(QIODevice &source);
    // A consistent copy of the live database in a temporary file; its path or none.
    std::optional<QString> snapshotDatabase();

private:
    using Clock = std::chrono::steady_clock;
    iCloudSynchronizer();
    QString localFolder() const;
    Download downloadData(const QString &name, Clock::time_point deadline);
    int iCloudVersion(Clock::time_point deadline);
    // Waits (bounded) until the container's file can be opened.
    std::unique_ptr<QIODevice> waitForFile(const QString &name, Clock::time_point deadline);
    // The whole file, within SizeLimits::singleFile.
    std::optional<QByteArray> waitForBytes(const QString &name, Clock::time_point deadline);
    void setLastRestoreOutcome(RestoreOutcome outcome);
    int upload(const QString &name, const QString &localPath, bool report);
    int uploadDatabase(bool report);
    // A consistent copy of the live database written into `folder` under a name from
    // `pattern` (a QTemporaryFile template); its path or none.
    std::optional<QString> copyOfStore(const QString &pattern);
    // Keeps the file at `target` beside it unless this app placed it or would restore it;
    // false when it must stay and could not be kept.
    bool keepUnlessRestorable(const QString &target);
    Clock::time_point deadline() const;
    StoreHooks hooks() const;

    mutable std::mutex m_mutex;
    std::recursive_mutex m_syncMutex;
    iCloudSynchronizerDelegate *m_delegate = nullptr;
    QStringList m_engoreFiles;
    std::optional<QString> m_currentDirectory;
    std::optional<QString> m_currentDocumentDirectory;
    std::shared_ptr<UbiquityContainer> m_container;
    std::chrono::milliseconds m_waitLimit{30000};
    StoreHooks m_hooks;
    SizeLimits m_limits;
    RestoreOutcome m_lastRestore = RestoreOutcome::Unavailable;
    ObserverToken m_unzipObserver;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_replacing{false};
    QStringList m_kept;
};
