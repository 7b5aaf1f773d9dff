/*
 * Backs up the record store into a cloud container folder and restores it from there, together
 * with the photos it names and a version number. An upload copies the live store beside the old
 * backup, checks the copy, places its photos, moves aside a backup that must be kept and renames
 * the copy into place. A restore waits for the cloud file, rebuilds it into a new store and swaps
 * that in. m_syncMutex covers whole transfers and is locked again by nested calls, so it must be
 * recursive; m_mutex guards small fields. Results come back as return codes, delegate calls and
 * fields read afterwards.
 */
#include "StoreService.h"
#include "iCloudSynchronizer.h"

#include "AppPaths.h"
#include "BackupImport.h"
#include "BackupVersionFile.h"
#include "BoundedCopy.h"
#include "CloudCopyVerdict.h"
#include "DocumentsArchive.h"
#include "ImageLocalManager.h"
#include "PlacedBackupNote.h"
#include "UnfinishedUploads.h"
#include "Logging.h"
#include "ZOVADBManager.h"
#include "iCloudSynchronizerDelegate.h"

#include <QCoreApplication>
#include <QDir>
#include <QBuffer>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// Runs `f` on the main thread's event loop after `ms` milliseconds. Threads started for
// one task have no running loop, so the timer always lives on the main thread.
void runOnMainThreadLater(int ms, std::function<void()> f)
{
    // Without an application object there is no event loop to wait on, so f runs at once on the
    // calling thread, without the delay.
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        f();
        return;
    }
    // The queued call hops to the main thread first, because a timer fires through the loop of the
    // thread that starts it. The caller does not wait, so whatever f captures must outlive the
    // delay.
    QMetaObject::invokeMethod(
        app, [ms, f = std::move(f)] { QTimer::singleShot(ms, QCoreApplication::instance(), f); },
        Qt::QueuedConnection);
}

// Closes its connection at the end of the scope, whichever return is taken. Statements must be
// finalized before that, since sqlite3_close refuses a connection that still has some. It must not
// be copied, or two objects would close one connection.
struct SqliteHandle
{
    sqlite3 *db = nullptr;
    ~SqliteHandle()
    {
        if (db)
            sqlite3_close(db);
    }
};

bool openDb(SqliteHandle &h, const QString &path, int flags)
{
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &h.db, flags, nullptr);
    // SQLite usually hands back a handle even when opening fails: it carries the fuller message,
    // and SqliteHandle closes it later. The handle is null when it could not be allocated, and the
    // text then comes from the result code.
    if (rc != SQLITE_OK) {
        qCWarning(lcCloud) << "cannot open" << path << (h.db ? sqlite3_errmsg(h.db) : sqlite3_errstr(rc));
        return false;
    }
    // A locked database is retried for up to 5 seconds before a statement fails with a busy error.
    sqlite3_busy_timeout(h.db, 5000);
    return true;
}

// The side files go with the database, because a leftover journal or write-ahead log could be
// applied to a later database of the same name. Files that do not exist are passed over.
void removeWithSideFiles(const QString &path)
{
    for (const char *side : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(side));
}

} // namespace

iCloudSynchronizer &iCloudSynchronizer::synchronizer()
{
    static iCloudSynchronizer engine;
    return engine;
}

// Listens for the notification that unPackageZipFile posts, so a finished unpack reaches the
// delegate through downloadSuccessThenUnzipSuccess.
iCloudSynchronizer::iCloudSynchronizer() : m_hooks(defaultStoreHooks())
{
    m_unzipObserver = ObserverToken(NotificationCenter::defaultCenter().addObserver(
        DownloadUnzipFinishNotification, [this](const std::any &object) { downloadSuccessThenUnzipSuccess(object); }));
}

// These functions are the engine's link to the live store for its path, copying, replacement and
// state. setStoreHooks can exchange them one by one and falls back to this set for those left
// empty.
iCloudSynchronizer::StoreHooks iCloudSynchronizer::defaultStoreHooks()
{
    StoreHooks h;
    h.databasePath = [] { return ZOVADBManager::databaseFilePath(); };
    // A store closing for the quit may drop a copy it had not begun: that copy failed.
    h.backupTo = [](const QString &file, const std::function<bool()> &stop) {
        // An exception becomes a plain false, so copyOfStore has a single failure path: remove the
        // partial copy and return nothing.
        try {
            return StoreService::instance().backupTo(file, stop);
        } catch (const std::exception &e) {
            qCWarning(lcCloud) << "the store was not copied:" << e.what();
            return false;
        }
    };
    h.replaceWith = [](const QString &checked) { return StoreService::instance().replaceWith(checked); };
    h.checkPending = [] { return StoreService::instance().checkPending(); };
    h.renewals = [] { return StoreService::instance().renewals(); };
    return h;
}

// Sets a flag and returns without waiting. Long steps poll it: the wait for a cloud file, the
// copies that are given the flag, the integrity check and the photo loops. Passing false lets
// later transfers run again.
void iCloudSynchronizer::stopTransfers(bool stop)
{
    m_stopping = stop;
}

// True just while the hook swaps the live store, the one step of a restore that ignores the stop
// flag. It is read without a lock, since m_syncMutex is held for the whole transfer and would
// block the caller.
bool iCloudSynchronizer::replacingStore() const
{
    return m_replacing.load();
}

// The exchange empties the list under the lock, so each kept backup is handed out once, even when
// two threads ask.
QList<iCloudSynchronizer::KeptBackup> iCloudSynchronizer::takeKeptBackups()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_kept, {});
}

QStringList iCloudSynchronizer::takeMissingPhotos()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_missingPhotos, {});
}

// Tells why the latest uploadDatabase declined. None does not mean success: a failed rename or a
// missing container leaves it at None too, so read it together with the upload's code.
iCloudSynchronizer::UploadRefusal iCloudSynchronizer::lastUploadRefusal() const
{
    std::lock_guard lock(m_mutex);
    return m_refusal;
}

void iCloudSynchronizer::setRefusal(UploadRefusal refusal)
{
    std::lock_guard lock(m_mutex);
    m_refusal = refusal;
}

QString iCloudSynchronizer::placedNotePath()
{
    return PlacedBackupNote::path();
}

QByteArray iCloudSynchronizer::placedNote(const QString &cloudDatabase, int version, const QString &storeMark)
{
    return PlacedBackupNote::text(cloudDatabase, version, storeMark);
}

// Notes the backup now in the cloud as this app's own, which cloudBackupIsOwn later relies on. The
// note includes the cloud's version, so this must run after the version file has been brought up
// to date, as synchronizeVersion does.
void iCloudSynchronizer::rememberCloudBackup()
{
    std::lock_guard sync(m_syncMutex);
    const QString target = iCloudURL(DatabaseName).value_or(QString());
    if (target.isEmpty() || !QFileInfo(target).isFile())
        return;
    // An upload noted the store as it was when its copy began; a restore, as it is now.
    const std::optional<PlacedBackupNote> before = PlacedBackupNote::read();
    // If the earlier note still matches the file in the cloud, its store mark is carried over. A
    // fresh mark here would hide records written since that copy began, and
    // storeChangedSinceUpload would report no change.
    const QString mark =
        QString::fromLatin1(before && !before->legacy && before->fingerprint == PlacedBackupNote::fingerprintOf(target)
                                ? before->storeMark
                                : PlacedBackupNote::storeMarkOf(hooks().databasePath()));
    // From here on, a higher renewal count tells uploadDatabase that the store was renewed after
    // this backup, which must then be kept aside.
    m_renewalsUploaded = hooks().renewals();
    if (!UbiquityContainer::writeFileAtomically(placedNotePath(), placedNote(target, iCloudVersion(), mark)))
        qCWarning(lcCloud) << "could not note which cloud backup this app placed; the next upload asks first";
}

// Answers whether the cloud backup may be replaced without asking. An empty place counts as own; a
// file without a note, or a symbolic link, does not.
bool iCloudSynchronizer::cloudBackupIsOwn()
{
    const QString target = iCloudURL(DatabaseName).value_or(QString());
    const QFileInfo info(target);
    // exists() follows links, so a link to a missing target would look like an empty place;
    // isSymLink catches it.
    if (target.isEmpty() || (!info.exists() && !info.isSymLink()))
        return true;
    const std::optional<PlacedBackupNote> note = PlacedBackupNote::read();
    if (!note || info.isSymLink())
        return false;
    // A legacy note is compared with version 0, which also saves the read of the cloud's version
    // file and the wait it can bring.
    return note->names(target, note->legacy ? 0 : iCloudVersion());
}

// Leans towards true: with no note, or a note without a mark, the store counts as changed. A
// needless upload costs less than an unsaved change.
bool iCloudSynchronizer::storeChangedSinceUpload() const
{
    const std::optional<PlacedBackupNote> note = PlacedBackupNote::read();
    return !note || note->storeMark.isEmpty() || note->storeMark != PlacedBackupNote::storeMarkOf(hooks().databasePath());
}

// The lock keeps the sweep from running beside an upload whose staging file is still in use.
// uploadDatabase calls this with the lock held, before it creates its own staging file.
void iCloudSynchronizer::sweepUnfinishedUploads()
{
    std::lock_guard sync(m_syncMutex);
    if (const auto root = container()->root())
        UnfinishedUploads::sweep(*root);
}

// The time is in UTC, so the names sort in order whatever the time zone. Attempt 1 adds nothing,
// attempt 2 adds "-02" and attempt 12 adds "-12", which separates backups kept within one second.
QString iCloudSynchronizer::keptBackupName(const QDateTime &when, int attempt)
{
    QString name = DatabaseName + QStringLiteral(".refused-") + when.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (attempt > 1)
        name += QStringLiteral("-%1").arg(attempt, 2, 10, QLatin1Char('0'));
    return name;
}

QRegularExpression iCloudSynchronizer::stagingFileNames()
{
    return UnfinishedUploads::fileNames();
}

QString iCloudSynchronizer::stagingPattern(const QString &folder)
{
    return UnfinishedUploads::pattern(folder);
}

// Has to match the templates used by snapshotDatabase, restoreDatabaseFrom and packageAllFiles;
// change them together. The anchors demand the whole name: "restore-a1B2c3.sqlite-wal" matches,
// "restore-a1B2c3.sqlite.bak" does not.
QRegularExpression iCloudSynchronizer::temporaryFileNames()
{
    return QRegularExpression(QStringLiteral(
        "^((snapshot|download|restore)-[A-Za-z0-9]{6}\\.sqlite(-journal|-wal|-shm)?|unpack-[A-Za-z0-9]{6}|Documents-backup\\.zip)$"));
}

// A null pointer goes back to the default container.
void iCloudSynchronizer::setContainer(std::shared_ptr<UbiquityContainer> container)
{
    std::lock_guard lock(m_mutex);
    m_container = std::move(container);
}

// Returns a shared pointer, so a caller can go on using its container through a long copy while
// setContainer puts in another.
std::shared_ptr<UbiquityContainer> iCloudSynchronizer::container() const
{
    {
        std::lock_guard lock(m_mutex);
        if (m_container)
            return m_container;
    }
    return UbiquityContainer::defaultContainer();
}

// Takes effect at the next call of deadline(); waits already under way keep the end time they were
// given.
void iCloudSynchronizer::setWaitLimit(std::chrono::milliseconds limit)
{
    std::lock_guard lock(m_mutex);
    m_waitLimit = limit;
}

// Empty functions are filled from the defaults, so callers can invoke each hook without testing
// it. Passing an empty StoreHooks restores the defaults.
void iCloudSynchronizer::setStoreHooks(StoreHooks hooks)
{
    std::lock_guard lock(m_mutex);
    const StoreHooks defaults = defaultStoreHooks();
    m_hooks.databasePath = hooks.databasePath ? hooks.databasePath : defaults.databasePath;
    m_hooks.backupTo = hooks.backupTo ? hooks.backupTo : defaults.backupTo;
    m_hooks.replaceWith = hooks.replaceWith ? hooks.replaceWith : defaults.replaceWith;
    m_hooks.checkPending = hooks.checkPending ? hooks.checkPending : defaults.checkPending;
    m_hooks.renewals = hooks.renewals ? hooks.renewals : defaults.renewals;
}

// Hands out a copy, so the hooks run without m_mutex held. A store copy can take long, and the
// small getters must not wait for it.
iCloudSynchronizer::StoreHooks iCloudSynchronizer::hooks() const
{
    std::lock_guard lock(m_mutex);
    return m_hooks;
}

// Gives a fixed end time rather than a duration, so that one bound can be shared by several waits
// in a row.
iCloudSynchronizer::Clock::time_point iCloudSynchronizer::deadline() const
{
    std::lock_guard lock(m_mutex);
    return Clock::now() + m_waitLimit;
}

// The lock covers reading the pointer, not the call made through it. A delegate must therefore
// stay alive until calls already begun have returned.
iCloudSynchronizerDelegate *iCloudSynchronizer::delegate() const
{
    std::lock_guard lock(m_mutex);
    return m_delegate;
}

void iCloudSynchronizer::setDelegate(iCloudSynchronizerDelegate *delegate)
{
    std::lock_guard lock(m_mutex);
    m_delegate = delegate;
}

std::optional<QVariantMap> iCloudSynchronizer::dictionaryWithContentsOfData(const QByteArray &bytes)
{
    return BackupVersionFile::dictionaryOf(bytes);
}

// True means that the file is here or that its download was started, not that it has arrived;
// waitForFile asks isDownloaded for that. False means no container, no such name in it, or a
// download that could not be started.
bool iCloudSynchronizer::downloadFileIfNotAvailable(const QString &name)
{
    const auto c = container();
    if (!c->root() || !c->contains(name))
        return false;
    if (c->isDownloaded(name))
        return true;
    return c->startDownload(name);
}

// The name is turned into a path when the timer fires, so a setCurrentDirectory within that second
// changes which file is meant.
void iCloudSynchronizer::removeFromSandboxAfaterDelay(const QString &name)
{
    runOnMainThreadLater(1000, [this, name] { removeFromSandbox(name); });
}

// The path is also passed as the object: a non-empty object makes unPackageZipFile post its
// notification. As it holds no bytes, the delegate then gets status 1 with empty data.
void iCloudSynchronizer::unPackageZipFileAfaterDelay(const QString &archivePath)
{
    runOnMainThreadLater(1000, [this, archivePath] { unPackageZipFile(archivePath, archivePath); });
}

void iCloudSynchronizer::invokeiCloudActiveDelegate(bool active)
{
    if (auto *d = delegate())
        d->iCloudiCloudActive(*this, active);
}

// Maps the notification's object to a delegate status: a byte array gives 1 with those bytes,
// another value gives 1 with empty data, and no value gives 0.
void iCloudSynchronizer::downloadSuccessThenUnzipSuccess(const std::any &object)
{
    auto *d = delegate();
    if (!d)
        return;
    if (const auto *bytes = std::any_cast<QByteArray>(&object))
        d->iCloudSynchronizeFromiCloud(*this, 1, *bytes);
    else
        d->iCloudSynchronizeFromiCloud(*this, object.has_value() ? 1 : 0, QByteArray());
}

// Sets the folder for the local file methods. A refused name leaves the earlier choice in force.
// Both fields change under one lock, because listAllFiles reads the name while localFolder reads
// the full path.
void iCloudSynchronizer::setCurrentDirectory(const QString &folderName)
{
    const QString path = AppPaths::documents() + QLatin1Char('/') + folderName;
    if (!UbiquityContainer::isSafeRelativeName(folderName)) {
        qCWarning(lcCloud) << "refusing folder name" << folderName;
        return;
    }
    // Comes after the name check, so a refused name creates nothing on disk.
    QDir().mkpath(path);
    std::lock_guard lock(m_mutex);
    m_currentDirectory = folderName;
    m_currentDocumentDirectory = path;
}

QString iCloudSynchronizer::localFolder() const
{
    {
        std::lock_guard lock(m_mutex);
        if (m_currentDocumentDirectory)
            return *m_currentDocumentDirectory;
    }
    return AppPaths::documents();
}

QString iCloudSynchronizer::sandboxPath(const QString &name) const
{
    return localFolder() + QLatin1Char('/') + name;
}

std::optional<QByteArray> iCloudSynchronizer::sandboxData(const QString &name) const
{
    return UbiquityContainer::readFile(sandboxPath(name));
}

bool iCloudSynchronizer::saveToSandbox(const QByteArray &bytes, const QString &name)
{
    // Both paths are cleaned before the comparison, so another spelling such as "a/../name" is
    // still recognised as the live database. Replacing that file under open connections would cut
    // them off from the store.
    if (!UbiquityContainer::isSafeRelativeName(name)
        || DocumentsArchive::isLiveDatabaseFile(QDir::cleanPath(sandboxPath(name)),
                                                QDir::cleanPath(hooks().databasePath()))) {
        qCWarning(lcCloud) << "refusing local file name" << name;
        return false;
    }
    return UbiquityContainer::writeFileAtomically(sandboxPath(name), bytes);
}

// False covers three cases: the file does not exist, it belongs to the live database, or the
// removal failed.
bool iCloudSynchronizer::removeFromSandbox(const QString &name)
{
    const QString path = sandboxPath(name);
    if (!QFileInfo::exists(path))
        return false;
    if (DocumentsArchive::isLiveDatabaseFile(QDir::cleanPath(path), QDir::cleanPath(hooks().databasePath()))) {
        qCWarning(lcCloud) << "refusing to remove the live database" << name;
        return false;
    }
    return QFile::remove(path);
}

void iCloudSynchronizer::clearSandbox()
{
    const QStringList ignored = engoreFiles();
    // The whole documents folder is cleared, even if setCurrentDirectory chose a folder below it.
    const QString folder = AppPaths::documents();
    const QDir dir(folder);
    for (const QFileInfo &entry : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString name = entry.fileName();
        // The live database and its journal stay: removing them under open connections
        // loses every later write.
        if (ignored.contains(name) || name == DatabaseName || name.startsWith(DatabaseName + QLatin1Char('-')))
            continue;
        // A link to a folder is removed as a link; going into it would delete files that lie
        // elsewhere.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}

// Whether the name is already in the container is asked before the copy, because it decides the
// code: Placed or PlaceFailed for a new file, Overwritten or OverwriteFailed for an existing one.
int iCloudSynchronizer::upload(const QString &name, const QString &localPath, bool report)
{
    const auto c = container();
    int code = PlaceFailed;
    if (!c->root()) {
        qCWarning(lcCloud) << "error  no cloud container for" << name;
        code = PlaceFailed;
    } else if (c->contains(name)) {
        // Copied in pieces and committed whole, like a first placement.
        code = c->placeCopy(localPath, name) ? Overwritten : OverwriteFailed;
        if (code == OverwriteFailed)
            qCWarning(lcCloud) << "error  could not replace" << name << "in the cloud container";
    } else {
        code = c->placeCopy(localPath, name) ? Placed : PlaceFailed;
        if (code == PlaceFailed)
            qCWarning(lcCloud) << "error  could not place" << name << "into the cloud container";
    }
    if (report) {
        if (auto *d = delegate())
            d->iCloudUploadToiCloud(*this, code);
    }
    return code;
}

// The live database takes the checked route, since a plain file copy could catch it in the middle
// of a write. With another folder chosen, the same name means an ordinary file there.
int iCloudSynchronizer::uploadDataToiCloud(const QString &name)
{
    if (name == DatabaseName && localFolder() == AppPaths::documents())
        return uploadDatabase(true);
    return upload(name, sandboxPath(name), true);
}

// Refusals are tested before the costly copy: an unfinished store check, then a held renewal, then
// a backup that is not this app's. The last two are tested again in makeRoomFor, because they can
// change while the store is copied.
int iCloudSynchronizer::uploadDatabase(bool report, Replace replace)
{
    std::lock_guard sync(m_syncMutex);
    const auto c = container();
    const QString target = c->root() ? c->pathOf(DatabaseName) : QString();
    const StoreHooks h = hooks();
    int code = PlaceFailed;
    // Cleared first, so that a refusal from an earlier upload is not read as the reason for this
    // one.
    setRefusal(UploadRefusal::None);
    if (target.isEmpty()) {
        qCWarning(lcCloud) << "error  no cloud container for" << DatabaseName;
    } else {
        const QString folder = QFileInfo(target).absolutePath();
        QDir().mkpath(folder);
        sweepUnfinishedUploads();
        // Sets the failure code that stands until the rename succeeds, so each refusal below
        // returns the right one. A dangling link counts as existing, because it too would be
        // replaced.
        const bool existed = QFileInfo(target).exists() || QFileInfo(target).isSymLink();
        code = existed ? OverwriteFailed : PlaceFailed;
        // Read before the copy, so the number stands for the store that was copied. If a renewal
        // raises it from 3 to 4 during the copy, this upload still records 3.
        const quint64 renewals = h.renewals();
        // Applies whatever Replace says and even when the cloud holds no backup yet.
        if (h.checkPending()) {
            // A store that may be damaged is not copied over a backup that may be its only
            // sound copy: the backup waits for the check (or the renewal).
            qCInfo(lcCloud) << "the record store's check has not passed yet; the cloud backup waits for it";
            setRefusal(UploadRefusal::CheckPending);
        } else if (existed && replace != Replace::AfterRenewal && CloudCopyVerdict::held()) {
            // The store was renewed with less than it held: the backup may be the only copy
            // of what was lost, and stays until the person chose.
            qCWarning(lcCloud) << "the record store was renewed with less than it held; the cloud backup is not"
                                  " written over until the person chose";
            setRefusal(UploadRefusal::RenewalHeld);
        } else if (existed && replace == Replace::OwnOnly && !cloudBackupIsOwn()) {
            qCWarning(lcCloud) << "the cloud folder holds a backup this app did not place last; it is not written over"
                                  " without asking";
            setRefusal(UploadRefusal::OtherBackup);
        } else {
            QByteArray mark;
            // Written beside the backup, checked, and renamed over it: the folder holds the
            // old file or the new one, whole, whenever the copy stops, and the old one stays
            // until the new one is known sound.
            QByteArray photos;
            // The staging file lies in the backup's own folder because a rename replaces a file in
            // one step just within one file system.
            const auto staged = copyOfStore(stagingPattern(folder), &mark);
            // The order matters. Photos go up once the copy is known to be sound, and before the
            // database that names them. makeRoomFor is last because it may rename the old backup
            // away; a failure before it leaves that backup where it was.
            if (staged && !transfersStopped() && copyIsSound(*staged) && uploadPhotosOf(*staged, &photos)
                && makeRoomFor(target, replace,
                               renewals != m_renewalsUploaded || PlacedBackupNote::storeSetAsideSincePlaced(h.databasePath()))) {
                // On POSIX systems std::rename replaces an existing target in one step, while
                // QFile::rename refuses one. Readers of the folder therefore find the old backup
                // or the new one, not half a file.
                if (std::rename(QFile::encodeName(*staged).constData(), QFile::encodeName(target).constData()) == 0) {
                    code = existed ? Overwritten : Placed;
                    // The person chose this computer's data, or there was no backup to keep.
                    if (replace == Replace::AfterRenewal || !existed)
                        CloudCopyVerdict::release();
                    // Told after the backup it lists: a restore never reads one that lists the
                    // photos of a backup that was not placed.
                    if (!c->writeAtomically(photos, PhotoListName))
                        qCWarning(lcCloud) << "the list of the backup's photos could not be placed in the cloud folder;"
                                              " a restore tells every photo it cannot bring";
                    m_renewalsUploaded = renewals;
                    // Carries the mark taken when the copy began. When a full synchronization then
                    // raises the cloud's version, rememberCloudBackup rewrites this note and keeps
                    // the mark.
                    UbiquityContainer::writeFileAtomically(placedNotePath(),
                                                           placedNote(target, iCloudVersion(), QString::fromLatin1(mark)));
                } else {
                    qCWarning(lcCloud) << "error  could not put the database in place in the cloud container:"
                                       << std::strerror(errno);
                }
            }
            // After a successful rename the staged name is gone, and this clears leftover side
            // files; otherwise it discards the unused copy.
            if (staged)
                removeWithSideFiles(*staged);
        }
    }
    if (report) {
        if (auto *d = delegate())
            d->iCloudUploadToiCloud(*this, code);
    }
    return code;
}

// Opened read-only, so the check cannot alter the file that is about to become the backup. False
// means damaged, unreadable or stopped; a check that ran and found damage also sets the
// DamagedCopy refusal.
bool iCloudSynchronizer::copyIsSound(const QString &path)
{
    SqliteHandle copy;
    if (!openDb(copy, path, SQLITE_OPEN_READONLY))
        return false;
    // A check of a large copy takes seconds: a quit ends it.
    sqlite3_progress_handler(
        copy.db, 10000, [](void *self) { return int(static_cast<iCloudSynchronizer *>(self)->transfersStopped()); },
        this);
    sqlite3_stmt *st = nullptr;
    QString answer;
    // quick_check returns the single row "ok" for a sound file and one row per problem otherwise.
    // The rows are joined, so "ok" beside other text does not pass.
    if (sqlite3_prepare_v2(copy.db, "PRAGMA quick_check", -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW)
            answer += QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))) + QLatin1Char(' ');
    }
    // Finalizing repeats the error of the last step, so an interrupted check is not taken for a
    // pass. If preparing failed, st is null and this returns OK, but the answer is then empty and
    // fails the comparison.
    const int rc = sqlite3_finalize(st);
    if (answer.trimmed() == QLatin1String("ok") && rc == SQLITE_OK)
        return true;
    // A stop also interrupts the check. It says nothing about the copy, so it must not be recorded
    // as damage.
    if (transfersStopped())
        return false;
    qCWarning(lcCloud).noquote() << "the copy of the record store does not read whole; the cloud backup stays as it was:"
                                 << (answer.isEmpty() ? QString::fromUtf8(sqlite3_errmsg(copy.db)) : answer.left(300));
    setRefusal(UploadRefusal::DamagedCopy);
    return false;
}

namespace {

// The photo files the store at `path` names (projects and project records), once each.
QStringList photosNamedIn(const QString &path)
{
    // A store that cannot be opened, or lacks these tables, gives an empty list rather than an
    // error.
    QStringList names;
    SqliteHandle db;
    if (!openDb(db, path, SQLITE_OPEN_READONLY))
        return names;
    sqlite3_stmt *st = nullptr;
    // UNION drops equal values; the contains test below also catches different texts that yield
    // the same file name.
    if (sqlite3_prepare_v2(db.db,
                           "SELECT engineerPicture FROM tb_Engineer UNION SELECT engineerRecordPicture FROM tb_Engineer_record",
                           -1, &st, nullptr)
        == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
            // A NULL column gives a null pointer, which must not reach fromUtf8; it is treated
            // like a record without a photo.
            const QString name = text ? ImageLocalManager::photoFileName(QString::fromUtf8(text)) : QString();
            if (!name.isEmpty() && !names.contains(name))
                names << name;
        }
    } else {
        qCWarning(lcCloud) << "the photos of" << path << "could not be listed:" << sqlite3_errmsg(db.db);
    }
    sqlite3_finalize(st);
    return names;
}

} // namespace

// Places the photos named by the copy, not by the live store, which may have moved on since. The
// list receives the names of those that exist here, one per line, for PhotoListName.
bool iCloudSynchronizer::uploadPhotosOf(const QString &copy, QByteArray *list)
{
    const auto c = container();
    bool ok = true;
    QByteArray existing;
    for (const QString &name : photosNamedIn(copy)) {
        if (transfersStopped())
            return false;
        const QFileInfo local(AppPaths::documentsFile(name));
        if (!local.isFile())
            continue; // named, but never stored here (or removed): nothing to carry
        // Added before the size test, so photos already in the cloud are listed as well.
        existing += name.toUtf8() + '\n';
        const QFileInfo there(c->pathOf(name));
        // An equal size counts as the same photo, so a repeated upload carries just the new ones.
        // A cloud file of 0 bytes against a local one of 200000 is copied again.
        if (there.isFile() && there.size() == local.size())
            continue;
        if (!c->placeCopy(local.filePath(), name)) {
            qCWarning(lcCloud) << "the photo" << name << "could not be placed in the cloud folder; the backup waits";
            // The loop goes on with the other photos, so the next attempt finds fewer left to
            // carry.
            ok = false;
        }
    }
    if (list)
        *list = existing;
    return ok;
}

// Brings the photos that the restored store names and returns those it could not bring. Photos
// already here are left as they are, and the missing ones do not undo the restore.
QStringList iCloudSynchronizer::fetchPhotosOf(const QString &restored)
{
    QStringList missing;
    // One bound for all of them, however many there are.
    const Clock::time_point until = deadline();
    // What existed where the backup was made; a backup of an earlier version lists nothing,
    // and each name it holds then counts.
    std::optional<QStringList> existed;
    if (container()->contains(PhotoListName)) {
        if (const std::optional<QByteArray> list = waitForBytes(PhotoListName, until))
            existed = QString::fromUtf8(*list).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    for (const QString &name : photosNamedIn(restored)) {
        const QString local = AppPaths::documentsFile(name);
        if (QFileInfo::exists(local))
            continue;
        bool brought = false;
        // After a stop, the remaining names skip the download and are sorted as absent below, so
        // the loop ends quickly.
        if (!transfersStopped() && iCloudURL(name)) {
            if (const auto file = waitForFile(name, until)) {
                // QSaveFile writes to a temporary file and puts it in place at commit. A copy that
                // fails or is stopped leaves no partial photo, which a later restore would take
                // for a present one.
                QSaveFile out(local);
                brought = out.open(QIODevice::WriteOnly)
                          && BoundedCopy::copy(*file, out, sizeLimits().singleFile, &m_stopping)
                                 == BoundedCopy::Result::Copied
                          && out.commit();
            }
        }
        if (brought)
            continue;
        // Suppose neither a.jpg nor b.jpg can be brought and the list holds just a.jpg: a.jpg is
        // reported missing, while b.jpg was already absent at backup time and is not. Without a
        // list both are reported.
        if (existed && !existed->contains(name)) {
            qCDebug(lcCloud) << "the restored store names" << name << "which was no photo where the backup was made";
            continue;
        }
        qCWarning(lcCloud) << "the restored photo" << name << "could not be brought from the cloud folder";
        missing << name;
    }
    return missing;
}

// True means the caller may rename its copy onto target. The app's own backup is simply
// overwritten, unless the store was renewed since or Replace is AfterRenewal; then it is moved
// aside first. A backup from elsewhere is either refused or moved aside, not overwritten.
bool iCloudSynchronizer::makeRoomFor(const QString &target, Replace replace, bool renewedSince)
{
    const QFileInfo info(target);
    if (!info.exists() && !info.isSymLink())
        return true;
    // A renewal during the copy holds the backup as one before it does.
    if (replace != Replace::AfterRenewal && CloudCopyVerdict::held()) {
        qCWarning(lcCloud) << "the record store was renewed during the copy; the cloud backup is not written over";
        setRefusal(UploadRefusal::RenewalHeld);
        return false;
    }
    // The cloud file may have changed while the store was copied (another computer's upload
    // arriving): asked again right before it is replaced.
    if (cloudBackupIsOwn())
        return (!renewedSince && replace != Replace::AfterRenewal) || keepBeside(target, KeptReason::Renewed);
    // Other values of Replace go on past this point, and the backup is kept under another name.
    if (replace == Replace::OwnOnly) {
        qCWarning(lcCloud) << "another backup arrived in the cloud folder during the copy; it is not written over";
        setRefusal(UploadRefusal::OtherBackup);
        return false;
    }
    // Decides just the reason that is reported; the file is kept either way. The size is compared
    // first, so an oversized file is not read through.
    const bool restorable = info.isFile() && !info.isSymLink() && info.size() <= sizeLimits().backup
                            && BackupImport::inspect(target, &m_stopping).verdict == BackupImport::Verdict::Accepted;
    // A stopped inspection is not Accepted either, so without this test a good backup could be
    // labelled Refused.
    if (transfersStopped())
        return false;
    return keepBeside(target, restorable ? KeptReason::Other : KeptReason::Refused);
}

// The new name lies in the same folder, so the file is moved without being copied. The time is
// taken once, and the attempts differ by their suffix alone.
bool iCloudSynchronizer::keepBeside(const QString &target, KeptReason reason)
{
    const QFileInfo info(target);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int attempt = 1; attempt <= 99; ++attempt) {
        const QString kept = info.absolutePath() + QLatin1Char('/') + keptBackupName(now, attempt);
        // Never over another file: the rename fails where the name is taken.
        if (QFile::rename(target, kept)) {
            qCWarning(lcCloud).noquote() << "the cloud backup it would have written over was kept as" << kept;
            std::lock_guard lock(m_mutex);
            m_kept << KeptBackup{kept, reason};
            return true;
        }
        // The rename failed although the name is free, so the cause is not a name in use and
        // further attempts would gain nothing.
        if (!QFileInfo::exists(kept) && !QFileInfo(kept).isSymLink())
            break;
    }
    qCWarning(lcCloud) << "the cloud backup could not be kept aside; it is not written over";
    return false;
}

// Returns the path of a finished copy that the caller owns and must remove. Failures return
// nothing and leave no file behind.
std::optional<QString> iCloudSynchronizer::copyOfStore(const QString &pattern, QByteArray *mark)
{
    const StoreHooks h = hooks();
    const QString live = h.databasePath();
    if (!QFileInfo(live).isFile()) {
        qCWarning(lcCloud) << "no database to back up at" << live;
        return std::nullopt;
    }
    if (transfersStopped())
        return std::nullopt;
    // Serves to reserve a unique name. Automatic removal is off because the copy has to outlive
    // this object.
    QTemporaryFile temp(pattern);
    temp.setAutoRemove(false);
    if (!temp.open()) {
        qCWarning(lcCloud) << "cannot create a file for the copy" << temp.errorString();
        return std::nullopt;
    }
    const QString path = temp.fileName();
    temp.close();
    // The store is marked where the copy begins: a write after it makes a later start see
    // a store that changed since.
    bool begun = false;
    // The first call, made by the store's copy routine, takes the mark. If no call comes, the mark
    // stays empty, which storeChangedSinceUpload reads as changed. The lambda refers to local
    // variables, so the hook must not keep it after returning.
    const auto stop = [this, &begun, &h, mark] {
        if (!begun && mark)
            *mark = PlacedBackupNote::storeMarkOf(h.databasePath());
        begun = true;
        return transfersStopped();
    };
    if (!h.backupTo(path, stop)) {
        removeWithSideFiles(path);
        return std::nullopt;
    }
    return path;
}

// The copy goes to the temporary folder and is not removed here; that is left to the caller.
std::optional<QString> iCloudSynchronizer::snapshotDatabase()
{
    return copyOfStore(AppPaths::temporary() + QStringLiteral("/snapshot-XXXXXX.sqlite"));
}

// Up to replaceWith, the work is done on temporary files, so a failure before it leaves the live
// store as it was. Both temporary files are deleted on return.
iCloudSynchronizer::RestoreOutcome iCloudSynchronizer::restoreDatabaseFrom(QIODevice &source)
{
    const StoreHooks h = hooks();
    const QString temporary = AppPaths::temporary();
    // Told apart before a byte is copied: a huge file of zeros is no database.
    static const QByteArray magic("SQLite format 3\0", 16);
    // peek does not move the read position, so the copy below still starts at the first byte. The
    // 16 bytes include the closing zero of the header, and a shorter file fails the comparison as
    // well.
    if (source.peek(magic.size()) != magic) {
        qCWarning(lcCloud) << "downloaded database refused: no SQLite file; the local database stays as it was";
        return RestoreOutcome::NotDatabase;
    }
    // A private copy: the sync client may change the container's file while it is read.
    QTemporaryFile download(temporary + QStringLiteral("/download-XXXXXX.sqlite"));
    if (!download.open()) {
        qCWarning(lcCloud) << "cannot keep the downloaded database" << download.errorString();
        return RestoreOutcome::Failed;
    }
    const BoundedCopy::Result copied = BoundedCopy::copy(source, download, sizeLimits().backup, &m_stopping);
    // A full disk may show up only when buffered bytes are written out, so the flush is part of
    // the test.
    if (copied != BoundedCopy::Result::Copied || !download.flush()) {
        qCWarning(lcCloud) << "downloaded database refused; the local database stays as it was";
        return copied == BoundedCopy::Result::TooLarge ? RestoreOutcome::TooLarge : RestoreOutcome::Failed;
    }
    download.close();

    // Reserves a name for the rebuilt store; it is closed at once because BackupImport::build
    // takes a path.
    QTemporaryFile fresh(temporary + QStringLiteral("/restore-XXXXXX.sqlite"));
    if (!fresh.open()) {
        qCWarning(lcCloud) << "cannot create the restored store" << fresh.errorString();
        return RestoreOutcome::Failed;
    }
    fresh.close();
    const BackupImport::Result imported = BackupImport::build(download.fileName(), fresh.fileName(), &m_stopping);
    // QTemporaryFile removes just its own file, so a journal beside it would stay behind.
    QFile::remove(fresh.fileName() + QStringLiteral("-journal"));
    switch (imported.verdict) {
    case BackupImport::Verdict::Accepted:
        break;
    case BackupImport::Verdict::ForeignSchema:
        qCWarning(lcCloud) << "downloaded database refused; the local database stays as it was";
        return RestoreOutcome::ForeignSchema;
    case BackupImport::Verdict::WriteFailed:
    case BackupImport::Verdict::Stopped:
        return RestoreOutcome::Failed;
    default:
        qCWarning(lcCloud) << "downloaded database refused; the local database stays as it was";
        return RestoreOutcome::NotDatabase;
    }
    const QString restored = fresh.fileName();
    // The last point at which a stop is obeyed before the live store is touched.
    if (transfersStopped())
        return RestoreOutcome::Failed;
    // Once begun, the store's replacement is not stopped: a quit waits for it.
    m_replacing = true;
    const bool ok = h.replaceWith(restored);
    m_replacing = false;
    if (!ok)
        return RestoreOutcome::Failed;
    // The names are read from the restored file after the swap, so the replaceWith hook must leave
    // that file in place.
    const QStringList missing = fetchPhotosOf(restored);
    std::lock_guard lock(m_mutex);
    m_missingPhotos = missing;
    return RestoreOutcome::Restored;
}

// Data moves first, and the version only after it succeeded. A failed transfer leaves the cloud's
// version unchanged, so a later run can try again.
void iCloudSynchronizer::startSynchronizeData()
{
    std::lock_guard sync(m_syncMutex);
    if (!checkiCloud())
        return;
    const int code = checkVersion();
    // Equal versions, or none in the cloud, send the store up; a difference in either direction
    // brings the backup down. Local 5 with cloud 7 restores, and so does local 7 with cloud 5.
    // NoContainer ends here without a transfer.
    switch (code) {
    case NoCloudVersion:
    case VersionsEqual: {
        const bool ok = synchronizeDataToiCloud();
        qCDebug(lcCloud) << "==synchronizeDataToiCloud==:" << ok;
        if (ok)
            synchronizeVersion(true);
        break;
    }
    case NoLocalVersion:
    case LocalOlder:
    case LocalNewer: {
        const bool ok = synchronizeDataFromiCloud();
        qCDebug(lcCloud) << "==synchronizeDataFromiCloud==:" << ok;
        if (ok)
            synchronizeVersion(false);
        break;
    }
    default:
        break;
    }
}

// Passes false for the report, so the delegate hears of this upload through one callback, not two.
// A refusal returns false as well; lastUploadRefusal tells which.
bool iCloudSynchronizer::synchronizeDataToiCloud(Replace replace)
{
    std::lock_guard sync(m_syncMutex);
    const int code = uploadDatabase(false, replace);
    if (auto *d = delegate())
        d->iCloudSynchronizeToiCloud(*this, code);
    return code == Overwritten || code == Placed;
}

// Polls until the file can be opened, pausing 20, 40, 80, 160, 320 and 640 ms, then 1000 ms each
// time. At least one try is made even if the end time has passed, so a file already here is still
// returned.
std::unique_ptr<QIODevice> iCloudSynchronizer::waitForFile(const QString &name, Clock::time_point until)
{
    const auto c = container();
    auto pause = std::chrono::milliseconds(20);
    while (true) {
        // Asked again in each round, so the wait ends early when the file disappears from the
        // container or a stop is requested.
        if (transfersStopped() || !downloadFileIfNotAvailable(name))
            return nullptr;
        if (c->isDownloaded(name)) {
            // A file reported as downloaded may still fail to open; it is then tried again until
            // the time is up.
            if (auto file = c->open(name))
                return file;
        }
        if (Clock::now() >= until) {
            qCWarning(lcCloud) << "gave up waiting for" << name << "to arrive from the cloud";
            return nullptr;
        }
        // Sleeps no longer than the time left. The cast cuts fractions off, so the added
        // millisecond keeps the last pause above zero when less than 1 ms remains.
        std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(
            pause, std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()) + std::chrono::milliseconds(1)));
        pause = std::min(pause * 2, std::chrono::milliseconds(1000));
    }
}

std::optional<QByteArray> iCloudSynchronizer::waitForBytes(const QString &name, Clock::time_point until)
{
    const auto file = waitForFile(name, until);
    if (!file)
        return std::nullopt;
    // An empty file counts as read: it then fails to parse instead of spinning.
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    if (BoundedCopy::copy(*file, bytes, sizeLimits().singleFile) != BoundedCopy::Result::Copied) {
        qCWarning(lcCloud) << name << "from the cloud was not read";
        return std::nullopt;
    }
    return bytes.data();
}

void iCloudSynchronizer::setLastRestoreOutcome(RestoreOutcome outcome)
{
    std::lock_guard lock(m_mutex);
    m_lastRestore = outcome;
}

iCloudSynchronizer::RestoreOutcome iCloudSynchronizer::lastRestoreOutcome() const
{
    std::lock_guard lock(m_mutex);
    return m_lastRestore;
}

void iCloudSynchronizer::setSizeLimits(SizeLimits limits)
{
    std::lock_guard lock(m_mutex);
    m_limits = limits;
}

iCloudSynchronizer::SizeLimits iCloudSynchronizer::sizeLimits() const
{
    std::lock_guard lock(m_mutex);
    return m_limits;
}

// Failure is told to the delegate here with status 0, success just by the return value.
// Unavailable stands when the container gives no path or the file did not arrive in time; the
// other outcomes come from restoreDatabaseFrom.
bool iCloudSynchronizer::synchronizeDataFromiCloud()
{
    std::lock_guard sync(m_syncMutex);
    RestoreOutcome outcome = RestoreOutcome::Unavailable;
    if (iCloudURL(DatabaseName)) {
        if (const auto file = waitForFile(DatabaseName, deadline()))
            outcome = restoreDatabaseFrom(*file);
    }
    setLastRestoreOutcome(outcome);
    if (outcome == RestoreOutcome::Restored) {
        // The store now holds the backup: nothing a renewal lost is left to keep.
        CloudCopyVerdict::release();
        return true;
    }
    if (auto *d = delegate())
        d->iCloudSynchronizeFromiCloud(*this, 0, QByteArray());
    return false;
}

// Gives the path a name would have in the container and does not tell whether a file is there.
std::optional<QString> iCloudSynchronizer::iCloudURL(const QString &name) const
{
    const QString path = container()->pathOf(name);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

iCloudSynchronizer::Download iCloudSynchronizer::downloadData(const QString &name)
{
    return downloadData(name, deadline());
}

// The result shows how far it got: no icloudPath means no place in the container, and a path
// without data means the file is absent or did not arrive. iCloudVersion turns these into -2 and
// -1.
iCloudSynchronizer::Download iCloudSynchronizer::downloadData(const QString &name, Clock::time_point until)
{
    Download out;
    out.icloudPath = iCloudURL(name);
    if (!out.icloudPath)
        return out;
    if (!downloadFileIfNotAvailable(name))
        return out;
    out.data = waitForBytes(name, until);
    return out;
}

// Counts as done once the bytes are also saved locally; a refused or failed save is reported like
// a failed download. The notification goes out after the delegate call, on success alone.
std::optional<QByteArray> iCloudSynchronizer::downloadDataFromiCloud(const QString &name)
{
    std::optional<QByteArray> bytes;
    if (iCloudURL(name))
        bytes = waitForBytes(name, deadline());
    auto *d = delegate();
    if (!bytes || !saveToSandbox(*bytes, name)) {
        if (d)
            d->iCloudDownloadFromiCloud(*this, 0, QByteArray());
        return std::nullopt;
    }
    if (d)
        d->iCloudDownloadFromiCloud(*this, 1, *bytes);
    NotificationCenter::defaultCenter().post(DownloadSuccessNotification);
    return bytes;
}

QList<QPair<QString, QString>> iCloudSynchronizer::listAllFiles()
{
    const QString documents = AppPaths::documents();
    const QStringList ignored = engoreFiles();
    QString sub;
    {
        std::lock_guard lock(m_mutex);
        if (m_currentDirectory)
            sub = QLatin1Char('/') + *m_currentDirectory;
    }
    QList<QPair<QString, QString>> out;
    // Hidden entries are left out, because the filter does not ask for them.
    QDirIterator it(documents, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    const QDir base(documents);
    while (it.hasNext()) {
        it.next();
        const QString entry = base.relativeFilePath(it.filePath());
        // The suffix test drops folders without a dot in their name: "photos" is skipped while
        // "photos/a.jpg" is listed. Ignored names are compared with the whole relative path.
        if (DocumentsArchive::isLiveDatabaseFile(entry, DatabaseName) || ignored.contains(entry)
            || QFileInfo(entry).suffix().isEmpty())
            continue;
        out.append({entry, documents + sub + QLatin1Char('/') + entry});
        qCDebug(lcCloud) << "name:" << entry;
    }
    return out;
}

// Returns nothing both when there are no files and when packing fails. The archive's name is
// fixed, so a caller should be done with one archive before packing the next.
std::optional<QString> iCloudSynchronizer::packageAllFiles()
{
    const auto files = listAllFiles();
    if (files.isEmpty())
        return std::nullopt;
    const QString archive = AppPaths::temporary() + QStringLiteral("/Documents-backup.zip");
    if (!DocumentsArchive::pack(files, archive, DatabaseName))
        return std::nullopt;
    return archive;
}

// A refused archive stays on disk and no notification is sent. A partly unpacked one is removed
// later and does notify, yet returns false: the return value is true for a whole unpack alone.
bool iCloudSynchronizer::unPackageZipFile(const QString &archivePath, const std::any &object)
{
    const SizeLimits limits = sizeLimits();
    const DocumentsArchive::Unpacked unpacked =
        DocumentsArchive::unpack(archivePath, QDir::cleanPath(localFolder()), QDir::cleanPath(hooks().databasePath()),
                                 limits.archiveEntry, limits.archiveTotal);
    if (unpacked == DocumentsArchive::Unpacked::Refused)
        return false;
    runOnMainThreadLater(1000, [archivePath] { QFile::remove(archivePath); });
    if (object.has_value())
        NotificationCenter::defaultCenter().post(DownloadUnzipFinishNotification, object);
    return unpacked == DocumentsArchive::Unpacked::Whole;
}

// The folder comes into being through an empty file placed inside it.
bool iCloudSynchronizer::createFolderInCloud(const QString &folderName)
{
    return container()->writeAtomically(QByteArray(), QStringLiteral("Documents/%1/file.txt").arg(folderName));
}

// clearSandbox compares these names with entries at the top of the documents folder, listAllFiles
// with relative paths. An ignored "a/b.txt" is therefore left out of the listing but does not keep
// folder "a" from being cleared.
void iCloudSynchronizer::addEngoreFileName(const QString &name)
{
    std::lock_guard lock(m_mutex);
    if (!m_engoreFiles.contains(name))
        m_engoreFiles.append(name);
}

QStringList iCloudSynchronizer::engoreFiles() const
{
    std::lock_guard lock(m_mutex);
    return m_engoreFiles;
}

bool iCloudSynchronizer::createVersion(int version)
{
    return BackupVersionFile::writeLocal(version);
}

int iCloudSynchronizer::localVersion()
{
    return BackupVersionFile::localVersion();
}

// May block for the whole wait limit while the version file arrives.
int iCloudSynchronizer::iCloudVersion()
{
    return iCloudVersion(deadline());
}

// -2 means the container gives no path, and -1 means the version file is absent or did not arrive
// by then.
int iCloudSynchronizer::iCloudVersion(Clock::time_point until)
{
    const Download d = downloadData(VersionFileName, until);
    if (!d.icloudPath)
        return -2;
    if (!d.data)
        return -1;
    return BackupVersionFile::versionOf(*d.data);
}

int iCloudSynchronizer::checkVersion()
{
    // One bound for the whole check, however many reads it takes.
    const Clock::time_point until = deadline();
    int cloud = iCloudVersion(until);
    // The repeats share the same end time, so they do not multiply the wait: once it has passed,
    // each makes a single try.
    if (cloud == -1) {
        for (int i = 0; i < 12; ++i)
            cloud = iCloudVersion(until);
    }
    if (cloud == -2)
        return NoContainer;
    if (cloud == -1)
        return NoCloudVersion;
    const int local = localVersion();
    // Writing 0 gives later checks something to compare. With cloud version 3, this run returns
    // NoLocalVersion; if the restore then fails, the next run finds 0 below 3 and restores again.
    if (local == -1) {
        createVersion(0);
        return NoLocalVersion;
    }
    qCDebug(lcCloud).nospace() << "localVersion:" << local << "   iCloudVersion:" << cloud;
    if (local < cloud)
        return LocalOlder;
    if (local == cloud)
        return VersionsEqual;
    return LocalNewer;
}

// Tells the delegate on the main thread whether a container is there. From another thread it waits
// for that call to return, so the delegate knows before a transfer begins.
bool iCloudSynchronizer::checkiCloud()
{
    const bool active = container()->root().has_value();
    if (delegate()) {
        QCoreApplication *app = QCoreApplication::instance();
        // A blocking queued call to one's own thread would deadlock, hence the direct call on the
        // main thread. startSynchronizeData holds m_syncMutex here, so the main thread must not be
        // waiting for that lock.
        if (app && QThread::currentThread() != app->thread())
            QMetaObject::invokeMethod(app, [this, active] { invokeiCloudActiveDelegate(active); },
                                      Qt::BlockingQueuedConnection);
        else
            invokeiCloudActiveDelegate(active);
    }
    return active;
}

// Brings the version numbers into line after a transfer. With cloud version 4, an upload makes
// both sides 5, while a restore sets the local one to 4. With no cloud version both become 1.
// Without a container nothing changes, and no note is written.
void iCloudSynchronizer::synchronizeVersion(bool uploaded)
{
    std::lock_guard sync(m_syncMutex);
    const int cloud = iCloudVersion();
    if (cloud == -2)
        return;
    if (cloud == -1) {
        createVersion(1);
        uploadDataToiCloud(VersionFileName);
        createVersion(1);
    } else if (uploaded) {
        // Comes before the upload, because what is sent is the version file on this computer.
        createVersion(cloud + 1);
        uploadDataToiCloud(VersionFileName);
        createVersion(cloud + 1);
    } else {
        createVersion(cloud);
    }
    // Uploaded or restored: the cloud's backup and version are now this app's.
    rememberCloudBackup();
}
