#pragma once

#include "HeldSaveNote.h"
#include "QuitBudget.h"
#include "RecordStoreCheck.h"
#include "RecordingSave.h"
#include "StoreSalvage.h"
#include "WaitingSave.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class FMDatabase;
class StoreUpkeep;
class ZOVADBManager;
struct sqlite3;

// The one owner of the record store. One writer connection on a thread of its own takes
// every save, delete, rename and edit in the order asked; a small pool of snapshot readers,
// each with a read-only connection of its own, serves loads, lists and exports, so that no
// read waits behind a save and no save behind an export. Each connection carries its own
// store (ZOVADBManager, with data-access objects of its own), and a task is handed the store
// of the connection it runs on. Answers arrive on the asking object's thread and are dropped
// when that object is gone. A read waits for the writes the user asked before it, however
// long they take; only while another program holds the store (the writer waits for its lock)
// does a read go ahead without them, at once, and then it says so (readAheadOfHeldWrites):
// what is stored answers while the saves that wait are in the outbox. The service's own
// writes (start-up, the check, index builds, retries of held saves) never hold a read. A reader is opened on the
// store's file without waiting for the writer, and a read whose statement fails answers its
// `failed` (by default the user is told), never an empty list.
//
// Recordings are never dropped: each is in the outbox (RecordingOutbox, Library/held-recordings)
// from its first reading until a store known to be whole has it. A save the store does not
// take (held by another program, full, read-only) waits there and is tried again every
// HeldRetryMs, and at the next start. A quit takes at most its share of the quit's one budget
// (QuitBudget) whatever holds the store:
// after a checkpoint, "sample.sqlite" alone holds every save, unless the store has not yet
// passed its check (then its log beside it holds this run's saves, and the quit says so).
// What runs on the store at each start, and in which order, is its upkeep (StoreUpkeep).
class StoreService : public QObject
{
    Q_OBJECT
public:
    // Another program's hold no longer keeps a read waiting at all; the longest it once did,
    // which tests and benchmarks still take as the bound of a held read.
    static constexpr int ReadWaitsForWritesMs = 2000;
    static constexpr int HeldRetryMs = 2000;
    static constexpr int ReaderCount = 3;
    // What the cuts of an index build may cost beyond what it is known to need (writeInSteps).
    static constexpr int GiveWayAllowanceMs = 1000;

    static StoreService &instance();

    // Work handed the store of the connection it runs on.
    using Work = std::function<void(ZOVADBManager &)>;

    void write(QObject *context, Work work, std::function<void()> done);
    // A long write of the service's own in steps, each a write of its own (an older store's
    // index build); reads never wait for it. A write the user asks while a step runs cuts it
    // short at once and goes first, and the step runs again from its start (SQLite cannot
    // keep half a CREATE INDEX), while the runs cut so far have cost the build no more than it
    // is known to need (the steps that ended, and the longest run of the running one) plus
    // GiveWayAllowanceMs: the build ends within about twice its time alone however often the
    // user writes. Past that a write waits for the running step. A quit cuts the running step
    // short and drops the rest; `done` follows the last one.
    void writeInSteps(QObject *context, std::vector<Work> steps, std::function<void()> done);
    // An older store's index build as writeInSteps steps: the readings table's in steps of a
    // copy that each last about IndexedCopyBuild::ChunkMs and survive a cut, a quit or a kill
    // (the next build goes on from what the file holds), so that a write the user asks waits
    // at most about one chunk, however long the build and however often the user writes;
    // then the small tables' indexes, a CREATE INDEX each.
    void buildIndexes(QObject *context, std::function<void()> done);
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
    // The whole-file check gives way to the user: between its chunks it waits here while
    // a write the user asked (a save, a delete, an edit) or a recording being stored runs,
    // until `stop` answers true. Only where the store has no write-ahead log: with one, its
    // reads never hold a write.
    bool userWritesWaiting() const;
    void letUserWritesGoFirst(const std::function<bool()> &stop);
    // The check reads a chunk now: on a store without a write-ahead log a save waits for it
    // (a moment), and a wait is told as the check's, not another program's.
    void noteCheckReading(bool on);
    bool checkHoldsStore() const;
    // The check's connections on `path` (the store file, its connections closed meanwhile:
    // see withStoreClosed), with sqlite3_open_v2's `flags`: the check never opens the store
    // itself, so each carries what a pending check needs (connectionSettings).
    sqlite3 *openConnection(const QString &path, int flags, int busyMs);
    // What every connection the service opens on the store gets as it opens (the writer, the
    // readers, the journal's probes, the check's): while the whole-file check is pending no
    // checkpoint copies a log into the file, not even when the connection closes.
    void connectionSettings(sqlite3 *db) const;
    // The order the store's upkeep runs in after the window (StoreUpkeep).
    StoreUpkeep &upkeep();
    // Writes into `file` (created or replaced) one consistent state of the store, after the
    // saves asked before, through SQLite's backup API on a connection of the service's own (a
    // reader where the store has a write-ahead log, else the writer, between saves). The copy
    // is one whole file in the rollback journal. A few megabytes at a time: `stop` answering
    // true ends the copy (false; `file` is then left for the caller to remove).
    bool backupTo(const QString &file, const StoreSalvage::Stop &stop = {});
    // Replaces the live store's content by `checkedFile` (a store file the caller has checked
    // whole) on the writer with every reader closed, through the backup API, then opens the
    // store afresh (tables made where missing). Not cut short once begun.
    bool replaceWith(const QString &checkedFile);
    // The text a failed read shows ("The record store cannot be read: …"), and the alert.
    static QString readFailureText(const QString &reason);
    static void tellReadFailure(const QString &reason);

    // Every write and read asked so far has run (tests, and before replacing the file).
    void waitForPendingWork();

    enum class SaveAnswer { Stored, Held };
    // The one way a recording goes into the store: from its outbox file (RecordingOutbox),
    // behind every recording still waiting there, in the order they were made. Answered
    // Stored once it is in, or Held when the store did not take it (savesHeld tells why):
    // it stays in the outbox and goes in as soon as the store takes it, or at the next start.
    void saveRecording(const QString &outboxFile, QObject *context, std::function<void(SaveAnswer)> answered);
    // A recording with its readings: first written to the outbox; where the outbox cannot
    // be written it waits in memory instead (and is written there again at quit).
    void saveRecording(RecordingSave save, QObject *context, std::function<void(SaveAnswer)> answered);
    // Recordings waiting for the store (held, or not yet tried).
    int heldCount() const;
    // Whether a read of this app (an export, a list) holds the store now: where the store has
    // no write-ahead log, saves wait for it, and the user is told that rather than "another
    // program". A held save goes in as soon as such a read ends.
    bool ownExportHoldsStore() const;
    // Recordings kept from an earlier run are still being stored, ahead of this run's.
    bool keptSavesAhead() const;
    // Whether another read of this app runs on a store without a write-ahead log (asked by a read).
    bool ownExportBesides() const;
    // Whether the writer is waiting for a lock another program holds (within the last second).
    bool writerWaitingForLock() const;
    // Whether the writer renews a damaged store now (which takes minutes on a large one).
    bool renewing() const { return m_renewing.load(); }
    // While `waiting()` holds, calls `letGo` once the writer has waited about two seconds for
    // another program's lock, renewed a damaged store or stored recordings kept from the last
    // run for about as long: a save is not to
    // cover the window for that long. Ends with `context`, or once `waiting()` no longer holds.
    void watchForHeldStore(QObject *context, std::function<bool()> waiting, std::function<void()> letGo);

    // Start-up: every recording in the outbox (kept, held, or cut off by a crash) goes in.
    void restoreKeptSaves();
    static QString keptSavesFolder();

    // While the whole-file check is pending the file stays as it was found (no checkpoint
    // copies the log into it, across quits and kills too) and recordings stay in the outbox
    // even once stored. `whole` ends that: the store passed its check (or was renewed), and
    // the outbox lets go of what it has; a check that could not tell leaves both as they are.
    void awaitCheck();
    void storeChecked(bool whole);
    bool checkPending() const { return m_checkPending.load(); }
    // Called from the check's thread when it found damage: on the writer, after the writes
    // asked before, the damaged file is set aside as found, a fresh store gets every row that
    // can still be read from it (edits since the start included), and the outbox's
    // recordings go in again where they were lost. `moved` receives how many recordings of
    // the outbox went into the new store. A damage is renewed once: where renewals() has
    // moved on from `renewalsSeen`, the file the caller found damaged was replaced already and
    // nothing is done (Sound, contentsChecked false). `stop` (or a quit) cuts the renewal
    // short: the file stays in place as found (NotKept) and the next start finishes it.
    RecordStoreCheck::Result renewDamaged(const QString &path, const QDateTime &now, RecordStoreCheck::Problem problem,
                                          int *moved, quint64 renewalsSeen, const StoreSalvage::Stop &stop = {});
    // How many times a renewal replaced the store file in this run.
    quint64 renewals() const { return m_renewals.load(); }

    // At quit, by the deadline the quit's one budget leaves the store (QuitBudget; QuitMs
    // from the call where no quit was begun) whatever holds or runs on the store: every
    // write the user asked before is made; a recording being stored and the service's own
    // work (an index build, a renewal) are cut short (the outbox keeps every recording, the
    // build goes on next time from what it left in the file); the store is checkpointed when it passed its check, and
    // every connection closed. A delete of many readings (a recording's, a project's, a
    // project record's) stops in its step and finishes at the next opening (PendingDeletes).
    // Answers whether the store was closed whole with nothing asked left undone or unkept
    // (else `problem` says why, and NotClosedNote tells the next start). Nothing is written
    // to disk on the calling thread. The service can be used again afterwards (tests).
    static constexpr int QuitMs = QuitBudget::StepsMs;
    // Why a quit with the whole-file check pending leaves the store in two files.
    static constexpr const char *CheckPendingReason =
        "its whole-file check had not ended, and sample.sqlite-wal beside it holds saves not yet in it";
    bool shutdown(QString *problem = nullptr);
    // The note an unclean quit leaves for the next start (Library/store-not-closed).
    static QString notClosedNotePath();

signals:
    // `count` recordings wait for the store; `reason` is why the last one was not taken.
    void savesHeld(int count, const QString &reason);
    // Recordings that had waited (held, or kept from an earlier run) went in, each with its
    // name, what it kept and where it is.
    void heldSavesStored(const QList<HeldSaveNote> &notes);
    // Recordings went from the outbox into the store, told or not: a list that shows them
    // as waiting looks again.
    void savesStored();
    // Recordings that could not be kept (count), and why; `keptInPart` of them have a file
    // with what the disk took before it refused, saved at the next start as cut off.
    void savesLost(int count, const QString &reason, int keptInPart);
    // Kept files of the outbox that could not be read: set aside (renamed .unreadable), or
    // left in place because this app may not read them (tried again at the next start).
    void keptFilesUnreadable(const QStringList &setAside, const QStringList &leftInPlace);
    // The store is free again after another program held it.
    void storeFree();
    // A save met damage and the store was renewed as the check renews it.
    void storeRenewed(const RecordStoreCheck::Result &result);
    // The writer has waited for another program's lock for a while (once per wait).
    void storeHeldByAnother();
    // A read went ahead of writes the user asked before it: another program holds the store,
    // and they are made once it is free (the read's answer lacks them).
    void readAheadOfHeldWrites();
    // A project record saved now went into History instead: its project was deleted while
    // it was being recorded. `title` is what History lists it as.
    void recordInHistoryInstead(const QString &title, quint64 readings);

private:
    friend class StoreTestAccess;
    friend class StoreShutdown;
    friend class StoreRenewal;
    // The writer's store, its connection opened first if it is not open (a store that could
    // not be opened is tried again at each use): what tasks on the writer are handed.
    ZOVADBManager &writer();

    StoreService();
    ~StoreService() override;

    struct Reader;
    using Waiting = WaitingSave;
    struct Running;
    std::shared_ptr<Reader> takeReader();
    void giveBack(std::shared_ptr<Reader> reader);
    void closeReaders();
    // Cuts short what the readers, or the writer, run (at quit).
    void interruptReaders();
    void interruptWriter();
    void answerWhenDrained(quint64 id, QObject *context, std::function<void(SaveAnswer)> answered);
    // `openFirst`: the writer's connection is opened for the work if it is not open.
    void runWrite(const Work &work, bool openFirst);
    // User: asked by the user (reads asked after it wait for it); Housekeeping: the service's
    // own (start-up, the check, index builds, retries), which no read waits for.
    enum class Write { User, Housekeeping };
    void submitWrite(QObject *context, Work work, std::function<void()> done, Write kind, bool openFirst = true);
    struct StepBudget;
    void submitStep(QObject *context, std::shared_ptr<std::vector<Work>> steps, size_t step, quint64 epoch,
                    std::shared_ptr<StepBudget> budget, std::function<void()> done);
    // SQLite's progress callback while a step runs (handed its build's StepBudget): nonzero
    // stops the step's statement.
    static int giveWayToUser(void *stepBudget);
    // Runs `work` on a reader; `finished` gets why a statement failed (empty: none), on the
    // reader's thread.
    void submitRead(Work work, std::function<void(const QString &reason)> finished);
    // On a reader's thread: until the writes numbered up to `after` are made, or another
    // program holds the store (told), or the quit.
    void waitForUserWrites(quint64 after);
    bool onWriterThread() const;
    void retryHeld();
    // On the writer: stores what waits, in order, until one is not taken. Answers the ids of
    // the saves now stored.
    std::vector<quint64> drain();
    void enqueue(Waiting waiting);
    // Outbox files go before everything that waits (they were made earlier); m_mutex held.
    void queueFirst(const std::vector<QString> &files, bool kept);
    void scheduleRetry();
    // Runs `fn` on this object's thread, unless the service was shut down meanwhile.
    void later(std::function<void()> fn);
    // Recordings that waited in memory (the outbox could not be written) go to disk at quit;
    // answers how many could not (`reason` says why).
    int keepMemoryOnDisk(QString *reason = nullptr);

    QThreadPool m_writer;
    QThreadPool m_readers;
    const std::shared_ptr<FMDatabase> m_writerDb;
    const std::unique_ptr<ZOVADBManager> m_writerStore;
    std::atomic<std::thread::id> m_writerThread{};

    mutable std::mutex m_mutex;
    std::condition_variable m_writesChanged;
    quint64 m_writesAsked = 0;
    quint64 m_writesDone = 0;
    quint64 m_userWritesAsked = 0;    // the last write the user asked (reads wait for it)
    std::vector<std::shared_ptr<Reader>> m_idleReaders;
    std::unique_ptr<Running> m_running;
    std::atomic<quint64> m_generation{0};
    std::atomic<quint64> m_epoch{0};

    std::deque<Waiting> m_waiting;          // in the order made; guarded by m_mutex
    std::vector<QString> m_storedUnchecked; // stored, kept until the check passes (writer only)
    std::vector<quint64> m_storedAsked;     // saves a saver waits for, stored by any drain (m_mutex)
    StoreSalvage::Lost m_lost; // what this run's renewal could not read: the replay writes it again (writer only)
    quint64 m_saveIds = 0;
    std::atomic<bool> m_checkPending{false};
    std::atomic<quint64> m_renewals{0};
    std::atomic<bool> m_quitting{false};
    std::atomic<bool> m_storingRecording{false}; // the writer stores a recording from the outbox now
    std::atomic<bool> m_renewing{false};         // the writer renews a damaged store now
    std::atomic<bool> m_checkReading{false};     // the whole-file check reads a chunk now
    std::atomic<bool> m_interruptible{false};    // the writer runs a step of the service's own
    std::atomic<bool> m_stepGaveWay{false};      // that step was stopped for the user's writes
    std::atomic<bool> m_stepAgain{false};        // that step has more to do (buildIndexes)
    std::atomic<int> m_userWritesPending{0};     // asked by the user and not yet run
    std::atomic<bool> m_readAheadTold{false};    // the console knows reads go ahead of held writes
    std::atomic<int> m_quitFailures{0};          // of those, failed since the quit began
    bool m_heldTold = false;                // writer only: the console knows the store is held
    bool m_heldBusy = false;                // writer only: held by another program's lock (StoreHoldLog)
    bool m_holdAnnounced = false;           // main thread: savers were told the store is held
    QTimer m_retry;
    QTimer m_lockWatch;
    bool m_lockTold = false;
    std::unique_ptr<StoreUpkeep> m_upkeep;
};
