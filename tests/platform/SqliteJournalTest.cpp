// The write-ahead log proven on the file itself: kept where it works, given up for the
// rollback journal where shared memory cannot be mapped, and files it cannot use left alone.
#include "FaultyVfs.h"
#include "LogCapture.h"
#include "SqliteJournal.h"

#include <QFile>
#include <QTemporaryDir>

#include <atomic>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

Q_LOGGING_CATEGORY(lcJournalTest, "zova.journaltest", QtInfoMsg)

void noWait(sqlite3 *) {}

// The file's journal mode as a later connection on a sound file system finds it.
QByteArray journalOf(const QString &path)
{
    sqlite3 *db = nullptr;
    QByteArray mode;
    sqlite3_stmt *q = nullptr;
    // Opened read-only, so a missing file is an error instead of being created, and the returned
    // mode stays empty.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &q, nullptr) == SQLITE_OK && sqlite3_step(q) == SQLITE_ROW)
        mode = reinterpret_cast<const char *>(sqlite3_column_text(q, 0));
    // Reached on failure too: both calls accept null, and a handle from a failed open still has to
    // be closed. The statement goes first because sqlite3_close refuses while one is left.
    sqlite3_finalize(q);
    sqlite3_close(db);
    return mode;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each row prepares a file, lets settle decide while FaultyVfs injects the row's fault, then asks
// a separate connection for the journal mode, so the reported result is compared with what the
// file really holds.
TEST(SqliteJournalTest, TheLogIsProvenOnTheFileAndGivenUpOnlyWhereItFails)
{
    using Mode = SqliteJournal::Mode;
    using Fault = FaultyVfs::Fault;
    enum class Start { None, EmptyStoreInLog, NotADatabase };
    struct Case
    {
        const char *name;
        Start start;
        Fault fault;
        Mode mode;
        QByteArray journal; // the file's mode afterwards ("" when there is no database)
    };
    const Case cases[] = {
        {"fresh home", Start::None, Fault::None, Mode::WriteAheadLog, "wal"},
        {"fresh home without shared memory maps", Start::None, Fault::NoSharedMemory, Mode::NoSharedMemory, "delete"},
        {"a file in the log without shared memory maps", Start::EmptyStoreInLog, Fault::NoSharedMemory, Mode::NoSharedMemory,
         "delete"},
        {"not a database: left as it is", Start::NotADatabase, Fault::None, Mode::Rollback, ""},
        {"a folder that takes no new files", Start::None, Fault::ReadOnlyFolder, Mode::Unknown, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("store.sqlite");
        if (c.start == Start::EmptyStoreInLog) {
            // Without a fault, settle itself leaves an empty store in the log, which is the
            // starting point this row needs.
            ASSERT_EQ(SqliteJournal::settle(path, lcJournalTest(), "the test store", noWait), Mode::WriteAheadLog);
        } else if (c.start == Start::NotADatabase) {
            // 4096 bytes of x lack the header that a SQLite database starts with, so SQLite
            // rejects the file.
            ASSERT_TRUE(writeFile(path, QByteArray(4096, 'x')));
        }
        const QByteArray before = fileBytes(path);
        // Capture starts after the preparation, so lines logged there do not count.
        LogCapture log;
        {
            // The inner block limits the fault to the settle call; journalOf below has to see the
            // file without it.
            FaultyVfs vfs("store.sqlite");
            vfs.set(c.fault);
            EXPECT_EQ(SqliteJournal::settle(path, lcJournalTest(), "the test store", noWait), c.mode);
        }
        EXPECT_EQ(journalOf(path), c.journal);
        EXPECT_EQ(log.countOfType(QtWarningMsg), 0) << log.lines().join('\n').toStdString();
        // Compares two booleans, so the message must appear in the rows that end without shared
        // memory and must be absent from the others.
        EXPECT_EQ(log.contains("the test store uses the rollback journal"), c.mode == Mode::NoSharedMemory);
        if (c.start == Start::NotADatabase) {
            EXPECT_EQ(fileBytes(path), before);
        }
        if (c.fault == Fault::ReadOnlyFolder) {
            EXPECT_FALSE(QFile::exists(path));
        }
    }
}

// Another program holds the store in the log: proving the mode never waits for its lock (the
// store's writer opens beside it), and the log stays.
TEST(SqliteJournalTest, AStoreAnotherProgramHoldsIsProvenWithoutWaitingForIt)
{
    // SQLite takes the busy handler as a plain function pointer, so that lambda cannot capture and
    // counts in a static instead. Being static, the count is set back to 0 for each kind of hold.
    static std::atomic<int> waits{0};
    const auto countWaits = [](sqlite3 *handle) {
        // Returning 0 tells SQLite to stop retrying, so a lock conflict would end at once with
        // SQLITE_BUSY and still be counted.
        sqlite3_busy_handler(handle, [](void *, int) { return ++waits, 0; }, nullptr);
    };
    for (const char *hold : {"BEGIN IMMEDIATE", "BEGIN EXCLUSIVE"}) {
        SCOPED_TRACE(hold);
        QTemporaryDir dir;
        const QString path = dir.filePath("store.sqlite");
        ASSERT_EQ(SqliteJournal::settle(path, lcJournalTest(), "the test store", noWait), SqliteJournal::Mode::WriteAheadLog);
        sqlite3 *other = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &other), SQLITE_OK);
        // The transaction stays open on this second connection while settle runs, so the write
        // lock is held throughout and any attempt to wait for it would call the handler.
        ASSERT_EQ(sqlite3_exec(other, hold, nullptr, nullptr, nullptr), SQLITE_OK);
        waits = 0;
        EXPECT_EQ(SqliteJournal::settle(path, lcJournalTest(), "the test store", countWaits),
                  SqliteJournal::Mode::WriteAheadLog);
        EXPECT_EQ(waits.load(), 0);
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        EXPECT_EQ(journalOf(path), "wal");
    }
}

} // namespace
