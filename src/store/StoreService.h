#pragma once

#include "RecordStoreCheck.h"
#include "RecordingSave.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class FMDatabase;
class ZOVADBManager;
struct sqlite3;

// The one owner of the record store. One writer connection on a thread of its own takes
// every save, delete, rename and edit in the order asked; a small pool of snapshot readers,
// each with a read-only connection of its own, serves loads, lists and exports, so that no
// read waits behind a save and no save behind an export. Each connection carries its own
// store (ZOVADBManager, with data-access objects of its own), and a task is handed the store
// of the connection it runs on. Answers arrive on the asking object's thread and are dropped
// when that object is gone. A read sees every write asked before it (it waits for them, at
// most ReadWaitsForWritesMs, so that a store another program holds does not hold lists
// back; a reader is opened on the store's file without waiting for the writer), and a read
// whose statement fails answers its `failed` (by default the user is told), never an empty
// list.
//
// Recordings are never dropped: a save the store does not take (held by another program,
// full, read-only, damaged) is held and tried again every HeldRetryMs; at quit what is still
// held is kept in Library/held-recordings and stored at the next start. At quit the store is
// checkpointed and every connection closed, so "sample.sqlite" alone holds every save.
class StoreService : public QObject
{
    Q_OBJECT
public:
    static constexpr int ReadWaitsForWritesMs = 2000;
    static constexpr int HeldRetryMs = 2000;
    static constexpr int ReaderCount = 3;

    static StoreService &instance();

    // Work handed the store of the connection it runs on.
    using Work = std::function<void(ZOVADBManager &)>;

    void write(QObject *context, Work work, std::function<void()> done);
    // A write that reads asked after it wait for however long it takes (an older store's
    // index build: lists and loads show their busy cover until the indexes exist).
    void writeBeforeReads(QObject *context, Work work, std::function<void()> done);
    // A read on a snapshot: its statements see the store as of its first one.
    void read(QObject *context, Work work, std::function<void()> done,
              std::function<void(const QString &reason)> failed = {});

    template <typename T>
    void write(QObject *context, std::function<T(ZOVADBManager &)> work, std::function<void(T)> done)
    {
        auto result = std::make_shared<T>();
        write(context, [result, work = std::move(work)](ZOVADBManager &db) { *result = work(db); },
              [result, done = std::move(done)] { done(std::move(*result)); });
    }
    template <typename T>
    void read(QObject *context, std::function<T(ZOVADBManager &)> work, std::function<void(T)> done,
              std::function<void(const QString &)> failed = {})
    {
        auto result = std::make_shared<T>();
        read(context, [result, work = std::move(work)](ZOVADBManager &db) { *result = work(db); },
             [result, done = std::move(done)] { done(std::move(*result)); }, std::move(failed));
    }

    // The same, waited for on the calling thread, which must not be the app's main thread
    // (a check's or the cloud's thread, tests, benchmarks). On the writer's own thread the
    // write runs at once. A read answers false when a statement failed (`reason` says why).
    void writeAndWait(const Work &work);
    bool readAndWait(const Work &work, QString *reason = nullptr);

    // Runs `work` as a read on the store it is handed, on the calling thread (a test's
    // synchronous stand-in): true when no statement failed, else `reason` says why.
    static bool readHere(ZOVADBManager &store, const Work &work, QString *reason);

    // The writer's store (ZOVADBManager::defaultManager()), its connection opened first if it
    // is not open (a store that could not be opened is tried again at each use). Tasks are
    // handed it; a direct call from another thread waits for the writer's current statement.
    ZOVADBManager &writer();
    // Closes every connection (readers when they are next given back); the next use opens
    // the file again. For after the file was replaced or set aside, and tests.
    void closeConnections();
    // Runs `fn` on the calling thread after the writes asked before, with every connection
    // closed and the writer held until it returns (the file may be checked, set aside or
    // renewed meanwhile; writer() opens it again); closed again after it. Not on the app's
    // main thread once the window is up.
    void withStoreClosed(const std::function<void()> &fn);
    // A read-only connection of its own on the store file for the whole-file check (closed
    // by the caller), waiting `busyMs` for another program's lock; null when it cannot be
    // opened.
    sqlite3 *openCheckConnection(int busyMs);
    // Runs `copy` with a connection that reads one consistent state of the store, after the
    // saves asked before (a reader where the store has a write-ahead log, else the writer).
    bool copyStore(const std::function<bool(sqlite3 *store)> &copy);
    // Runs `replace` on the writer's connection with every reader closed, then opens the
    // store afresh (tables made where missing); its answer.
    bool replaceStore(const std::function<bool(sqlite3 *store)> &replace);
    // The text a failed read shows ("The record store cannot be read: …"), and the alert.
    static QString readFailureText(const QString &reason);
    static void tellReadFailure(const QString &reason);

    // Every write and read asked so far has run (tests, and before replacing the file).
    void waitForPendingWork();

    enum class SaveAnswer { Stored, Held };
    // Stores a finished recording on the writer; a save the store does not take is held
    // (savesHeld tells why) and answered Held.
    void saveRecording(RecordingSave save, QObject *context, std::function<void(SaveAnswer)> answered);
    // Holds a save that failed on its way in (thread-safe).
    void hold(RecordingSave save, const QString &reason);
    int heldCount() const;
    // Whether the writer is waiting for a lock another program holds (within the last second).
    bool writerWaitingForLock() const;
    // While `waiting()` holds, calls `letGo` once the writer has waited about two seconds for
    // another program's lock: a save is not to cover the window for that long. Ends with
    // `context`, or once `waiting()` no longer holds.
    void watchForHeldStore(QObject *context, std::function<bool()> waiting, std::function<void()> letGo);

    // Saves kept by an earlier run are held and stored (start-up).
    void restoreKeptSaves();
    static QString keptSavesFolder();

    // While the whole-file check is pending: the file stays as it was found (every write
    // stays in the write-ahead log) and the rows written since are kept in memory, so that
    // a store found damaged is renewed with them.
    void keepNewRows(bool on);
    // Called from the check's thread when it found damage: on the writer, after the writes
    // asked before, the damaged file is set aside as found and a fresh store gets the rows
    // written since the start. `moved` receives how many recordings moved.
    RecordStoreCheck::Result renewDamaged(const QString &path, const QDateTime &now, RecordStoreCheck::Problem problem,
                                          int *moved);

    // At quit: pending work, held saves kept on disk, then a checkpoint and every
    // connection closed. The service can be used again afterwards (tests).
    void shutdown();

signals:
    // `count` saves are held; `reason` is why the last one was not taken.
    void savesHeld(int count, const QString &reason);
    // Held saves went in (count of them).
    void heldSavesStored(int count);
    // Saves that could not be kept at quit (count), or kept ones that were unreadable.
    void savesLost(int count, const QString &reason);
    // The writer has waited for another program's lock for a while (once per wait).
    void storeHeldByAnother();

private:
    StoreService();
    ~StoreService() override;

    struct Reader;
    struct CapturedRow;
    std::shared_ptr<Reader> takeReader();
    void giveBack(std::shared_ptr<Reader> reader);
    void closeReaders();
    // `openFirst`: the writer's connection is opened for the work if it is not open.
    void runWrite(const Work &work, bool openFirst);
    void submitWrite(QObject *context, Work work, std::function<void()> done, bool barrier, bool openFirst = true);
    // Runs `work` on a reader; `finished` gets why a statement failed (empty: none), on the
    // reader's thread.
    void submitRead(Work work, std::function<void(const QString &reason)> finished);
    bool onWriterThread() const;
    void retryHeld();
    void captureSince(ZOVADBManager &db, const std::vector<qint64> &before);
    std::vector<qint64> maxRowIds(ZOVADBManager &db);
    int replayCaptured(ZOVADBManager &db);
    void scheduleRetry();
    // Runs `fn` on this object's thread, unless the service was shut down meanwhile.
    void later(std::function<void()> fn);
    bool keepHeldOnDisk(QString *error);

    QThreadPool m_writer;
    QThreadPool m_readers;
    const std::shared_ptr<FMDatabase> m_writerDb;
    const std::unique_ptr<ZOVADBManager> m_writerStore;
    std::atomic<std::thread::id> m_writerThread{};

    mutable std::mutex m_mutex;
    std::condition_variable m_writesChanged;
    quint64 m_writesAsked = 0;
    quint64 m_writesDone = 0;
    quint64 m_barrier = 0;            // reads asked after this write wait for it in full
    std::vector<std::shared_ptr<Reader>> m_idleReaders;
    std::atomic<quint64> m_generation{0};
    std::atomic<quint64> m_epoch{0};

    std::vector<RecordingSave> m_held;
    std::atomic<bool> m_capturing{false};
    std::vector<CapturedRow> m_captured;
    QTimer m_retry;
    QTimer m_lockWatch;
    bool m_lockTold = false;
};
