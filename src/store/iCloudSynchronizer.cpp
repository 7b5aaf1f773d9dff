#include "iCloudSynchronizer.h"

#include "AppPaths.h"
#include "Logging.h"
#include "PropertyList.h"
#include "StoreLock.h"
#include "ZipException.h"
#include "ZipFile.h"
#include "ZOVADBManager.h"
#include "iCloudSynchronizerDelegate.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>

#include <sqlite3.h>

#include <thread>

namespace {

// Runs `f` on the main thread's event loop after `ms` milliseconds. Threads started for
// one task have no running loop, so the timer always lives on the main thread.
void runOnMainThreadLater(int ms, std::function<void()> f)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        f();
        return;
    }
    QMetaObject::invokeMethod(
        app, [ms, f = std::move(f)] { QTimer::singleShot(ms, QCoreApplication::instance(), f); },
        Qt::QueuedConnection);
}

// The integer value of a text the way the version file is read: leading blanks, an
// optional sign and the digits that follow; 0 when there are none.
int intValueOfText(const QString &text)
{
    const QString t = text.trimmed();
    int i = 0;
    if (i < t.size() && (t.at(i) == QLatin1Char('-') || t.at(i) == QLatin1Char('+')))
        ++i;
    while (i < t.size() && t.at(i).isDigit() && t.at(i).unicode() < 128)
        ++i;
    bool ok = false;
    const qlonglong v = t.left(i).toLongLong(&ok);
    if (!ok)
        return 0;
    return int(std::clamp<qlonglong>(v, INT_MIN, INT_MAX));
}

// The version a version file's bytes give; -1 when they hold no dictionary.
int versionOfData(const QByteArray &bytes)
{
    const auto dict = iCloudSynchronizer::dictionaryWithContentsOfData(bytes);
    if (!dict)
        return -1;
    const QVariant v = dict->value(iCloudSynchronizer::VersionKey);
    if (!v.isValid())
        return 0;
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
        return int(v.toLongLong());
    return intValueOfText(v.toString());
}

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
    if (rc != SQLITE_OK) {
        qCWarning(lcCloud) << "cannot open" << path << (h.db ? sqlite3_errmsg(h.db) : sqlite3_errstr(rc));
        return false;
    }
    sqlite3_busy_timeout(h.db, 5000);
    return true;
}

// Copies every page of `from` into `to` in one step.
bool backup(sqlite3 *from, sqlite3 *to)
{
    sqlite3_backup *b = sqlite3_backup_init(to, "main", from, "main");
    if (!b) {
        qCWarning(lcCloud) << "backup could not start:" << sqlite3_errmsg(to);
        return false;
    }
    const int step = sqlite3_backup_step(b, -1);
    const int finish = sqlite3_backup_finish(b);
    if (step != SQLITE_DONE || finish != SQLITE_OK) {
        qCWarning(lcCloud) << "backup failed:" << sqlite3_errstr(step) << sqlite3_errmsg(to);
        return false;
    }
    return true;
}

// True when the file is an SQLite database that passes the quick integrity check.
bool isSoundDatabase(const QString &path)
{
    SqliteHandle h;
    if (!openDb(h, path, SQLITE_OPEN_READONLY))
        return false;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(h.db, "PRAGMA quick_check", -1, &stmt, nullptr) != SQLITE_OK) {
        qCWarning(lcCloud) << "downloaded database unreadable:" << sqlite3_errmsg(h.db);
        return false;
    }
    bool ok = false;
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
        ok = text && qstrcmp(text, "ok") == 0;
        if (!ok)
            qCWarning(lcCloud) << "downloaded database fails its check:" << text;
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW)
            ok = false;
    } else {
        qCWarning(lcCloud) << "downloaded database unreadable:" << sqlite3_errmsg(h.db);
    }
    sqlite3_finalize(stmt);
    if (!ok)
        return false;
    // An empty file is a valid empty database; restoring it would wipe the store.
    if (sqlite3_prepare_v2(h.db, "SELECT count(*) FROM sqlite_master WHERE type = 'table'", -1, &stmt, nullptr)
        != SQLITE_OK)
        return false;
    const bool hasTables = sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_int(stmt, 0) > 0;
    sqlite3_finalize(stmt);
    if (!hasTables)
        qCWarning(lcCloud) << "downloaded database holds no tables";
    return hasTables;
}

// The live database and its side files (journal): copying them raw gives a torn copy, and
// writing over them under open connections loses data or rolls a stale journal into it.
bool isLiveDatabaseFile(const QString &path, const QString &live)
{
    return path == live || path.startsWith(live + QLatin1Char('-'));
}

// Switches a private copy to the rollback journal. The backup API copies the header with its
// journal mode, and a WAL-mode download would otherwise turn the live database into WAL.
bool toRollbackJournal(const QString &path)
{
    SqliteHandle h;
    if (!openDb(h, path, SQLITE_OPEN_READWRITE))
        return false;
    sqlite3_stmt *stmt = nullptr;
    bool ok = sqlite3_prepare_v2(h.db, "PRAGMA journal_mode=DELETE", -1, &stmt, nullptr) == SQLITE_OK
              && sqlite3_step(stmt) == SQLITE_ROW
              && qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)), "delete") == 0;
    if (!ok)
        qCWarning(lcCloud) << "downloaded database keeps its journal mode:" << sqlite3_errmsg(h.db);
    sqlite3_finalize(stmt);
    return ok;
}

bool hasDatabaseHeader(const QByteArray &bytes)
{
    static const QByteArray magic("SQLite format 3\0", 16);
    return bytes.size() >= 512 && bytes.startsWith(magic);
}

} // namespace

iCloudSynchronizer &iCloudSynchronizer::synchronizer()
{
    static iCloudSynchronizer engine;
    return engine;
}

iCloudSynchronizer::iCloudSynchronizer() : m_hooks(defaultStoreHooks())
{
    m_unzipObserver = ObserverToken(NotificationCenter::defaultCenter().addObserver(
        DownloadUnzipFinishNotification, [this](const std::any &object) { downloadSuccessThenUnzipSuccess(object); }));
}

iCloudSynchronizer::StoreHooks iCloudSynchronizer::defaultStoreHooks()
{
    StoreHooks h;
    h.databasePath = [] { return ZOVADBManager::databaseFilePath(); };
    h.withStoreQuiet = [](const std::function<void()> &f) {
        // Saves already queued (e.g. on entering the background) go into the copy.
        ZOVADBManager::defaultManager().waitForPendingWork();
        StoreGuard guard(StoreLock::mutex());
        f();
    };
    // Fresh connections and statements, and the tables an older copy may lack.
    h.afterRestore = [] { ZOVADBManager::defaultManager().reopenDatabase(); };
    return h;
}

void iCloudSynchronizer::setContainer(std::shared_ptr<UbiquityContainer> container)
{
    std::lock_guard lock(m_mutex);
    m_container = std::move(container);
}

std::shared_ptr<UbiquityContainer> iCloudSynchronizer::container() const
{
    {
        std::lock_guard lock(m_mutex);
        if (m_container)
            return m_container;
    }
    return UbiquityContainer::defaultContainer();
}

void iCloudSynchronizer::setWaitLimit(std::chrono::milliseconds limit)
{
    std::lock_guard lock(m_mutex);
    m_waitLimit = limit;
}

void iCloudSynchronizer::setStoreHooks(StoreHooks hooks)
{
    std::lock_guard lock(m_mutex);
    const StoreHooks defaults = defaultStoreHooks();
    m_hooks.databasePath = hooks.databasePath ? hooks.databasePath : defaults.databasePath;
    m_hooks.withStoreQuiet = hooks.withStoreQuiet ? hooks.withStoreQuiet : defaults.withStoreQuiet;
    m_hooks.afterRestore = hooks.afterRestore ? hooks.afterRestore : defaults.afterRestore;
}

iCloudSynchronizer::StoreHooks iCloudSynchronizer::hooks() const
{
    std::lock_guard lock(m_mutex);
    return m_hooks;
}

iCloudSynchronizer::Clock::time_point iCloudSynchronizer::deadline() const
{
    std::lock_guard lock(m_mutex);
    return Clock::now() + m_waitLimit;
}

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
    const auto root = PropertyList::parse(bytes);
    if (!root || root->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return root->toMap();
}

bool iCloudSynchronizer::downloadFileIfNotAvailable(const QString &name)
{
    const auto c = container();
    if (!c->root() || !c->contains(name))
        return false;
    if (c->isDownloaded(name))
        return true;
    return c->startDownload(name);
}

void iCloudSynchronizer::removeFromSandboxAfaterDelay(const QString &name)
{
    runOnMainThreadLater(1000, [this, name] { removeFromSandbox(name); });
}

void iCloudSynchronizer::unPackageZipFileAfaterDelay(const QString &archivePath)
{
    runOnMainThreadLater(1000, [this, archivePath] { unPackageZipFile(archivePath, archivePath); });
}

void iCloudSynchronizer::invokeiCloudActiveDelegate(bool active)
{
    if (auto *d = delegate())
        d->iCloudiCloudActive(*this, active);
}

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

void iCloudSynchronizer::setCurrentDirectory(const QString &folderName)
{
    const QString path = AppPaths::documents() + QLatin1Char('/') + folderName;
    if (!UbiquityContainer::isSafeRelativeName(folderName)) {
        qCWarning(lcCloud) << "refusing folder name" << folderName;
        return;
    }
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
    if (!UbiquityContainer::isSafeRelativeName(name)
        || isLiveDatabaseFile(QDir::cleanPath(sandboxPath(name)), QDir::cleanPath(hooks().databasePath()))) {
        qCWarning(lcCloud) << "refusing local file name" << name;
        return false;
    }
    return UbiquityContainer::writeFileAtomically(sandboxPath(name), bytes);
}

bool iCloudSynchronizer::removeFromSandbox(const QString &name)
{
    const QString path = sandboxPath(name);
    if (!QFileInfo::exists(path))
        return false;
    if (isLiveDatabaseFile(QDir::cleanPath(path), QDir::cleanPath(hooks().databasePath()))) {
        qCWarning(lcCloud) << "refusing to remove the live database" << name;
        return false;
    }
    return QFile::remove(path);
}

void iCloudSynchronizer::clearSandbox()
{
    const QStringList ignored = engoreFiles();
    const QString folder = AppPaths::documents();
    const QDir dir(folder);
    for (const QFileInfo &entry : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString name = entry.fileName();
        // The live database and its journal stay: removing them under open connections
        // loses every later write.
        if (ignored.contains(name) || name == DatabaseName || name.startsWith(DatabaseName + QLatin1Char('-')))
            continue;
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}

int iCloudSynchronizer::upload(const QString &name, const QString &localPath, bool report)
{
    const auto c = container();
    int code = PlaceFailed;
    if (!c->root()) {
        qCWarning(lcCloud) << "error  no cloud container for" << name;
        code = PlaceFailed;
    } else if (c->contains(name)) {
        QFile file(localPath);
        QByteArray bytes;
        bool readOk = file.open(QIODevice::ReadOnly);
        if (readOk) {
            bytes = file.readAll();
            readOk = file.error() == QFile::NoError;
        }
        if (!readOk)
            qCWarning(lcCloud) << "error  cannot read" << localPath << file.errorString();
        code = readOk && c->writeAtomically(bytes, name) ? Overwritten : OverwriteFailed;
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

int iCloudSynchronizer::uploadDataToiCloud(const QString &name)
{
    if (name == DatabaseName && localFolder() == AppPaths::documents()) {
        const auto snapshot = snapshotDatabase();
        const int code = upload(name, snapshot.value_or(QString()), true);
        if (snapshot)
            QFile::remove(*snapshot);
        return code;
    }
    return upload(name, sandboxPath(name), true);
}

std::optional<QString> iCloudSynchronizer::snapshotDatabase()
{
    const StoreHooks h = hooks();
    const QString live = h.databasePath();
    if (!QFileInfo(live).isFile()) {
        qCWarning(lcCloud) << "no database to back up at" << live;
        return std::nullopt;
    }
    QTemporaryFile temp(AppPaths::temporary() + QStringLiteral("/snapshot-XXXXXX.sqlite"));
    temp.setAutoRemove(false);
    if (!temp.open()) {
        qCWarning(lcCloud) << "cannot create a snapshot file" << temp.errorString();
        return std::nullopt;
    }
    const QString path = temp.fileName();
    temp.close();
    bool ok = false;
    h.withStoreQuiet([&] {
        SqliteHandle from, to;
        ok = openDb(from, live, SQLITE_OPEN_READONLY) && openDb(to, path, SQLITE_OPEN_READWRITE)
            && backup(from.db, to.db);
    });
    if (!ok) {
        QFile::remove(path);
        return std::nullopt;
    }
    return path;
}

bool iCloudSynchronizer::restoreDatabase(const QByteArray &bytes)
{
    const StoreHooks h = hooks();
    const QString live = h.databasePath();
    if (!hasDatabaseHeader(bytes)) {
        qCWarning(lcCloud) << "downloaded database refused: no SQLite file (" << bytes.size() << "bytes)";
        return false;
    }
    QTemporaryFile temp(AppPaths::temporary() + QStringLiteral("/download-XXXXXX.sqlite"));
    if (!temp.open() || temp.write(bytes) != bytes.size() || !temp.flush()) {
        qCWarning(lcCloud) << "cannot keep the downloaded database" << temp.errorString();
        return false;
    }
    temp.close();
    if (!toRollbackJournal(temp.fileName()) || !isSoundDatabase(temp.fileName())) {
        qCWarning(lcCloud) << "downloaded database refused; the local database stays as it was";
        return false;
    }
    bool ok = false;
    h.withStoreQuiet([&] {
        SqliteHandle from, to;
        ok = openDb(from, temp.fileName(), SQLITE_OPEN_READONLY)
            && openDb(to, live, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) && backup(from.db, to.db);
        if (ok)
            h.afterRestore();
    });
    return ok;
}

void iCloudSynchronizer::startSynchronizeData()
{
    std::lock_guard sync(m_syncMutex);
    if (!checkiCloud())
        return;
    const int code = checkVersion();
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

bool iCloudSynchronizer::synchronizeDataToiCloud()
{
    std::lock_guard sync(m_syncMutex);
    const auto snapshot = snapshotDatabase();
    const int code = upload(DatabaseName, snapshot.value_or(QString()), false);
    if (snapshot)
        QFile::remove(*snapshot);
    if (auto *d = delegate())
        d->iCloudSynchronizeToiCloud(*this, code);
    return code == Overwritten || code == Placed;
}

std::optional<QByteArray> iCloudSynchronizer::waitForBytes(const QString &name, Clock::time_point until)
{
    const auto c = container();
    auto pause = std::chrono::milliseconds(20);
    while (true) {
        if (!downloadFileIfNotAvailable(name))
            return std::nullopt;
        if (c->isDownloaded(name)) {
            // An empty file counts as read: it then fails to parse instead of spinning.
            if (auto bytes = c->read(name))
                return bytes;
        }
        if (Clock::now() >= until) {
            qCWarning(lcCloud) << "gave up waiting for" << name << "to arrive from the cloud";
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(
            pause, std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()) + std::chrono::milliseconds(1)));
        pause = std::min(pause * 2, std::chrono::milliseconds(1000));
    }
}

bool iCloudSynchronizer::synchronizeDataFromiCloud()
{
    std::lock_guard sync(m_syncMutex);
    std::optional<QByteArray> bytes;
    if (iCloudURL(DatabaseName))
        bytes = waitForBytes(DatabaseName, deadline());
    if (bytes && restoreDatabase(*bytes))
        return true;
    if (auto *d = delegate())
        d->iCloudSynchronizeFromiCloud(*this, 0, QByteArray());
    return false;
}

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
    QDirIterator it(documents, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    const QDir base(documents);
    while (it.hasNext()) {
        it.next();
        const QString entry = base.relativeFilePath(it.filePath());
        if (isLiveDatabaseFile(entry, DatabaseName) || ignored.contains(entry) || QFileInfo(entry).suffix().isEmpty())
            continue;
        out.append({entry, documents + sub + QLatin1Char('/') + entry});
        qCDebug(lcCloud) << "name:" << entry;
    }
    return out;
}

std::optional<QString> iCloudSynchronizer::packageAllFiles()
{
    const auto files = listAllFiles();
    if (files.isEmpty())
        return std::nullopt;
    const QString archive = AppPaths::temporary() + QStringLiteral("/Documents-backup.zip");
    try {
        ZipFile zip(archive, ZipFile::ZipFileModeCreate);
        for (const auto &[entry, path] : files) {
            if (entry == DatabaseName)
                continue;
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                qCWarning(lcCloud) << "cannot read" << path << "for the archive";
                continue;
            }
            auto stream = zip.writeFileInZipWithName(entry, 0);
            stream->writeData(file.readAll());
            stream->finishedWriting();
        }
        zip.close();
    } catch (const ZipException &e) {
        qCWarning(lcCloud) << "packing failed:" << e.reason();
        QFile::remove(archive);
        return std::nullopt;
    }
    return archive;
}

bool iCloudSynchronizer::unPackageZipFile(const QString &archivePath, const std::any &object)
{
    const QString folder = QDir::cleanPath(localFolder());
    const QString live = QDir::cleanPath(hooks().databasePath());
    bool ok = true;
    try {
        ZipFile zip(archivePath, ZipFile::ZipFileModeUnzip);
        const QList<FileInZipInfo> infos = zip.listFileInZipInfos();
        zip.goToFirstFileInZip();
        for (int i = 0; i < infos.size(); ++i) {
            const FileInZipInfo &info = infos.at(i);
            const QString name = info.name();
            const QString target = QDir::cleanPath(folder + QLatin1Char('/') + name);
            const bool isFolder = name.endsWith(QLatin1Char('/'));
            const QString relative = isFolder ? name.chopped(1) : name;
            if (!UbiquityContainer::isSafeRelativeName(relative) || !target.startsWith(folder + QLatin1Char('/'))) {
                qCWarning(lcCloud) << "archive entry refused (would leave its folder):" << name;
                ok = false;
            } else if (isLiveDatabaseFile(target, live)) {
                qCWarning(lcCloud) << "archive entry refused (the live database is restored only after a check):"
                                   << name;
                ok = false;
            } else if (isFolder) {
                QDir().mkpath(target);
            } else {
                auto stream = zip.readCurrentFileInZip();
                const QByteArray bytes = stream->readAll();
                stream->finishedReading();
                qCDebug(lcCloud) << "info:" << name << info.date() << info.size() << info.level() << "==" << bytes.size();
                QDir().mkpath(QFileInfo(target).absolutePath());
                QSaveFile file(target);
                if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
                    qCWarning(lcCloud) << "cannot write unpacked" << target;
                    ok = false;
                }
            }
            if (i + 1 < infos.size())
                zip.goToNextFileInZip();
        }
        zip.close();
    } catch (const ZipException &e) {
        qCWarning(lcCloud) << "unpacking failed:" << e.reason();
        return false;
    }
    runOnMainThreadLater(1000, [archivePath] { QFile::remove(archivePath); });
    if (object.has_value())
        NotificationCenter::defaultCenter().post(DownloadUnzipFinishNotification, object);
    return ok;
}

bool iCloudSynchronizer::createFolderInCloud(const QString &folderName)
{
    return container()->writeAtomically(QByteArray(), QStringLiteral("Documents/%1/file.txt").arg(folderName));
}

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
    const QVariantMap dict{{VersionKey, QString::number(version)}};
    return PropertyList::writeFile(dict, AppPaths::documents() + QLatin1Char('/') + VersionFileName);
}

int iCloudSynchronizer::localVersion()
{
    const QString path = AppPaths::documents() + QLatin1Char('/') + VersionFileName;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return versionOfData(file.readAll());
}

int iCloudSynchronizer::iCloudVersion()
{
    return iCloudVersion(deadline());
}

int iCloudSynchronizer::iCloudVersion(Clock::time_point until)
{
    const Download d = downloadData(VersionFileName, until);
    if (!d.icloudPath)
        return -2;
    if (!d.data)
        return -1;
    return versionOfData(*d.data);
}

int iCloudSynchronizer::checkVersion()
{
    // One bound for the whole check, however many reads it takes.
    const Clock::time_point until = deadline();
    int cloud = iCloudVersion(until);
    if (cloud == -1) {
        for (int i = 0; i < 12; ++i)
            cloud = iCloudVersion(until);
    }
    if (cloud == -2)
        return NoContainer;
    if (cloud == -1)
        return NoCloudVersion;
    const int local = localVersion();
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

bool iCloudSynchronizer::checkiCloud()
{
    const bool active = container()->root().has_value();
    if (delegate()) {
        QCoreApplication *app = QCoreApplication::instance();
        if (app && QThread::currentThread() != app->thread())
            QMetaObject::invokeMethod(app, [this, active] { invokeiCloudActiveDelegate(active); },
                                      Qt::BlockingQueuedConnection);
        else
            invokeiCloudActiveDelegate(active);
    }
    return active;
}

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
        createVersion(cloud + 1);
        uploadDataToiCloud(VersionFileName);
        createVersion(cloud + 1);
    } else {
        createVersion(cloud);
    }
}
