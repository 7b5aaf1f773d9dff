// Reading the store file's header while the store is open: the process keeps its SQLite
// locks, so another program that opens and closes the store cannot delete the live log (and
// with it every save since) from under the app.
#include "StoreCheckProgress.h"
#include "StoreFileHeader.h"
#include "StoreLogMode.h"
#include "TestHome.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sqlite3.h>
#include <unistd.h>

namespace {

// SQLite's shared-lock bytes (its PENDING_BYTE + 2, 510 bytes), which a connection in
// write-ahead-log mode holds for as long as it is open.
constexpr off_t SharedFirst = 0x40000000 + 2;
constexpr off_t SharedSize = 510;

// Open-file-description locks conflict with this process's own POSIX locks, so a probe held
// open for the whole case sees whether the process still holds them.
bool sharedLockHeld(int probe)
{
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = SharedFirst;
    lock.l_len = SharedSize;
    return ::fcntl(probe, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

} // namespace

TEST(StoreFileHeaderTest, ReadingTheHeaderKeepsTheStoreConnectionsLocks)
{
    const std::vector<std::pair<const char *, std::function<void(const QString &)>>> readers = {
        {"the check's note of the file's state", [](const QString &path) { StoreCheckProgress::stateOf(path); }},
        {"the log mode of the file", [](const QString &path) { StoreLogMode::fileUsesLog(path); }},
        {"the header itself", [](const QString &path) { StoreFileHeader::read(path, 100); }},
    };
    for (const auto &[what, readHeader] : readers) {
        SCOPED_TRACE(what);
        TestHome home;
        QDir().mkpath(home.documents());
        const QString path = home.documents() + QStringLiteral("/sample.sqlite");
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE t(x); INSERT INTO t VALUES(1);", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
        const int probe = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(probe, 0);
        ASSERT_TRUE(sharedLockHeld(probe));

        readHeader(path);
        EXPECT_TRUE(sharedLockHeld(probe));
        EXPECT_TRUE(QFile::exists(path + QStringLiteral("-wal")));

        sqlite3_close(db);
        ::close(probe);
    }
}

TEST(StoreFileHeaderTest, ReadsTheFirstBytesAndTheSize)
{
    TestHome home;
    const QString path = home.path() + QStringLiteral("/file");
    qint64 size = 0;
    EXPECT_TRUE(StoreFileHeader::read(path, 100, &size).isEmpty());
    EXPECT_EQ(size, -1);

    const struct
    {
        QByteArray contents;
        int asked;
        QByteArray expected;
    } cases[] = {
        {QByteArray(), 100, QByteArray()},
        {QByteArray("SQLite format 3"), 100, QByteArray("SQLite format 3")},
        {QByteArray(300, 'x') + "tail", 20, QByteArray(20, 'x')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.contents.size());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.contents);
        file.close();
        EXPECT_EQ(StoreFileHeader::read(path, c.asked, &size), c.expected);
        EXPECT_EQ(size, c.contents.size());
    }
}
