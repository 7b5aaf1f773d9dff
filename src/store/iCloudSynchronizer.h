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

// Moves named files between Documents and the cloud container and keeps the backup version
// in "SQLversion.plist" on both sides. The database is uploaded from a consistent snapshot
// the store service writes (StoreService::backupTo, after pending saves), never while the
// store's whole-file check is pending, and only once the copy itself passed "PRAGMA
// quick_check"; every photo the copy names goes up with it. A downloaded database replaces
// the local one only after it was rebuilt from our tables and checked (BackupImport), through
// StoreService::replaceWith. Every wait on the container is bounded. Syncs never overlap
// (syncMutex()).
//
// The cloud folder's database is always one whole file, old or new: the upload is written
// under a hidden name beside it, checked, and renamed over it. A backup there that this app
// did not place last (another version than the one it last uploaded or restored, another
// computer's file, one without a version file) is not written over unless the person agreed
// (Replace::KeepOther), and is then kept beside it as "sample.sqlite.refused-<UTC
// yyyyMMdd-HHmmss>" (takeKeptBackups()); so is this app's own backup when the store was
// renewed since, as it may hold readings the renewal could not read. While the store
// upkeep's verdict holds the backup (CloudCopyVerdict: a renewal started empty or lost rows)
// no upload replaces it but one the person agreed to (Replace::AfterRenewal).
class iCloudSynchronizer
{
public:
    static constexpr QLatin1StringView DatabaseName{"sample.sqlite"};
    static constexpr QLatin1StringView VersionFileName{"SQLversion.plist"};
    static constexpr QLatin1StringView VersionKey{"SQLversion"};
    // Beside the backup: the photos it names that existed where it was made, one file name a
    // line. A restore misses only those; a name without a file there was never a photo.
    static constexpr QLatin1StringView PhotoListName{"sample.sqlite.photos"};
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
        // Writes one consistent state of the store, after the saves asked before, into the
        // file (StoreService::backupTo); stops when the function answers true.
        std::function<bool(const QString &file, const std::function<bool()> &stop)> backupTo;
        // Replaces the live store by a checked file (StoreService::replaceWith).
        std::function<bool(const QString &checkedFile)> replaceWith;
        // The store's whole-file check has not passed yet: no copy of it goes up.
        std::function<bool()> checkPending;
        // How many times the store was renewed in this run.
        std::function<quint64()> renewals;
    };

    // What an upload may do with a backup in the cloud folder that this app did not place
    // last: leave it (and say so, lastUploadRefusal()), or keep it beside the new one (the
    // person agreed to replace it). A backup the store upkeep's verdict holds
    // (CloudCopyVerdict) is replaced only with AfterRenewal: the person chose this computer's
    // data over it; it is kept beside too.
    enum class Replace { OwnOnly, KeepOther, AfterRenewal };
    // Why the last upload of the database placed nothing.
    enum class UploadRefusal { None, OtherBackup, CheckPending, DamagedCopy, RenewalHeld };
    // Why a backup was kept beside the new one.
    enum class KeptReason { Refused, Other, Renewed };
    struct KeptBackup
    {
        QString path;
        KeptReason reason = KeptReason::Other;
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
    // The backups an upload kept beside the new one since the last call.
    QList<KeptBackup> takeKeptBackups();
    UploadRefusal lastUploadRefusal() const;
    // The photos (file names) the last restore named and could not bring back.
    QStringList takeMissingPhotos();
    // Notes the cloud folder's database and version as the ones this app placed last (after
    // a restore, which takes them over).
    void rememberCloudBackup();
    // Whether the cloud folder holds no database or the one this app placed last.
    bool cloudBackupIsOwn();
    // Whether the local store changed since the last upload (or nothing was uploaded): a
    // backup a quit asked for and could not note is then still due.
    bool storeChangedSinceUpload() const;
    // Removes unfinished uploads from the cloud folder: this app's own whatever their age
    // (no copy of it runs on this home but this one), others' once an hour old.
    void sweepUnfinishedUploads();
    // Where the note of the last database this app placed is kept, and its text for a
    // database file and a version (tests set up a backup "placed by this app" with it).
    static QString placedNotePath();
    static QByteArray placedNote(const QString &cloudDatabase, int version, const QString &storeMark = {});
    // The name a kept backup gets: it sorts by time and `attempt` (from 1) tells apart
    // backups kept within one second.
    static QString keptBackupName(const QDateTime &when, int attempt);
    // The hidden names an upload writes under in the cloud folder before its rename:
    // ".sample.sqlite.upload-<machine>p<process>-XXXXXX" (older runs left no machine and
    // process), and the journal beside it.
    static QRegularExpression stagingFileNames();
    static QString stagingPattern(const QString &folder);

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
    bool synchronizeDataToiCloud(Replace replace = Replace::OwnOnly);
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
    int uploadDatabase(bool report, Replace replace = Replace::OwnOnly);
    // Whether the copy at `path` reads whole (PRAGMA quick_check); stops with the transfers.
    bool copyIsSound(const QString &path);
    // Places into the cloud folder every photo the store at `copy` names that is not there
    // yet; false when one could not be written. `list` receives the names of those that exist
    // here (PhotoListName's text).
    bool uploadPhotosOf(const QString &copy, QByteArray *list = nullptr);
    // Brings every photo the store at `restored` names from the cloud folder where it is
    // missing locally; answers the names it could not bring of those that existed where the
    // backup was made (every one, for a backup without PhotoListName).
    QStringList fetchPhotosOf(const QString &restored);
    // Makes room at `target` for the new backup; false when it must stay.
    bool makeRoomFor(const QString &target, Replace replace, bool renewedSince);
    bool keepBeside(const QString &target, KeptReason reason);
    void setRefusal(UploadRefusal refusal);
    // A consistent copy of the live database written under a name from `pattern` (a
    // QTemporaryFile template); its path or none. `mark` receives the store's size and time
    // where the copy began.
    std::optional<QString> copyOfStore(const QString &pattern, QByteArray *mark = nullptr);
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
    QList<KeptBackup> m_kept;
    QStringList m_missingPhotos;
    UploadRefusal m_refusal = UploadRefusal::None;
    // The store's renewals in this run as of the backup there (uploaded, restored or noted);
    // under m_syncMutex.
    quint64 m_renewalsUploaded = 0;
};
