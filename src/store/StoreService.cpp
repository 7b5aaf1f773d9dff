#include "StoreService.h"

#include "Alert.h"
#include "AppPaths.h"
#include "DB.h"
#include "FMDatabase.h"
#include "I18NDriver.h"
#include "Logging.h"
#include "ZOVADBManager.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <future>

namespace {

const char *const kTables[] = {"tb_History", "tb_History_detail", "tb_Engineer", "tb_Engineer_record",
                               "tb_Alarm_record"};

QString text(const char *key, const QString &fallback)
{
    const QString value = I18NDriver::defaultDriver().getString(QString::fromLatin1(key));
    return value.isEmpty() || value == QLatin1String(key) ? fallback : value;
}

// Hands `done` to the thread of the object that asked, unless that object is gone by then.
// Objects of the main thread are checked there; others must outlive what they asked.
void deliver(const QPointer<QObject> &context, bool hadContext, QThread *home, std::function<void()> done)
{
    if (!done || !QCoreApplication::instance())
        return;
    if (hadContext && home != QCoreApplication::instance()->thread()) {
        if (QObject *object = context.data())
            QMetaObject::invokeMethod(object, std::move(done), Qt::QueuedConnection);
        return;
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [context, hadContext, done = std::move(done)] {
            if (!hadContext || context)
                done();
        },
        Qt::QueuedConnection);
}

void runCaught(ZOVADBManager &store, const StoreService::Work &work)
{
    try {
        work(store);
    } catch (const std::exception &e) {
        qCWarning(lcStore) << "store task failed:" << e.what();
        store.database()->noteFailure(QString::fromUtf8(e.what()));
    } catch (...) {
        qCWarning(lcStore) << "store task failed";
        store.database()->noteFailure(QStringLiteral("unknown error"));
    }
}

// Header bytes 18 and 19 (file format write and read versions) are 2 in that mode.
bool inWriteAheadLogMode(const QString &path)
{
    QFile file(path);
    const QByteArray header = file.open(QIODevice::ReadOnly) ? file.read(20) : QByteArray();
    return header.size() == 20 && header[18] == 2 && header[19] == 2;
}

bool exec(sqlite3 *db, const char *sql)
{
    return db && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// While the whole-file check is pending the file stays as it was found: no checkpoint
// copies the log into it, not even when the last connection closes.
void keepFileAsFound(sqlite3 *db, bool on)
{
    if (!db)
        return;
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, on ? 1 : 0, nullptr);
    sqlite3_wal_autocheckpoint(db, on ? 0 : 1000);
}

} // namespace

struct StoreService::Reader
{
    std::shared_ptr<FMDatabase> db;
    std::unique_ptr<ZOVADBManager> store;
    quint64 generation = 0;
};

struct StoreService::CapturedRow
{
    QString table;
    QStringList columns;
    QVariantList values;
};

StoreService &StoreService::instance()
{
    // Never destroyed: work queued at exit may still reach it after statics are gone.
    static auto *service = new StoreService;
    return *service;
}

StoreService::StoreService()
    : m_writerDb(std::make_shared<FMDatabase>(QString())),
      m_writerStore(std::make_unique<ZOVADBManager>(m_writerDb, true))
{
    m_writer.setMaxThreadCount(1);
    m_writer.setObjectName(QStringLiteral("zova-store-writer"));
    m_writer.setExpiryTimeout(-1);
    m_readers.setMaxThreadCount(ReaderCount);
    m_readers.setObjectName(QStringLiteral("zova-store-reader"));
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, [this] { retryHeld(); });
}

StoreService::~StoreService() = default;

// ----------------------------------------------------------------------------- writes

ZOVADBManager &StoreService::writer()
{
    std::lock_guard guard(m_writerDb->lock());
    // The connection follows the store's file (a test moves to another home).
    if (m_writerDb->sqliteHandle() && m_writerDb->databasePath() != DB::databaseFilePath()) {
        closeReaders();
        m_writerDb->close();
    }
    // A store that could not be opened is tried again at its next use (a held recording
    // goes in once the file system answers again).
    if (!m_writerDb->sqliteHandle())
        DB::openStore(*m_writerDb, true);
    return *m_writerStore;
}

void StoreService::closeConnections()
{
    closeReaders();
    std::lock_guard guard(m_writerDb->lock());
    m_writerDb->close();
}

void StoreService::withStoreClosed(const std::function<void()> &fn)
{
    if (onWriterThread()) {
        closeConnections();
        fn();
        closeConnections();
        return;
    }
    // The writer closes the connections and then waits inside a task of its own while `fn`
    // runs on the calling thread (whose rights and time it keeps): nothing is saved meanwhile.
    struct Hold
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool closed = false;
        bool done = false;
    };
    auto hold = std::make_shared<Hold>();
    submitWrite(nullptr, [this, hold](ZOVADBManager &) {
        closeConnections();
        std::unique_lock lock(hold->mutex);
        hold->closed = true;
        hold->changed.notify_all();
        hold->changed.wait(lock, [&] { return hold->done; });
    }, {}, false, false);
    {
        std::unique_lock lock(hold->mutex);
        hold->changed.wait(lock, [&] { return hold->closed; });
    }
    fn();
    // Closed again, the file whole: readers opened meanwhile may have read a file that is no
    // longer the store, and the next use opens whatever is there now.
    closeConnections();
    {
        std::lock_guard lock(hold->mutex);
        hold->done = true;
    }
    hold->changed.notify_all();
}

sqlite3 *StoreService::openCheckConnection(int busyMs)
{
    return DB::openReadOnly(DB::databaseFilePath(), busyMs);
}

bool StoreService::copyStore(const std::function<bool(sqlite3 *)> &copy)
{
    bool ok = false;
    const auto run = [&ok, &copy](ZOVADBManager &db) {
        std::lock_guard guard(db.database()->lock());
        ok = db.database()->sqliteHandle() && copy(db.database()->sqliteHandle());
    };
    // With a write-ahead log a reader copies its snapshot beside the writer, so saves do not
    // wait the seconds a large store takes to copy; otherwise the writer copies, between saves.
    if (inWriteAheadLogMode(DB::databaseFilePath()))
        readAndWait(run);
    else
        writeAndWait(run);
    return ok;
}

bool StoreService::replaceStore(const std::function<bool(sqlite3 *)> &replace)
{
    bool ok = false;
    writeAndWait([this, &ok, &replace](ZOVADBManager &db) {
        closeReaders();
        std::lock_guard guard(db.database()->lock());
        ok = db.database()->sqliteHandle() && replace(db.database()->sqliteHandle());
        // Fresh statements, and the tables an older copy may lack.
        if (ok)
            db.reopenDatabase();
        closeReaders();
    });
    return ok;
}

bool StoreService::onWriterThread() const
{
    return m_writerThread.load() == std::this_thread::get_id();
}

void StoreService::runWrite(const Work &work, bool openFirst)
{
    ZOVADBManager &db = openFirst ? writer() : *m_writerStore;
    std::vector<qint64> before;
    const bool capturing = m_capturing.load();
    if (capturing)
        before = maxRowIds(db);
    runCaught(db, work);
    if (capturing)
        captureSince(db, before);
}

void StoreService::write(QObject *context, Work work, std::function<void()> done)
{
    submitWrite(context, std::move(work), std::move(done), false);
}

void StoreService::writeBeforeReads(QObject *context, Work work, std::function<void()> done)
{
    submitWrite(context, std::move(work), std::move(done), true);
}

void StoreService::writeAndWait(const Work &work)
{
    if (onWriterThread()) {
        runCaught(writer(), work);
        return;
    }
    auto finished = std::make_shared<std::promise<void>>();
    std::future<void> answer = finished->get_future();
    write(nullptr, [work, finished](ZOVADBManager &db) {
        runCaught(db, work);
        finished->set_value();
    }, {});
    answer.wait();
}

bool StoreService::readAndWait(const Work &work, QString *reason)
{
    auto finished = std::make_shared<std::promise<QString>>();
    std::future<QString> answer = finished->get_future();
    submitRead(work, [finished](const QString &why) { finished->set_value(why); });
    const QString why = answer.get();
    if (reason)
        *reason = why;
    return why.isEmpty();
}

void StoreService::submitWrite(QObject *context, Work work, std::function<void()> done, bool barrier, bool openFirst)
{
    const QPointer<QObject> guard(context);
    const bool hadContext = context != nullptr;
    QThread *home = context ? context->thread() : nullptr;
    {
        std::lock_guard lock(m_mutex);
        ++m_writesAsked;
        if (barrier)
            m_barrier = m_writesAsked;
    }
    m_writer.start([this, work = std::move(work), done = std::move(done), guard, hadContext, home, openFirst]() mutable {
        m_writerThread = std::this_thread::get_id();
        m_writerDb->takeFailure();
        runWrite(work, openFirst);
        m_writerDb->takeFailure();
        m_writerThread = std::thread::id();
        {
            std::lock_guard lock(m_mutex);
            ++m_writesDone;
        }
        m_writesChanged.notify_all();
        deliver(guard, hadContext, home, std::move(done));
    });
}

// ----------------------------------------------------------------------------- reads

std::shared_ptr<StoreService::Reader> StoreService::takeReader()
{
    const quint64 generation = m_generation.load();
    // The file is known without asking the writer, which may be waiting for another
    // program's lock: a reader opens beside it at once.
    const QString path = DB::databaseFilePath();
    {
        std::lock_guard lock(m_mutex);
        while (!m_idleReaders.empty()) {
            std::shared_ptr<Reader> reader = std::move(m_idleReaders.back());
            m_idleReaders.pop_back();
            if (reader->generation == generation && reader->db->databasePath() == path)
                return reader;
            reader->db->close();
        }
    }
    auto reader = std::make_shared<Reader>();
    reader->generation = generation;
    reader->db = std::make_shared<FMDatabase>(path);
    reader->store = std::make_unique<ZOVADBManager>(reader->db);
    std::lock_guard guard(reader->db->lock());
    if (!QFileInfo::exists(reader->db->databasePath())
        || !reader->db->openWithFlags(SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX))
        return nullptr;
    sqlite3 *handle = reader->db->sqliteHandle();
    DB::waitForLocks(handle);
    exec(handle, "PRAGMA query_only=1");
    reader->db->setShouldCacheStatements(true);
    keepFileAsFound(handle, m_capturing.load());
    return reader;
}

void StoreService::giveBack(std::shared_ptr<Reader> reader)
{
    std::lock_guard lock(m_mutex);
    if (reader->generation == m_generation.load()) {
        m_idleReaders.push_back(std::move(reader));
        return;
    }
    reader->db->close();
}

void StoreService::closeReaders()
{
    ++m_generation;
    std::vector<std::shared_ptr<Reader>> idle;
    {
        std::lock_guard lock(m_mutex);
        idle.swap(m_idleReaders);
    }
    for (const auto &reader : idle)
        reader->db->close();
}

bool StoreService::readHere(ZOVADBManager &store, const Work &work, QString *reason)
{
    store.takeFailure();
    runCaught(store, work);
    const QString failure = store.takeFailure();
    if (reason)
        *reason = failure;
    return failure.isEmpty();
}

QString StoreService::readFailureText(const QString &reason)
{
    return text("Store_Read_Failed", QStringLiteral("The record store cannot be read: %1")).arg(reason);
}

void StoreService::tellReadFailure(const QString &reason)
{
    Alert::alert(text("Warning_Title", QStringLiteral("Warning")), readFailureText(reason),
                 text("Ok_Title", QStringLiteral("OK")));
}

void StoreService::submitRead(Work work, std::function<void(const QString &reason)> finished)
{
    quint64 after = 0;
    {
        std::lock_guard lock(m_mutex);
        after = m_writesAsked;
    }
    m_readers.start([this, after, work = std::move(work), finished = std::move(finished)] {
        {
            std::unique_lock lock(m_mutex);
            const quint64 barrier = std::min(m_barrier, after);
            m_writesChanged.wait(lock, [&] { return m_writesDone >= barrier; });
            m_writesChanged.wait_for(lock, std::chrono::milliseconds(ReadWaitsForWritesMs),
                                     [&] { return m_writesDone >= after; });
        }
        QString reason;
        if (std::shared_ptr<Reader> reader = takeReader()) {
            std::unique_lock held(reader->db->lock());
            sqlite3 *handle = reader->db->sqliteHandle();
            // One read transaction: every statement of the work sees the same store.
            exec(handle, "BEGIN");
            readHere(*reader->store, work, &reason);
            exec(handle, "COMMIT");
            const bool clean = sqlite3_get_autocommit(handle) != 0;
            held.unlock();
            if (clean)
                giveBack(std::move(reader));
            else
                reader->db->close();
        } else {
            // No file to open a reader on yet: the writer makes it.
            readHere(writer(), work, &reason);
        }
        if (!reason.isEmpty())
            qCWarning(lcStore).noquote() << "a read of the record store failed:" << reason;
        finished(reason);
    });
}

void StoreService::read(QObject *context, Work work, std::function<void()> done,
                        std::function<void(const QString &)> failed)
{
    const QPointer<QObject> guard(context);
    const bool hadContext = context != nullptr;
    QThread *home = context ? context->thread() : nullptr;
    submitRead(std::move(work), [done = std::move(done), failed = std::move(failed), guard, hadContext,
                                 home](const QString &reason) mutable {
        if (reason.isEmpty()) {
            deliver(guard, hadContext, home, std::move(done));
            return;
        }
        if (failed) {
            deliver(guard, hadContext, home, [failed = std::move(failed), reason] { failed(reason); });
            return;
        }
        deliver(guard, hadContext, home, [reason] { tellReadFailure(reason); });
    });
}

void StoreService::waitForPendingWork()
{
    // Reads may ask for writes and writes for reads (a list reloaded after a delete).
    for (int round = 0; round < 3; ++round) {
        m_writer.waitForDone();
        m_readers.waitForDone();
    }
}

// ----------------------------------------------------------------------------- saves

bool StoreService::writerWaitingForLock() const
{
    const qint64 last = DB::lastWriterLockWaitMs();
    return last > 0 && QDateTime::currentMSecsSinceEpoch() - last < 1000;
}

void StoreService::watchForHeldStore(QObject *context, std::function<bool()> waiting, std::function<void()> letGo)
{
    auto *watch = new QTimer(context);
    watch->setInterval(500);
    auto waited = std::make_shared<int>(0);
    connect(watch, &QTimer::timeout, watch, [this, watch, waited, waiting = std::move(waiting), letGo = std::move(letGo)] {
        if (!waiting()) {
            watch->deleteLater();
            return;
        }
        *waited = writerWaitingForLock() ? *waited + 1 : 0;
        if (*waited < 4)
            return;
        watch->deleteLater();
        letGo();
    });
    watch->start();
}

int StoreService::heldCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_held.size());
}

void StoreService::hold(RecordingSave save, const QString &reason)
{
    int count = 0;
    {
        std::lock_guard lock(m_mutex);
        m_held.push_back(std::move(save));
        count = int(m_held.size());
    }
    qCWarning(lcStore).noquote() << "the record store did not take a recording (" + reason
                                        + "); it is kept and tried again:"
                                 << count << "waiting";
    later([this, count, reason] {
        emit savesHeld(count, reason);
        scheduleRetry();
    });
}

void StoreService::later(std::function<void()> fn)
{
    // What was asked before a quit is not told after it (a test's next case, a second run).
    const quint64 epoch = m_epoch.load();
    QMetaObject::invokeMethod(
        this,
        [this, epoch, fn = std::move(fn)] {
            if (epoch == m_epoch.load())
                fn();
        },
        Qt::QueuedConnection);
}

void StoreService::scheduleRetry()
{
    if (!m_retry.isActive() && heldCount() > 0)
        m_retry.start(HeldRetryMs);
}

void StoreService::retryHeld()
{
    write(this, [this](ZOVADBManager &db) {
        std::vector<RecordingSave> held;
        {
            std::lock_guard lock(m_mutex);
            held.swap(m_held);
        }
        int stored = 0;
        std::vector<RecordingSave> still;
        for (RecordingSave &save : held) {
            db.takeFailure();
            if (save.store(db))
                ++stored;
            else
                still.push_back(std::move(save));
        }
        db.takeFailure();
        {
            std::lock_guard lock(m_mutex);
            // Saves held meanwhile come after the older ones.
            still.insert(still.end(), std::make_move_iterator(m_held.begin()), std::make_move_iterator(m_held.end()));
            m_held.swap(still);
        }
        if (stored > 0)
            qCInfo(lcStore) << stored << "kept recordings were saved";
        later([this, stored] {
            if (stored > 0)
                emit heldSavesStored(stored);
            scheduleRetry();
        });
    }, {});
}

void StoreService::saveRecording(RecordingSave save, QObject *context, std::function<void(SaveAnswer)> answered)
{
    struct State
    {
        RecordingSave save;
        bool answered = false;
        bool stored = false;
        QString reason;
    };
    auto state = std::make_shared<State>();
    state->save = std::move(save);
    const QPointer<QObject> asker(context);
    auto answer = [state, asker, answered](SaveAnswer a) {
        if (state->answered)
            return;
        state->answered = true;
        if (asker && answered)
            answered(a);
    };
    watchForHeldStore(this, [state] { return !state->answered; }, [this, answer] {
        qCWarning(lcStore) << "the record store is in use by another program; the recording waits for it";
        emit storeHeldByAnother();
        answer(SaveAnswer::Held);
    });
    write(this, [this, state](ZOVADBManager &db) {
        db.takeFailure();
        state->stored = state->save.store(db);
        state->reason = db.takeFailure();
        if (!state->stored)
            hold(state->save, state->reason.isEmpty() ? QStringLiteral("not stored") : state->reason);
    }, [this, state, answer, epoch = m_epoch.load()] {
        if (epoch != m_epoch.load())
            return;
        if (state->answered && state->stored) {
            emit heldSavesStored(1); // it waited for the store, and went in
            return;
        }
        answer(state->stored ? SaveAnswer::Stored : SaveAnswer::Held);
    });
}

QString StoreService::keptSavesFolder()
{
    return QDir(AppPaths::library()).filePath(QStringLiteral("held-recordings"));
}

bool StoreService::keepHeldOnDisk(QString *error)
{
    std::vector<RecordingSave> held;
    {
        std::lock_guard lock(m_mutex);
        held.swap(m_held);
    }
    if (held.empty())
        return true;
    const QString folder = keptSavesFolder();
    QDir().mkpath(folder);
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmsszzz"));
    int lost = 0;
    for (size_t i = 0; i < held.size(); ++i) {
        QSaveFile file(QDir(folder).filePath(QStringLiteral("%1-%2.zrec").arg(stamp).arg(i + 1)));
        const QByteArray bytes = held[i].toBytes();
        if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
            continue;
        ++lost;
        if (error)
            *error = file.errorString();
        qCWarning(lcStore).noquote() << "a recording of" << held[i].readings.size()
                                     << "readings could not be kept for the next start:" << file.errorString();
    }
    if (lost > 0) {
        emit savesLost(lost, error ? *error : QString());
        return false;
    }
    qCWarning(lcStore).noquote() << held.size() << "recordings the record store did not take are kept in" << folder
                                 << "and saved at the next start";
    return true;
}

void StoreService::restoreKeptSaves()
{
    const QDir folder(keptSavesFolder());
    const QStringList names = folder.entryList({QStringLiteral("*.zrec")}, QDir::Files, QDir::Name);
    int restored = 0;
    for (const QString &name : names) {
        QFile file(folder.filePath(name));
        // A save is at most what a day of readings takes; anything larger is not ours.
        if (!file.open(QIODevice::ReadOnly) || file.size() > (qint64(1) << 31))
            continue;
        std::optional<RecordingSave> save = RecordingSave::fromBytes(file.readAll());
        file.close();
        if (!save) {
            const QString aside = file.fileName() + QStringLiteral(".unreadable");
            QFile::rename(file.fileName(), aside);
            qCWarning(lcStore).noquote() << "a kept recording is unreadable and was left as" << aside;
            emit savesLost(1, aside);
            continue;
        }
        {
            std::lock_guard lock(m_mutex);
            m_held.push_back(std::move(*save));
        }
        // Held in memory now; quitting before it is stored writes it out again.
        QFile::remove(file.fileName());
        ++restored;
    }
    if (restored > 0) {
        qCInfo(lcStore) << restored << "recordings kept by the last run are being saved";
        retryHeld();
    }
}

// ----------------------------------------------------------------------------- damage found late

std::vector<qint64> StoreService::maxRowIds(ZOVADBManager &db)
{
    std::vector<qint64> ids;
    std::lock_guard guard(db.database()->lock());
    sqlite3 *handle = db.database()->sqliteHandle();
    for (const char *table : kTables) {
        qint64 id = 0;
        sqlite3_stmt *query = nullptr;
        const QByteArray sql = QByteArray("SELECT max(rowid) FROM ") + table;
        if (handle && sqlite3_prepare_v2(handle, sql.constData(), -1, &query, nullptr) == SQLITE_OK
            && sqlite3_step(query) == SQLITE_ROW)
            id = sqlite3_column_int64(query, 0);
        sqlite3_finalize(query);
        ids.push_back(id);
    }
    return ids;
}

void StoreService::captureSince(ZOVADBManager &db, const std::vector<qint64> &before)
{
    std::lock_guard guard(db.database()->lock());
    sqlite3 *handle = db.database()->sqliteHandle();
    if (!handle || before.size() != std::size(kTables))
        return;
    std::vector<CapturedRow> rows;
    for (size_t t = 0; t < std::size(kTables); ++t) {
        sqlite3_stmt *query = nullptr;
        const QByteArray sql = QByteArray("SELECT * FROM ") + kTables[t] + " WHERE rowid > ? ORDER BY rowid";
        if (sqlite3_prepare_v2(handle, sql.constData(), -1, &query, nullptr) != SQLITE_OK)
            continue;
        sqlite3_bind_int64(query, 1, before[t]);
        const int columns = sqlite3_column_count(query);
        QStringList names;
        for (int c = 0; c < columns; ++c)
            names << QString::fromUtf8(sqlite3_column_name(query, c));
        while (sqlite3_step(query) == SQLITE_ROW) {
            CapturedRow row{QString::fromLatin1(kTables[t]), names, {}};
            row.values.reserve(columns);
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(query, c)) {
                case SQLITE_INTEGER:
                    row.values << QVariant(qlonglong(sqlite3_column_int64(query, c)));
                    break;
                case SQLITE_FLOAT:
                    row.values << QVariant(sqlite3_column_double(query, c));
                    break;
                case SQLITE_NULL:
                    row.values << QVariant();
                    break;
                case SQLITE_BLOB:
                    row.values << QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(query, c)),
                                                      sqlite3_column_bytes(query, c)));
                    break;
                default:
                    row.values << QVariant(QString::fromUtf8(
                        reinterpret_cast<const char *>(sqlite3_column_text(query, c)), sqlite3_column_bytes(query, c)));
                    break;
                }
            }
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(query);
    }
    std::lock_guard lock(m_mutex);
    m_captured.insert(m_captured.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
}

void StoreService::keepNewRows(bool on)
{
    if (m_capturing.load() == on)
        return;
    m_capturing = on;
    write(nullptr, [this, on](ZOVADBManager &db) {
        std::lock_guard guard(db.database()->lock());
        keepFileAsFound(db.database()->sqliteHandle(), on);
        if (!on) {
            std::lock_guard lock(m_mutex);
            m_captured.clear();
            m_captured.shrink_to_fit();
        }
    }, {});
    // Readers opened from now on follow; those open keep what they had until they close.
    closeReaders();
}

int StoreService::replayCaptured(ZOVADBManager &store)
{
    std::vector<CapturedRow> rows;
    {
        std::lock_guard lock(m_mutex);
        rows.swap(m_captured);
    }
    FMDatabase *db = store.database().get();
    if (!db->sqliteHandle() || rows.empty())
        return 0;
    std::lock_guard guard(db->lock());
    int recordings = 0;
    db->beginImmediateTransaction();
    for (const CapturedRow &row : rows) {
        QStringList marks;
        for (int i = 0; i < row.columns.size(); ++i)
            marks << QStringLiteral("?");
        // Table and column names come from the store's own tables, never from a user.
        const QString sql = QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)")
                                .arg(row.table, row.columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
        if (!db->executeUpdate(sql, row.values))
            qCWarning(lcStore).noquote() << "a row of" << row.table << "could not be moved to the new record store:"
                                         << db->lastErrorMessage();
        else if (row.table == QLatin1String("tb_History") || row.table == QLatin1String("tb_Engineer_record"))
            ++recordings;
    }
    db->commit();
    return recordings;
}

RecordStoreCheck::Result StoreService::renewDamaged(const QString &path, const QDateTime &now,
                                                    RecordStoreCheck::Problem problem, int *moved)
{
    auto result = std::make_shared<RecordStoreCheck::Result>();
    auto count = std::make_shared<int>(0);
    auto finished = std::make_shared<std::atomic<bool>>(false);
    submitWrite(nullptr, [this, path, now, problem, result, count, finished](ZOVADBManager &db) {
        closeReaders();
        const bool capturing = m_capturing.exchange(false);
        {
            std::lock_guard guard(db.database()->lock());
            // The file goes aside exactly as it was found; the log holds what came since.
            keepFileAsFound(db.database()->sqliteHandle(), capturing);
            *result = RecordStoreCheck::keepAsideAndRenew(path, now, problem, true);
            if (result->outcome == RecordStoreCheck::Outcome::Renewed)
                *count = replayCaptured(db);
            std::lock_guard lock(m_mutex);
            m_captured.clear();
        }
        {
            std::lock_guard lock(m_mutex);
            *finished = true;
        }
        m_writesChanged.notify_all();
    }, {}, false, false);
    {
        std::unique_lock lock(m_mutex);
        m_writesChanged.wait(lock, [&] { return finished->load(); });
    }
    // Saves the damaged store refused go into the new one.
    later([this] { retryHeld(); });
    if (moved)
        *moved = *count;
    return *result;
}

// ----------------------------------------------------------------------------- quit

void StoreService::shutdown()
{
    ++m_epoch;
    m_retry.stop();
    waitForPendingWork();
    // One last try for held saves, then what is still held goes to disk.
    if (heldCount() > 0) {
        retryHeld();
        m_writer.waitForDone();
    }
    QString error;
    keepHeldOnDisk(&error);
    closeReaders();
    m_capturing = false;
    auto closed = std::make_shared<bool>(false);
    submitWrite(nullptr, [this, closed](ZOVADBManager &db) {
        std::lock_guard guard(db.database()->lock());
        if (sqlite3 *handle = db.database()->sqliteHandle()) {
            keepFileAsFound(handle, false);
            // Copies the log into the file and empties it: the file alone is then the store.
            int logFrames = -1, copied = -1;
            const int rc = sqlite3_wal_checkpoint_v2(handle, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logFrames, &copied);
            if (rc != SQLITE_OK)
                qCWarning(lcStore).noquote() << "the record store's log could not be copied into it at quit:"
                                             << sqlite3_errmsg(handle);
        }
        closeConnections();
        *closed = true;
    }, {}, false, false);
    m_writer.waitForDone();
    m_readers.waitForDone();
    ++m_epoch;
    if (*closed)
        qCDebug(lcStore) << "the record store was closed";
}
