#pragma once

#include "StoreSalvage.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>

struct sqlite3;

// The record store file at start-up, before any screen reads it. A file that is not a
// database or fails SQLite's quick check is kept beside it under a new name (never
// overwritten or deleted) and a new store with every row that still reads from it takes
// its place; a file or folder that cannot be written is left exactly as it is.
//
// A store that another program holds locked is busy, not damaged: every connection of the
// check waits BusyTimeoutMs for it, then answers Busy with nothing moved or renewed.
//
// The quick check reads the whole file, which takes seconds on a large store; the start-up
// asks for Depth::Header before the window (the file header, the schema and the tables)
// and runs checkContents() on a thread of its own after it, while the app goes on (see
// StoreUpkeep for the order). Every connection it uses on the store is opened by the store
// service (StoreService::openConnection), never by the check itself.
class RecordStoreCheck
{
public:
    enum class Outcome {
        Sound,      // usable as it is (tables created where missing)
        Absent,     // no file yet: a fresh one is created on first use
        Renewed,    // damaged: kept as keptPath, a fresh store in its place
        NotKept,    // damaged, and it could not be moved aside: left in place
        Unwritable, // cannot be written: left in place, nothing can be saved
        Busy,       // locked by another program: left exactly as it is; check again later
    };
    // Only NotDatabase and Malformed are damage (SQLite answered SQLITE_NOTADB or
    // SQLITE_CORRUPT, or its check answered other than "ok"): only those set a file aside.
    // Unreadable is any other answer (no shared memory, out of memory, cannot open, full…):
    // told with SQLite's reason, and the file is left exactly as it is.
    enum class Problem { None, NotDatabase, Malformed, Tables, ReadOnlyFile, ReadOnlyFolder, Busy, Unreadable };

    static constexpr int BusyTimeoutMs = 1500;

    // Stops a running checkContents() from another thread (at quit); the check then ends
    // within a page read and answers Sound with contentsChecked false.
    class Interrupt
    {
    public:
        void cancel();
        bool cancelled() const { return m_cancelled.load(); }
        // The check's connection while it runs; false once cancelled (the check then ends).
        bool attachTo(sqlite3 *db);
        void detachFrom();

    private:
        std::mutex m_mutex;
        sqlite3 *m_db = nullptr;
        std::atomic<bool> m_cancelled = false;
    };

    struct Result
    {
        Result(Outcome outcome = Outcome::Sound, Problem problem = Problem::None, QString keptPath = {},
               bool contentsChecked = false, QString reason = {})
            : outcome(outcome), problem(problem), keptPath(std::move(keptPath)), contentsChecked(contentsChecked),
              reason(std::move(reason))
        {
        }
        Outcome outcome = Outcome::Sound;
        Problem problem = Problem::None;
        QString keptPath;
        // Whether the quick check ran; a Header check of a sound file leaves it for later.
        bool contentsChecked = false;
        // SQLite's words for an Unreadable store.
        QString reason;
        // Recordings saved since the start that were moved into a renewed store.
        int recordingsMoved = 0;
        // The renewed store took every row that could still be read from the damaged one.
        bool salvaged = false;
        // What the damaged store held and could not be read: readings, and recordings (or
        // project records) whose own header could not be read.
        qint64 readingsLost = 0;
        qint64 recordingsLost = 0;
        // Rows of other tables (presets, projects) that could not be read, uncounted.
        bool otherRowsLost = false;
    };
    // Header: the quick check is left for checkContents() after the window (tables missing
    // are added meanwhile, on connections that keep the file as found while it is pending).
    enum class Depth { Full, Header };

    static Result check(const QString &path, const QDateTime &now = QDateTime::currentDateTime(),
                        Depth depth = Depth::Full);
    // The quick check of a file that passed check(path, now, Depth::Header), on a connection
    // of its own, in chunks that give way to the user's writes (StoreCheckPass), so readers and
    // the writer of the store go on meanwhile on either journal. A damaged file is kept aside (with its write-ahead log, so what was saved
    // during the check is kept too) and renewed as check() does.
    // `renew` sets a damaged file aside (the default: keepAsideAndRenew on the store service's
    // writer); the app hands it to the store service, which moves what was saved meanwhile.
    // It gets the store service's count of renewals as it was when the check opened the file:
    // a file renewed since is not the one the check read. A renewal that replaces the file
    // while the check reads it ends the check (Sound, contentsChecked false).
    using Renew = std::function<Result(Problem, quint64 renewalsSeen)>;
    static Result checkContents(const QString &path, const QDateTime &now = QDateTime::currentDateTime(),
                                Interrupt *interrupt = nullptr, const Renew &renew = {});
    // On the store service's writer (every connection is closed first): the damaged file
    // goes aside byte for byte (its log and index beside it) and `replacement` (a store made
    // ready, see createFreshStore, holding what `salvage` tells of) takes its place. Without
    // one, the renewal is noted first and a new store gets every row that reads from the file
    // set aside (its first page damaged too), as a renewal cut short is finished. What the
    // renewal lost is kept on disk until the user has seen it (RenewalVerdict).
    static Result keepAsideAndRenew(const QString &path, const QDateTime &now, Problem problem, bool contentsChecked,
                                    const QString &replacement = {},
                                    const StoreSalvage::Counts *salvage = nullptr);
    // While the whole-file check is pending the file stays as found across runs too: a note
    // tells the next start, and while it is there no connection this app opens copies a log
    // into its file on closing (a quit or kill before the check ended left this run's saves in
    // the log beside the file).
    static QString uncheckedNotePath();
    // A whole-file check cut short (a quit, a kill) goes on at the next start from where it
    // stopped, inside a table too (StoreCheckProgress keeps this note: the parts read and the
    // place reached in each, while the file is the one it read and changed only by this app's
    // writer), and how many starts in a row began the check without seeing it end. Gone once
    // a check ends.
    static QString checkProgressNotePath();
    static int checkRunsCutShort();
    // A start begins the whole-file check (counted until the check ends).
    static void noteCheckRunStarted();
    static void keepAsFoundUntilChecked(bool on);
    // A renewal that copies the damaged store's rows notes itself before it begins and lets go
    // once the new store is in place: a quit or kill between leaves the note, and the next
    // check() finishes that renewal first (the file, as found, goes aside before anything
    // opens it, and the rows that read, the log's included, go into a new store).
    static QString renewalNotePath();
    // `kept`: where the damaged file goes, once chosen.
    static void noteRenewal(Problem problem, const QString &kept = {});
    // A new store file at `path` with our tables and indexes, on a connection of its own.
    static bool createFreshStore(const QString &path);
    // Whether SQLite's (extended) answer means the file is damaged.
    static bool isDamage(int rc);
    // Whether another connection holds a lock that keeps writers out (waits BusyTimeoutMs).
    static bool busy(const QString &path, int timeoutMs = BusyTimeoutMs);
    // Whether a sound store file lacks any of the reading indexes or still holds one they
    // replace (an older store).
    static bool indexesMissing(const QString &path);

    // "<path>.damaged-<yyyyMMdd-HHmmss>"; a "-2", "-3"... is added while that name is taken.
    static QString damagedPath(const QString &path, const QDateTime &when);

private:
    // check() with every connection of the store service closed.
    static Result checkClosed(const QString &path, const QDateTime &now, Depth depth);
    // A renewal the last run noted and did not end.
    static Result finishRenewal(const QString &path, const QDateTime &now);
};
