#include "StoreService.h"
#include "StoreHoldLog.h"

#include "StoreReasonText.h"

#include "Alert.h"
#include "AppPaths.h"
#include "DB.h"
#include "FMDatabase.h"
#include "I18NDriver.h"
#include "KeptFilesNotice.h"
#include "Logging.h"
#include "OutboxReader.h"
#include "OutboxWriter.h"
#include "PendingDeletes.h"
#include "RecordingOutbox.h"
#include "StoreLogMode.h"
#include "StorePageCopy.h"
#include "StoreCheckProgress.h"
#include "StoreRenewal.h"
#include "StoreSalvage.h"
#include "StoreShutdown.h"
#include "StoreUpkeep.h"
#include "UnwritableFolders.h"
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
#include <cstring>
#include <exception>
#include <future>
#include <mutex>

namespace {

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

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool exec(sqlite3 *db, const char *sql)
{
    return db && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

} // namespace

struct StoreService::Reader
{
    std::shared_ptr<FMDatabase> db;
    std::unique_ptr<ZOVADBManager> store;
    quint64 generation = 0;
    bool rollback = false; // no write-ahead log: while it reads, no save can commit
};

// The connections running a read now, so that a quit can cut them short.
struct StoreService::Running
{
    std::mutex mutex;
    std::vector<sqlite3 *> handles;
    int rollbackReads = 0;
};

StoreService &StoreService::instance()
{
    // Never destroyed: work queued at exit may still reach it after statics are gone.
    static auto *service = new StoreService;
    return *service;
}

StoreService::StoreService()
    : m_writerDb(std::make_shared<FMDatabase>(QString())),
      m_writerStore(std::make_unique<ZOVADBManager>(m_writerDb, true)), m_running(std::make_unique<Running>())
{
    m_writer.setMaxThreadCount(1);
    m_writer.setObjectName(QStringLiteral("zova-store-writer"));
    m_writer.setExpiryTimeout(-1);
    m_readers.setMaxThreadCount(ReaderCount);
    m_readers.setObjectName(QStringLiteral("zova-store-reader"));
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, [this] { retryHeld(); });
    DB::setConnectionSettings([this](sqlite3 *db) { connectionSettings(db); });
    m_upkeep = std::make_unique<StoreUpkeep>(*this);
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
    // goes in once the file system answers again). Once open, the deletes a quit cut short
    // finish before anything else writes.
    if (!m_writerDb->sqliteHandle() && DB::openStore(*m_writerDb, true))
        PendingDeletes::finish(*m_writerDb,
                               [this](const PendingDeletes::Owner &owner) { return m_writerStore->removeRowsOf(owner); });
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
    }, {}, Write::Housekeeping, false);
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
    return openConnection(DB::databaseFilePath(), SQLITE_OPEN_READONLY, busyMs);
}

bool StoreService::userWritesWaiting() const
{
    return m_userWritesPending.load() > 0 || m_storingRecording.load();
}

void StoreService::letUserWritesGoFirst(const std::function<bool()> &stop)
{
    // With a write-ahead log a reader never holds a write: nothing to give way.
    if (!userWritesWaiting() || StoreLogMode::fileUsesLog(DB::databaseFilePath()))
        return;
    std::unique_lock lock(m_mutex);
    while (userWritesWaiting() && !m_quitting.load() && !(stop && stop()))
        m_writesChanged.wait_for(lock, std::chrono::milliseconds(20));
}

void StoreService::noteCheckReading(bool on)
{
    m_checkReading = on;
}

bool StoreService::checkHoldsStore() const
{
    return m_checkReading.load() && !StoreLogMode::fileUsesLog(DB::databaseFilePath());
}

sqlite3 *StoreService::openConnection(const QString &path, int flags, int busyMs)
{
    // With connectionSettings, which DB applies to every connection it opens.
    return DB::openConnection(path, flags, busyMs);
}

void StoreService::connectionSettings(sqlite3 *db) const
{
    // Set once the connection is open: SQLite sets its own automatic checkpoint while opening,
    // after any hook that runs then. The note tells a start whose last run left the check
    // pending before this run's check is under way.
    StoreLogMode::keepFileAsFound(db, m_checkPending.load() || QFileInfo::exists(RecordStoreCheck::uncheckedNotePath()));
    // A deleted row leaves no bytes behind, whatever SQLite's build makes the default: a
    // salvage that reads pages no tree claims (the first page damaged) never brings it back.
    sqlite3_exec(db, "PRAGMA secure_delete=ON", nullptr, nullptr, nullptr);
    // Where the writer changes the store is where a check cut short reads again.
    if (const char *file = sqlite3_db_filename(db, "main");
        file && !sqlite3_db_readonly(db, "main") && QFileInfo(QString::fromUtf8(file)) == QFileInfo(DB::databaseFilePath()))
        sqlite3_update_hook(
            db,
            [](void *, int op, const char *database, const char *table, sqlite3_int64 rowid) {
                if (std::strcmp(database, "main") == 0)
                    StoreCheckProgress::rowChanged(table, rowid, op == SQLITE_INSERT);
            },
            nullptr);
}

StoreUpkeep &StoreService::upkeep()
{
    return *m_upkeep;
}

bool StoreService::backupTo(const QString &file, const StoreSalvage::Stop &stop)
{
    bool ok = false;
    const auto run = [&ok, &file, &stop](ZOVADBManager &db) {
        std::lock_guard guard(db.database()->lock());
        ok = StorePageCopy::copyOut(db.database()->sqliteHandle(), file, stop);
    };
    // With a write-ahead log a reader copies its snapshot beside the writer, so saves do not
    // wait the seconds a large store takes to copy; otherwise the writer copies, between saves.
    if (StoreLogMode::fileUsesLog(DB::databaseFilePath()))
        readAndWait(run);
    else
        writeAndWait(run);
    return ok;
}

bool StoreService::replaceWith(const QString &checkedFile)
{
    bool ok = false;
    writeAndWait([this, &ok, &checkedFile](ZOVADBManager &db) {
        closeReaders();
        std::lock_guard guard(db.database()->lock());
        ok = StorePageCopy::copyIn(checkedFile, db.database()->sqliteHandle());
        // Fresh statements, and the tables an older copy may lack.
        if (ok) {
            db.reopenDatabase();
            // What the replaced store held is gone with it: the outbox no longer keeps the
            // recordings it had stored (a later start or renewal would bring them back), nor
            // the note of what a renewal of it lost. Recordings not yet stored stay.
            for (const QString &file : m_storedUnchecked)
                QFile::remove(file);
            m_storedUnchecked.clear();
            StoreSalvage::Lost::forget();
        }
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
    const QString path = DB::databaseFilePath();
    const QByteArray before = StoreCheckProgress::beforeWrite(path);
    runCaught(db, work);
    if (db.database()) {
        std::lock_guard guard(db.database()->lock());
        StoreCheckProgress::afterWrite(path, db.database()->sqliteHandle(), before);
    } else {
        StoreCheckProgress::afterWrite(path, nullptr, before);
    }
}

void StoreService::write(QObject *context, Work work, std::function<void()> done)
{
    submitWrite(context, std::move(work), std::move(done), Write::User);
}

// What an index build's cuts have cost it, against what it is known to need (the build's
// steps, and the service, for the progress handler).
struct StoreService::StepBudget
{
    StoreService *service = nullptr;
    std::atomic<qint64> lostMs{0};      // runs cut short, in all
    std::atomic<qint64> neededMs{0};    // steps that ended
    std::atomic<qint64> longestRunMs{0}; // the running step's longest run so far
    std::atomic<qint64> runStartedMs{0};
};

void StoreService::writeInSteps(QObject *context, std::vector<Work> steps, std::function<void()> done)
{
    // The process's end cuts the running step and drops the rest, and waits for the step to
    // let go: a step left running would log and read what the process's statics no longer hold.
    static std::once_flag atExit;
    std::call_once(atExit, [] {
        qAddPostRoutine([] {
            StoreService &s = instance();
            ++s.m_epoch;
            s.m_quitting = true;
            s.m_writer.waitForDone(5000);
        });
    });
    auto budget = std::make_shared<StepBudget>();
    budget->service = this;
    submitStep(context, std::make_shared<std::vector<Work>>(std::move(steps)), 0, m_epoch.load(), budget,
               std::move(done));
}

void StoreService::buildIndexes(QObject *context, std::function<void()> done)
{
    auto readings = std::make_shared<IndexedCopyBuild>(ZOVADBManager::readingIndexBuild());
    std::vector<Work> steps;
    steps.push_back([this, readings](ZOVADBManager &db) {
        m_stepAgain = db.runIndexCopyStep(*readings) == IndexedCopyBuild::Progress::More;
    });
    for (const QString &statement : ZOVADBManager::otherIndexBuildSteps())
        steps.push_back([statement](ZOVADBManager &db) { db.runIndexBuildStep(statement); });
    writeInSteps(context, std::move(steps), std::move(done));
}

void StoreService::submitStep(QObject *context, std::shared_ptr<std::vector<Work>> steps, size_t step,
                              quint64 epoch, std::shared_ptr<StepBudget> budget, std::function<void()> done)
{
    if (step >= steps->size()) {
        submitWrite(context, [](ZOVADBManager &) {}, std::move(done), Write::Housekeeping);
        return;
    }
    const QPointer<QObject> guard(context);
    Work work = [this, guard, hadContext = context != nullptr, steps, step, epoch, budget,
                 done](ZOVADBManager &db) mutable {
        if (epoch != m_epoch.load())
            return;
        // One CREATE INDEX of a large store runs for many seconds: a write the user asks
        // meanwhile stops it rather than waiting for it, while the build can afford it.
        sqlite3 *handle = db.database() ? db.database()->sqliteHandle() : nullptr;
        m_stepGaveWay = false;
        m_stepAgain = false;
        budget->runStartedMs = steadyMs();
        m_interruptible = true;
        if (handle)
            sqlite3_progress_handler(handle, 1000, &StoreService::giveWayToUser, budget.get());
        runCaught(db, (*steps)[step]);
        if (handle)
            sqlite3_progress_handler(handle, 0, nullptr, nullptr);
        m_interruptible = false;
        const qint64 ranMs = steadyMs() - budget->runStartedMs.load();
        if (epoch != m_epoch.load())
            return;
        // The next step, or this one again, queues behind whatever was asked while it ran.
        const bool cut = m_stepGaveWay.exchange(false);
        const bool again = m_stepAgain.exchange(false);
        if (cut) {
            budget->lostMs += ranMs;
            budget->longestRunMs = std::max(budget->longestRunMs.load(), ranMs);
        } else {
            budget->neededMs += ranMs;
            budget->longestRunMs = 0;
        }
        if (!hadContext || guard)
            submitStep(guard.data(), steps, cut || again ? step : step + 1, epoch, budget, std::move(done));
    };
    submitWrite(context, std::move(work), {}, Write::Housekeeping);
}

int StoreService::giveWayToUser(void *stepBudget)
{
    auto *budget = static_cast<StepBudget *>(stepBudget);
    StoreService *self = budget->service;
    if (self->m_quitting.load())
        return 1;
    if (self->m_userWritesPending.load() == 0)
        return 0;
    // A step cut at every write never ends while the user goes on writing, and each cut
    // throws its run away: cuts may cost the build at most what it is known to need (the
    // steps that ended, and the longest run of this one, which needs at least that), so it
    // ends within about twice its time alone. Past that, the write waits for the step.
    const qint64 ranMs = steadyMs() - budget->runStartedMs.load();
    const qint64 knownMs = budget->neededMs.load() + std::max(budget->longestRunMs.load(), ranMs);
    if (budget->lostMs.load() + ranMs > knownMs + GiveWayAllowanceMs)
        return 0;
    self->m_stepGaveWay = true;
    return 1;
}

void StoreService::writeAndWait(const Work &work)
{
    if (onWriterThread()) {
        runCaught(writer(), work);
        return;
    }
    // Answered once the writer also noted what the write changed (against a check cut short):
    // what the caller does next finds the write wholly done.
    auto finished = std::make_shared<std::promise<quint64>>();
    std::future<quint64> answer = finished->get_future();
    submitWrite(nullptr, [this, work, finished](ZOVADBManager &db) {
        runCaught(db, work);
        std::lock_guard lock(m_mutex);
        finished->set_value(m_writesDone + 1);
    }, {}, Write::Housekeeping);
    const quint64 number = answer.get();
    std::unique_lock lock(m_mutex);
    m_writesChanged.wait(lock, [&] { return m_writesDone >= number; });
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

void StoreService::submitWrite(QObject *context, Work work, std::function<void()> done, Write kind, bool openFirst)
{
    const QPointer<QObject> guard(context);
    const bool hadContext = context != nullptr;
    QThread *home = context ? context->thread() : nullptr;
    const bool user = kind != Write::Housekeeping;
    // Numbered and queued as one step: a write numbered later never runs before this one, so
    // a read that waits for this number waits for this write.
    std::lock_guard numbering(m_mutex);
    ++m_writesAsked;
    // Reads wait only for what the user asked; the service's own writes never hold one.
    if (user) {
        m_userWritesAsked = m_writesAsked;
        ++m_userWritesPending;
    }
    m_writer.start([this, work = std::move(work), done = std::move(done), guard, hadContext, home, openFirst,
                    user]() mutable {
        m_writerThread = std::this_thread::get_id();
        m_writerDb->takeFailure();
        runWrite(work, openFirst);
        const QString failure = m_writerDb->takeFailure();
        if (user) {
            // A quit tells whether every write the user asked was made.
            if (m_quitting.load() && !failure.isEmpty())
                ++m_quitFailures;
            --m_userWritesPending;
        }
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
    reader->rollback = !StoreLogMode::connectionUsesLog(handle);
    reader->db->setShouldCacheStatements(true);
    connectionSettings(handle);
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

void StoreService::interruptWriter()
{
    if (sqlite3 *handle = m_writerDb->sqliteHandle())
        sqlite3_interrupt(handle);
}

void StoreService::interruptReaders()
{
    std::lock_guard running(m_running->mutex);
    for (sqlite3 *handle : m_running->handles)
        sqlite3_interrupt(handle);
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
    return text("Store_Read_Failed", QStringLiteral("The record store cannot be read: %1")).arg(StoreReasonText::localized(reason));
}

void StoreService::tellReadFailure(const QString &reason)
{
    Alert::alert(text("Warning_Title", QStringLiteral("Warning")), readFailureText(reason),
                 text("Ok_Title", QStringLiteral("OK")));
}

void StoreService::waitForUserWrites(quint64 after)
{
    // However long the writer takes (an index build's step, a renewal, a large delete), a
    // read shows what the user asked before it; only another program's lock, which may last
    // as long as that program likes, lets a read go ahead of them, and it says so.
    constexpr auto poll = std::chrono::milliseconds(50);
    std::unique_lock lock(m_mutex);
    while (m_writesDone < after && !m_quitting.load()) {
        if (m_writesChanged.wait_for(lock, poll, [&] { return m_writesDone >= after; }))
            break;
        lock.unlock();
        const bool held = writerWaitingForLock() && !ownExportHoldsStore();
        lock.lock();
        // What is stored answers at once while another program holds the store: the saves
        // wait in the outbox meanwhile.
        if (!held)
            continue;
        lock.unlock();
        // Said once while the hold lasts; each read that goes ahead is told to the app.
        QMessageLogger logger;
        (m_readAheadTold.exchange(true) ? logger.info(lcStore()) : logger.warning(lcStore()))
            << "another program holds the record store: a read goes ahead of the changes asked before it, which "
               "wait for the store";
        later([this] { emit readAheadOfHeldWrites(); });
        return;
    }
    m_readAheadTold = false;
}

void StoreService::submitRead(Work work, std::function<void(const QString &reason)> finished)
{
    quint64 after = 0;
    // Asked by a write itself, it cannot wait for the writes queued behind that write.
    if (!onWriterThread()) {
        std::lock_guard lock(m_mutex);
        after = m_userWritesAsked;
    }
    m_readers.start([this, after, work = std::move(work), finished = std::move(finished)] {
        waitForUserWrites(after);
        QString reason;
        if (std::shared_ptr<Reader> reader = takeReader()) {
            std::unique_lock held(reader->db->lock());
            sqlite3 *handle = reader->db->sqliteHandle();
            {
                std::lock_guard running(m_running->mutex);
                m_running->handles.push_back(handle);
                m_running->rollbackReads += reader->rollback ? 1 : 0;
            }
            // One read transaction: every statement of the work sees the same store.
            for (;;) {
                exec(handle, "BEGIN");
                readHere(*reader->store, work, &reason);
                const int code = sqlite3_errcode(handle) & 0xff;
                exec(handle, "COMMIT");
                // Without a write-ahead log, a save waiting for this app's own export keeps new
                // readers out until the export ends: the read waits for it, as saves do, and
                // never fails for it.
                if (reason.isEmpty() || !reader->rollback || (code != SQLITE_BUSY && code != SQLITE_LOCKED)
                    || m_quitting.load() || !ownExportBesides())
                    break;
                reason.clear();
                QThread::msleep(50);
            }
            {
                std::lock_guard running(m_running->mutex);
                m_running->handles.erase(std::find(m_running->handles.begin(), m_running->handles.end(), handle));
                m_running->rollbackReads -= reader->rollback ? 1 : 0;
            }
            const bool clean = sqlite3_get_autocommit(handle) != 0;
            const bool heldSaves = reader->rollback;
            held.unlock();
            if (clean)
                giveBack(std::move(reader));
            else
                reader->db->close();
            // The saves this read held go in now, not at the next retry.
            if (heldSaves && heldCount() > 0 && !m_quitting.load())
                retryHeld();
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
        // A long recording kept from the last run holds a save as another program's lock
        // does: the window is let go, and the save told once it is in.
        *waited = writerWaitingForLock() || renewing() || keptSavesAhead() ? *waited + 1 : 0;
        if (*waited < 4)
            return;
        watch->deleteLater();
        letGo();
    });
    watch->start();
}

bool StoreService::ownExportBesides() const
{
    // The read asking is one of them.
    std::lock_guard running(m_running->mutex);
    return m_running->rollbackReads > 1;
}

bool StoreService::keptSavesAhead() const
{
    std::lock_guard lock(m_mutex);
    return std::any_of(m_waiting.begin(), m_waiting.end(), [](const Waiting &w) { return w.kept; });
}

bool StoreService::ownExportHoldsStore() const
{
    std::lock_guard running(m_running->mutex);
    return m_running->rollbackReads > 0;
}

int StoreService::heldCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_waiting.size());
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
    if (!m_retry.isActive() && heldCount() > 0 && !m_quitting.load())
        m_retry.start(HeldRetryMs);
}

void StoreService::enqueue(Waiting waiting)
{
    std::lock_guard lock(m_mutex);
    m_waiting.push_back(std::move(waiting));
}

std::vector<quint64> StoreService::drain()
{
    std::vector<quint64> stored;
    QList<HeldSaveNote> told;
    QStringList unreadable, leftInPlace;
    QString heldReason;
    bool heldBusy = false;
    bool renewed = false;
    // Whichever drain stores a save answers its saver: one asked while an earlier drain runs
    // may go in with that drain's.
    const auto storedOne = [this, &stored](const Waiting &w) {
        stored.push_back(w.id);
        std::lock_guard lock(m_mutex);
        if (w.asked)
            m_storedAsked.push_back(w.id);
    };
    while (!m_quitting.load()) {
        Waiting next;
        {
            std::lock_guard lock(m_mutex);
            if (m_waiting.empty())
                break;
            next = m_waiting.front();
        }
        // A link to nothing is still an entry: it is set aside and told below, not skipped.
        if (!next.file.isEmpty() && !QFileInfo::exists(next.file) && !QFileInfo(next.file).isSymLink()) {
            // Deleted by the user since it was stored: its file went with it.
            {
                std::lock_guard lock(m_mutex);
                m_waiting.pop_front();
            }
            storedOne(next);
            continue;
        }
        RecordingOutbox::Result result;
        ZOVADBManager &store = writer();
        if (FMDatabase &db = *store.database(); db.sqliteHandle()) {
            std::lock_guard guard(db.lock());
            // Known by its key: a recording the store has already (a kill before its file
            // went, a kept file of a store that then passed its check) is not stored twice.
            m_storingRecording = true;
            const StoreSalvage::Lost *lost = m_lost.any() ? &m_lost : nullptr;
            result = next.file.isEmpty() ? RecordingOutbox::storeBytes(store, next.bytes, next.key, lost)
                                         : RecordingOutbox::store(store, next.file, lost);
            m_storingRecording = false;
            store.takeFailure();
        } else {
            result.reason = QStringLiteral("the record store cannot be opened");
        }
        if (result.outcome == RecordingOutbox::Outcome::NotStored) {
            if (!renewed && RecordStoreCheck::isDamage(result.code)) {
                // A write that meets damage renews the store as the check would, and the
                // recording goes into the new one.
                renewed = true;
                qCWarning(lcStore).noquote() << "a save met a damaged record store:" << result.reason;
                int moved = 0;
                RecordStoreCheck::Result renewal = StoreRenewal(*this).onWriter(
                    DB::databaseFilePath(), QDateTime::currentDateTime(), RecordStoreCheck::Problem::Malformed, &moved);
                renewal.recordingsMoved = moved;
                later([this, renewal] { emit storeRenewed(renewal); });
                if (renewal.outcome == RecordStoreCheck::Outcome::Renewed)
                    continue;
            }
            heldReason = result.reason.isEmpty() ? QStringLiteral("not stored") : result.reason;
            // A connection opened while the file could not be written stays read-only: the
            // next try opens it afresh, so a fault that passed lets the recording in at once.
            const int primary = result.code & 0xff;
            heldBusy = primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
            if (primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR)
                closeConnections();
            break;
        }
        {
            // Marked as waited while it was being stored (the saver was told it waits).
            std::lock_guard lock(m_mutex);
            next.waited = m_waiting.front().waited;
            next.asked = m_waiting.front().asked;
            m_waiting.pop_front();
        }
        switch (result.outcome) {
        case RecordingOutbox::Outcome::Unreadable: {
            const QString aside = RecordingOutbox::setAside(next.file);
            qCDebug(lcStore).noquote() << "a kept recording is unreadable (" + result.reason + "):" << aside;
            (aside == next.file ? leftInPlace : unreadable) << QFileInfo(aside).fileName();
            continue;
        }
        case RecordingOutbox::Outcome::Empty:
            qCInfo(lcStore).noquote() << "a recording cut off before its first reading was not saved:"
                                      << (next.file.isEmpty() ? next.title() : next.file);
            if (!next.file.isEmpty())
                QFile::remove(next.file);
            storedOne(next);
            continue;
        default:
            break;
        }
        storedOne(next);
        // A finished one kept from an earlier run waited for the store then; one a crash cut
        // off did not.
        if ((next.waited || next.kept) && result.outcome == RecordingOutbox::Outcome::Stored)
            told << HeldSaveNote::of(store, result, next.waited, next.kept);
        else if (result.inHistoryInstead && result.outcome == RecordingOutbox::Outcome::Stored)
            later([this, title = result.title, readings = result.readings] { emit recordInHistoryInstead(title, readings); });
        if (result.interrupted && result.outcome == RecordingOutbox::Outcome::Stored)
            qCWarning(lcStore).noquote() << "a recording cut off when the app last stopped was saved as far as it went:"
                                         << result.readings << (result.readings == 1 ? "reading" : "readings");
        // The outbox lets go once the store has it and is known to be whole.
        if (next.file.isEmpty())
            continue;
        if (m_checkPending.load())
            m_storedUnchecked.push_back(next.file);
        else
            QFile::remove(next.file);
    }
    const int waiting = heldCount();
    if (!heldReason.isEmpty()) {
        if (!m_heldTold) {
            m_heldTold = true;
            m_heldBusy = heldBusy;
            const QString line = QStringLiteral("the record store does not take recordings (%1): %2 in %3")
                                     .arg(heldReason, StoreHoldLog::count(waiting, "recording waits", "recordings wait"),
                                          RecordingOutbox::folder());
            // Another program's hold is told once, whoever met it first.
            if (heldBusy)
                StoreHoldLog::held(line);
            else
                qCWarning(lcStore).noquote() << line;
        }
        // From here on each one that waits is told when it goes in.
        {
            std::lock_guard lock(m_mutex);
            for (Waiting &w : m_waiting)
                w.waited = true;
        }
        later([this, waiting, heldReason] {
            emit savesHeld(waiting, heldReason);
            scheduleRetry();
        });
    } else if (m_heldTold || !told.isEmpty()) {
        // Said at the level the hold was, with how many went in now; a hold the check or a
        // saver met ends here too when the writer got through before it gave up.
        if (m_heldTold || StoreHoldLog::told()) {
            const QString line =
                told.isEmpty() ? QStringLiteral("the record store takes recordings again")
                               : QStringLiteral("the record store takes recordings again: %1 saved")
                                     .arg(StoreHoldLog::count(told.size(), "recording that waited is",
                                                              "recordings that waited are"));
            if (m_heldTold && !m_heldBusy)
                qCWarning(lcStore).noquote() << line;
            else if (!StoreHoldLog::freed(line))
                qCDebug(lcStore).noquote() << line;
        }
        m_heldTold = false;
        later([this] {
            m_holdAnnounced = false;
            emit storeFree();
        });
    }
    if (!unreadable.isEmpty() || !leftInPlace.isEmpty())
        qCWarning(lcStore).noquote() << KeptFilesNotice::logLine(unreadable, leftInPlace, RecordingOutbox::folder());
    if (!stored.empty() || !unreadable.isEmpty() || !leftInPlace.isEmpty())
        later([this, told, unreadable, leftInPlace, anyStored = !stored.empty()] {
            if (!told.isEmpty())
                emit heldSavesStored(told);
            if (!unreadable.isEmpty() || !leftInPlace.isEmpty())
                emit keptFilesUnreadable(unreadable, leftInPlace);
            if (anyStored)
                emit savesStored();
        });
    return stored;
}

void StoreService::retryHeld()
{
    submitWrite(this, [this](ZOVADBManager &) { drain(); }, {}, Write::Housekeeping);
}

void StoreService::saveRecording(RecordingSave save, QObject *context, std::function<void(SaveAnswer)> answered)
{
    QString error;
    const QString file = OutboxWriter::writeWhole(keptSavesFolder(), save, &error);
    if (!file.isEmpty()) {
        saveRecording(file, context, std::move(answered));
        return;
    }
    const QString line = "a recording could not be written to the outbox (" + error
                         + "); it waits in memory until the store takes it";
    if (UnwritableFolders::covers(keptSavesFolder()))
        qCDebug(lcStore).noquote() << line; // the start-up report told this cause
    else
        qCWarning(lcStore).noquote() << line;
    Waiting waiting;
    waiting.bytes = save.toBytes();
    waiting.key = save.outboxKey;
    // The same path as a file from here on; only where it waits differs.
    {
        std::lock_guard lock(m_mutex);
        waiting.id = ++m_saveIds;
    }
    waiting.asked = true;
    const quint64 id = waiting.id;
    enqueue(std::move(waiting));
    answerWhenDrained(id, context, std::move(answered));
}

void StoreService::saveRecording(const QString &outboxFile, QObject *context, std::function<void(SaveAnswer)> answered)
{
    Waiting waiting;
    waiting.file = outboxFile;
    {
        std::lock_guard lock(m_mutex);
        waiting.id = ++m_saveIds;
    }
    waiting.asked = true;
    const quint64 id = waiting.id;
    enqueue(std::move(waiting));
    answerWhenDrained(id, context, std::move(answered));
}

void StoreService::answerWhenDrained(quint64 id, QObject *context, std::function<void(SaveAnswer)> answered)
{
    struct State
    {
        bool answered = false;
        bool stored = false;
    };
    auto state = std::make_shared<State>();
    const QPointer<QObject> asker(context);
    auto answer = [state, asker, answered](SaveAnswer a) {
        if (state->answered)
            return;
        state->answered = true;
        if (asker && answered)
            answered(a);
    };
    watchForHeldStore(this, [state] { return !state->answered; }, [this, answer, id] {
        // Told once it goes in, with every other that waited.
        {
            std::lock_guard lock(m_mutex);
            auto waiting = std::find_if(m_waiting.begin(), m_waiting.end(), [id](const Waiting &w) { return w.id == id; });
            if (waiting == m_waiting.end())
                return; // in the store already: its answer is on its way
            waiting->waited = true;
        }
        // Told once while the hold lasts, however many recordings wait.
        if (!m_holdAnnounced) {
            m_holdAnnounced = true;
            if (renewing())
                qCWarning(lcStore) << "the damaged record store is being renewed; recordings wait in the outbox until "
                                      "it ends";
            else if (keptSavesAhead())
                qCInfo(lcStore) << "recordings kept from the last run are being saved first; this run's wait for them "
                                   "in the outbox";
            else if (checkHoldsStore())
                qCInfo(lcStore) << "the record store is being checked by this app; recordings wait a moment for it in "
                                   "the outbox";
            else if (ownExportHoldsStore())
                qCInfo(lcStore) << "the record store is busy with an export of this app; recordings wait for it in "
                                   "the outbox";
            else
                StoreHoldLog::held(QStringLiteral("the record store is in use by another program; recordings wait for "
                                                  "it in the outbox"));
            emit storeHeldByAnother();
        }
        answer(SaveAnswer::Held);
    });
    write(this, [this, state, id](ZOVADBManager &) {
        drain();
        std::lock_guard lock(m_mutex);
        const auto storedNow = std::find(m_storedAsked.begin(), m_storedAsked.end(), id);
        state->stored = storedNow != m_storedAsked.end();
        if (state->stored) {
            m_storedAsked.erase(storedNow);
            return;
        }
        // Answered held: its storing is told with the others that waited.
        for (Waiting &w : m_waiting)
            if (w.id == id)
                w.asked = false;
    }, [this, state, answer, epoch = m_epoch.load()] {
        if (epoch == m_epoch.load())
            answer(state->stored ? SaveAnswer::Stored : SaveAnswer::Held);
    });
}

QString StoreService::keptSavesFolder()
{
    return RecordingOutbox::folder();
}

void StoreService::restoreKeptSaves()
{
    const QStringList files = RecordingOutbox::files();
    if (files.isEmpty())
        return;
    {
        // Kept ones go first: they were made before anything of this run.
        std::lock_guard lock(m_mutex);
        queueFirst(std::vector<QString>(files.begin(), files.end()), true);
    }
    qCInfo(lcStore) << files.size() << "recordings in the outbox from the last run are being saved";
    retryHeld();
}

void StoreService::queueFirst(const std::vector<QString> &files, bool kept)
{
    std::deque<Waiting> first;
    for (const QString &file : files) {
        Waiting waiting;
        waiting.id = ++m_saveIds;
        waiting.file = file;
        waiting.kept = kept;
        first.push_back(std::move(waiting));
    }
    first.insert(first.end(), std::make_move_iterator(m_waiting.begin()), std::make_move_iterator(m_waiting.end()));
    m_waiting.swap(first);
}

int StoreService::keepMemoryOnDisk(QString *reason)
{
    std::vector<Waiting> inMemory;
    {
        std::lock_guard lock(m_mutex);
        for (Waiting &w : m_waiting)
            if (w.file.isEmpty())
                inMemory.push_back(w);
    }
    int lost = 0, inPart = 0;
    QString error;
    for (const Waiting &w : inMemory) {
        auto reader = OutboxReader::fromBytes(w.bytes);
        QString why;
        RecordingSave save = reader ? reader->header() : RecordingSave();
        save.outboxKey = w.key;
        std::vector<ZOVAHistoryDetailModel> batch;
        while (reader && reader->next(batch))
            save.readings.insert(save.readings.end(), batch.begin(), batch.end());
        if (!reader || OutboxWriter::writeWhole(keptSavesFolder(), save, &why).isEmpty()) {
            ++lost;
            // Its file holds what the disk took before it refused.
            inPart += w.key.isEmpty() ? 0 : 1;
            error = why;
        }
    }
    if (lost > 0) {
        qCWarning(lcStore).noquote() << lost << "recordings could not be kept for the next start (" + error + ");"
                                     << inPart << "of them are kept in part in" << keptSavesFolder();
        emit savesLost(lost, error, inPart);
    }
    if (reason)
        *reason = error;
    return lost;
}

// ----------------------------------------------------------------------------- damage found late

void StoreService::awaitCheck()
{
    if (m_checkPending.exchange(true))
        return;
    RecordStoreCheck::keepAsFoundUntilChecked(true);
    // The writer follows if it is open; opened later, it gets this as it opens.
    submitWrite(nullptr, [](ZOVADBManager &db) {
        std::lock_guard guard(db.database()->lock());
        StoreLogMode::keepFileAsFound(db.database()->sqliteHandle(), true);
    }, {}, Write::Housekeeping, false);
    // Readers opened from now on follow; those open keep what they had until they close.
    closeReaders();
}

void StoreService::storeChecked(bool whole)
{
    if (!whole || !m_checkPending.exchange(false))
        return;
    RecordStoreCheck::keepAsFoundUntilChecked(false);
    submitWrite(nullptr, [this](ZOVADBManager &db) {
        std::lock_guard guard(db.database()->lock());
        StoreLogMode::keepFileAsFound(db.database()->sqliteHandle(), false);
        for (const QString &file : m_storedUnchecked)
            QFile::remove(file);
        if (!m_storedUnchecked.empty())
            qCInfo(lcStore) << m_storedUnchecked.size() << "recordings stored before the check passed left the outbox";
        m_storedUnchecked.clear();
        if (RecordingOutbox::files().isEmpty())
            StoreSalvage::Lost::forget();
    }, {}, Write::Housekeeping, false);
}

RecordStoreCheck::Result StoreService::renewDamaged(const QString &path, const QDateTime &now,
                                                    RecordStoreCheck::Problem problem, int *moved, quint64 renewalsSeen,
                                                    const StoreSalvage::Stop &stop)
{
    return StoreRenewal(*this).afterWrites(path, now, problem, moved, renewalsSeen, stop);
}

// ----------------------------------------------------------------------------- quit

QString StoreService::notClosedNotePath()
{
    return QDir(AppPaths::library()).filePath(QStringLiteral("store-not-closed"));
}

bool StoreService::shutdown(QString *problem)
{
    return StoreShutdown(*this).run(problem);
}
