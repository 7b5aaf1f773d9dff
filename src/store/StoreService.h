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
#include <vector>

class FMDatabase;

// The one owner of the record store. One writer connection on a thread of its own takes
// every save, delete, rename and edit in the order asked; a small pool of snapshot readers,
// each with a read-only connection of its own, serves loads, lists and exports, so that no
// read waits behind a save and no save behind an export. Answers arrive on the asking
// object's thread and are dropped when that object is gone. A read sees every write asked
// before it (it waits for them, at most ReadWaitsForWritesMs, so that a store another
// program holds does not hold lists back), and a read whose statement fails answers its
// `failed` (by default the user is told), never an empty list.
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

    void write(QObject *context, std::function<void()> work, std::function<void()> done);
    // A write that reads asked after it wait for however long it takes (an older store's
    // index build: lists and loads show their busy cover until the indexes exist).
    void writeBeforeReads(QObject *context, std::function<void()> work, std::function<void()> done);
    // A read on a snapshot: its statements see the store as of its first one.
    void read(QObject *context, std::function<void()> work, std::function<void()> done,
              std::function<void(const QString &reason)> failed = {});

    template <typename T>
    void write(QObject *context, std::function<T()> work, std::function<void(T)> done)
    {
        auto result = std::make_shared<T>();
        write(context, [result, work = std::move(work)] { *result = work(); },
              [result, done = std::move(done)] { done(std::move(*result)); });
    }
    template <typename T>
    void read(QObject *context, std::function<T()> work, std::function<void(T)> done,
              std::function<void(const QString &)> failed = {})
    {
        auto result = std::make_shared<T>();
        read(context, [result, work = std::move(work)] { *result = work(); },
             [result, done = std::move(done)] { done(std::move(*result)); }, std::move(failed));
    }

    // Runs `work` as a read on the calling thread (a test's synchronous stand-in, or a read
    // already on a reader): true when no statement failed, else `reason` says why.
    static bool readHere(const std::function<void()> &work, QString *reason);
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
    void runWrite(const std::function<void()> &work);
    void submitWrite(QObject *context, std::function<void()> work, std::function<void()> done, bool barrier);
    void retryHeld();
    void captureSince(const std::vector<qint64> &before);
    std::vector<qint64> maxRowIds();
    int replayCaptured();
    void scheduleRetry();
    // Runs `fn` on this object's thread, unless the service was shut down meanwhile.
    void later(std::function<void()> fn);
    bool keepHeldOnDisk(QString *error);

    QThreadPool m_writer;
    QThreadPool m_readers;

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
