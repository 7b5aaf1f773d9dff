#include "StoreShutdown.h"

#include "DB.h"
#include "FMDatabase.h"
#include "Logging.h"
#include "StoreHoldLog.h"
#include "NotClosedNote.h"
#include "PendingDeletes.h"
#include "QuitBudget.h"
#include "StoreLogMode.h"
#include "StoreService.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

bool StoreShutdown::run(QString *problem)
{
    StoreService &s = m_service;
    ++s.m_epoch;
    s.m_retry.stop();
    // The store's share of the quit's one budget: the writes asked before until `drained`,
    // the checkpoint and close until `closed`.
    const QDeadlineTimer closed = QuitBudget::deadline();
    const QDeadlineTimer drained = QuitBudget::deadline(QuitBudget::StoreCloseMs);
    // Every write the user asked before the quit is made. A recording being stored is cut
    // short (the outbox keeps it for the next start), and so is the service's own work (an
    // index build starts again next time); queued saves and steps do nothing from here on.
    s.m_quitting = true;
    // Long work in steps (a large delete) stops where it is; the upkeep's lock waits end.
    DB::askQuit(true);
    s.m_quitFailures = 0;
    const bool writerDone = stopWork(drained, closed);
    // Dropped or failed writes: another program's lock is the likeliest cause, else the bound.
    const bool lockHeld = s.writerWaitingForLock();
    const int undone = s.m_userWritesPending.exchange(0) + s.m_quitFailures.exchange(0);
    const bool settled =
        writerDone && s.m_readers.waitForDone(int(std::max<qint64>(closed.remainingTime() / 2, 20)));

    // What touches the disk from here runs off the calling thread (the app's main thread at
    // quit), which waits for it only until `closed`.
    struct Closing
    {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        NotClosedNote note;
        QString why;
    };
    auto closing = std::make_shared<Closing>();
    std::thread([closer = *this, closing, settled, undone, lockHeld, closed] {
        StoreService &s = closer.m_service;
        NotClosedNote note;
        QString lostWhy;
        note.recordingsLost = s.keepMemoryOnDisk(&lostWhy);
        note.changesNotMade = undone;
        QString why = settled ? closer.closeStore(closed) : QStringLiteral("work on the record store did not end in time");
        if (undone > 0 && why.isEmpty())
            why = lockHeld ? QStringLiteral("database is locked")
                           : QStringLiteral("work on the record store did not end in time");
        note.reason = note.recordingsLost > 0 && !lostWhy.isEmpty() ? lostWhy : why;
        leaveNote(note);
        std::lock_guard lock(closing->mutex);
        closing->note = note;
        closing->why = problemText(undone, note.recordingsLost, lostWhy, why);
        closing->done = true;
        closing->ended.notify_all();
    }).detach();
    NotClosedNote note;
    QString why;
    {
        std::unique_lock lock(closing->mutex);
        // A little past `closed`: the closing itself is bounded by it and interrupted there.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(closed.remainingTime() + 100);
        if (closing->ended.wait_until(lock, until, [&] { return closing->done; })) {
            note = closing->note;
            why = closing->why;
            // What the limit may cut from here on loses nothing.
            QuitBudget::storeClosed();
        } else {
            note.reason = QStringLiteral("work on the record store did not end in time");
            note.changesNotMade = undone;
            why = problemText(undone, 0, QString(), note.reason);
            qCWarning(lcStore).noquote() << "the record store's closing did not end in time; the next start finishes it";
        }
    }
    reset();
    if (problem)
        *problem = why;
    return note.isEmpty();
}

bool StoreShutdown::stopWork(const QDeadlineTimer &drained, const QDeadlineTimer &closed)
{
    StoreService &s = m_service;
    s.m_readers.clear();
    s.interruptReaders();
    // Another program's lock is waited for during half of what is left, then given up.
    const QDeadlineTimer lockWait(drained.remainingTime() / 2);
    bool writerDone = false;
    for (;;) {
        // Not taking the connection's lock: its holder is what is being cut short.
        if (s.m_storingRecording.load() || s.m_interruptible.load())
            s.interruptWriter();
        PendingDeletes::stopSteps();
        writerDone = s.m_writer.waitForDone(10);
        if (writerDone || drained.hasExpired())
            break;
        // Another program holds the store: the writes waiting for it give up.
        if (lockWait.hasExpired())
            DB::giveUpWaiting(true);
    }
    DB::giveUpWaiting(true);
    if (!writerDone) {
        s.m_writer.clear();
        s.interruptWriter();
        writerDone = s.m_writer.waitForDone(int(std::max<qint64>(closed.remainingTime() / 2, 10)));
    }
    return writerDone;
}

QString StoreShutdown::closeStore(const QDeadlineTimer &closed) const
{
    StoreService &s = m_service;
    s.closeReaders();
    const bool checked = !s.m_checkPending.load();
    auto result = std::make_shared<QString>();
    s.submitWrite(nullptr, [&s, result, checked, closed](ZOVADBManager &) {
        std::lock_guard guard(s.m_writerDb->lock());
        sqlite3 *handle = s.m_writerDb->sqliteHandle();
        if (handle && checked) {
            // A statement clears an interruption the quit may have left.
            sqlite3_exec(handle, "SELECT 1", nullptr, nullptr, nullptr);
            StoreLogMode::keepFileAsFound(handle, false);
            // Copies the log into the file and empties it: the file alone is then the
            // store. Another program's lock is waited for only briefly.
            sqlite3_busy_timeout(handle, int(std::clamp<qint64>(closed.remainingTime() / 2, 0, 300)));
            int logFrames = -1, copied = -1;
            const int rc = sqlite3_wal_checkpoint_v2(handle, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logFrames, &copied);
            const QString error = QString::fromUtf8(sqlite3_errstr(rc));
            if (rc != SQLITE_OK && StoreLogMode::connectionUsesLog(handle))
                *result = error;
        } else if (handle) {
            // Unchecked, the file stays as found: the log beside it holds this run's saves.
            StoreLogMode::keepFileAsFound(handle, true);
        }
        s.closeConnections();
        // Said as for a store another program holds: a copy by hand needs both files.
        if (!checked && QFileInfo(DB::databaseFilePath() + QStringLiteral("-wal")).size() > 0)
            *result = QString::fromLatin1(StoreService::CheckPendingReason);
    }, {}, StoreService::Write::Housekeeping, false);
    // A checkpoint of a large log on a slow disk is cut short at the budget's end: the log
    // keeps every save, and the next opening copies it in.
    if (!s.m_writer.waitForDone(int(std::max<qint64>(closed.remainingTime(), 0)))) {
        s.interruptWriter();
        s.m_writer.waitForDone(100);
    }
    return *result;
}

void StoreShutdown::reset()
{
    StoreService &s = m_service;
    s.m_quitting = false;
    DB::giveUpWaiting(false);
    DB::askQuit(false);
    DB::forgetWriterLockWait();
    s.m_readAheadTold = false;
    {
        std::lock_guard lock(s.m_mutex);
        s.m_waiting.clear();
        s.m_storedAsked.clear();
    }
    s.m_storedUnchecked.clear();
    s.m_heldTold = false;
    StoreHoldLog::forget();
    // Its storeFree, had it been told, was dropped with the epoch.
    s.m_holdAnnounced = false;
    ++s.m_epoch;
}

QString StoreShutdown::problemText(int changesNotMade, int recordingsLost, const QString &lostWhy, const QString &why)
{
    QString text = why;
    if (changesNotMade > 0)
        text = (changesNotMade == 1 ? QStringLiteral("%1 change asked before the quit could not be made; %2")
                                    : QStringLiteral("%1 changes asked before the quit could not be made; %2"))
                   .arg(changesNotMade)
                   .arg(text);
    if (recordingsLost > 0)
        text = (recordingsLost == 1 ? QStringLiteral("%1 recording could not be kept%2%3")
                                    : QStringLiteral("%1 recordings could not be kept%2%3"))
                   .arg(recordingsLost)
                   .arg(lostWhy.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(lostWhy),
                        text.isEmpty() ? QString() : QStringLiteral("; ") + text);
    return text;
}

void StoreShutdown::leaveNote(const NotClosedNote &note)
{
    if (note.isEmpty()) {
        QFile::remove(StoreService::notClosedNotePath());
        qCDebug(lcStore) << "the record store was closed";
        return;
    }
    // Only what was not done, each count in its form.
    QStringList line{QStringLiteral("the record store could not be closed whole at quit: ") + note.reason};
    if (note.changesNotMade > 0)
        line << StoreHoldLog::count(note.changesNotMade, "change not made", "changes not made");
    if (note.recordingsLost > 0)
        line << StoreHoldLog::count(note.recordingsLost, "recording not kept", "recordings not kept");
    qCWarning(lcStore).noquote() << line.join(QStringLiteral("; "));
    // Without waiting for the disk (no sync): the quit is bounded, and the page cache
    // outlives the process. Even cut off by a full disk the note is put in place: the next
    // start then says it could not note why, rather than nothing.
    const QString path = StoreService::notClosedNotePath();
    QFile file(path + QStringLiteral(".new"));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(note.toBytes());
        file.close();
        QFile::remove(path);
        file.rename(path);
    }
}
