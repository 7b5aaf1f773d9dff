#pragma once

// A file system for SQLite that fails the way some homes do: no shared-memory maps (some
// network and container file systems), reads that fail or run out of memory, a full disk,
// a read-only file, a read-only folder (no file can be made there: not the file, not its
// journals; runs as root too, where permissions stop nothing). Installed as SQLite's default for the object's life, over the system's
// own, so the app's code runs unchanged on it. Only files whose name contains `match` fail.
// Every connection opened on it must be closed before it goes (StoreService::shutdown()).
#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <string>

class FaultyVfs
{
public:
    enum class Fault { None, NoSharedMemory, ReadFails, OutOfMemory, DiskFull, ReadOnly, ReadOnlyFolder };

    explicit FaultyVfs(const char *match = "sample.sqlite")
    {
        self() = this;
        m_match = match;
        m_real = sqlite3_vfs_find(nullptr);
        m_vfs = *m_real;
        m_vfs.zName = "zova-faulty";
        m_vfs.szOsFile = int(sizeof(File)) + m_real->szOsFile;
        m_vfs.xOpen = &FaultyVfs::open;
        m_vfs.pAppData = this;
        sqlite3_vfs_register(&m_vfs, 1);
    }
    ~FaultyVfs()
    {
        sqlite3_vfs_register(m_real, 1);
        sqlite3_vfs_unregister(&m_vfs);
        self() = nullptr;
    }
    FaultyVfs(const FaultyVfs &) = delete;
    FaultyVfs &operator=(const FaultyVfs &) = delete;

    void set(Fault fault) { m_fault = fault; }
    Fault fault() const { return m_fault; }

private:
    struct File
    {
        sqlite3_file base;
        bool matched;
        sqlite3_file *real() { return reinterpret_cast<sqlite3_file *>(this + 1); }
    };

    // Read by every thread that does I/O.
    static std::atomic<FaultyVfs *> &self()
    {
        static std::atomic<FaultyVfs *> current{nullptr};
        return current;
    }
    static File *file(sqlite3_file *f) { return reinterpret_cast<File *>(f); }
    static sqlite3_file *real(sqlite3_file *f) { return file(f)->real(); }
    static Fault now(sqlite3_file *f)
    {
        FaultyVfs *const current = self().load();
        return file(f)->matched && current ? current->m_fault.load() : Fault::None;
    }

    static int open(sqlite3_vfs *vfs, const char *name, sqlite3_file *f, int flags, int *outFlags)
    {
        auto *me = static_cast<FaultyVfs *>(vfs->pAppData);
        File *wrapper = file(f);
        wrapper->matched = name && std::strstr(name, me->m_match.c_str());
        if (wrapper->matched && me->m_fault == Fault::ReadOnlyFolder) {
            int exists = 0;
            me->m_real->xAccess(me->m_real, name, SQLITE_ACCESS_EXISTS, &exists);
            if (!exists) {
                wrapper->base.pMethods = nullptr;
                return SQLITE_CANTOPEN;
            }
        }
        const int rc = me->m_real->xOpen(me->m_real, name, wrapper->real(), flags, outFlags);
        if (rc != SQLITE_OK) {
            wrapper->base.pMethods = nullptr;
            return rc;
        }
        wrapper->base.pMethods = methods();
        return SQLITE_OK;
    }

    // The real file's methods, with the failing ones replaced: one constant table for every
    // file. Filled again at each open, it held SQLite's own functions for a moment, and a file
    // in use on another thread then reached them with this wrapper as their own file.
    static const sqlite3_io_methods *methods()
    {
        static constexpr sqlite3_io_methods table{
            .iVersion = 3,
            .xClose = [](sqlite3_file *f) { return real(f)->pMethods->xClose(real(f)); },
            .xRead = [](sqlite3_file *f, void *buffer, int amount, sqlite3_int64 offset) {
                switch (now(f)) {
                case Fault::ReadFails:
                    return SQLITE_IOERR_READ;
                case Fault::OutOfMemory:
                    return SQLITE_IOERR_NOMEM;
                default:
                    return real(f)->pMethods->xRead(real(f), buffer, amount, offset);
                }
            },
            .xWrite = [](sqlite3_file *f, const void *buffer, int amount, sqlite3_int64 offset) {
                switch (now(f)) {
                case Fault::DiskFull:
                    return SQLITE_FULL;
                case Fault::ReadOnly:
                    return SQLITE_READONLY;
                default:
                    return real(f)->pMethods->xWrite(real(f), buffer, amount, offset);
                }
            },
            .xTruncate = [](sqlite3_file *f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); },
            .xSync = [](sqlite3_file *f, int flags) { return real(f)->pMethods->xSync(real(f), flags); },
            .xFileSize = [](sqlite3_file *f, sqlite3_int64 *size) { return real(f)->pMethods->xFileSize(real(f), size); },
            .xLock = [](sqlite3_file *f, int level) { return real(f)->pMethods->xLock(real(f), level); },
            .xUnlock = [](sqlite3_file *f, int level) { return real(f)->pMethods->xUnlock(real(f), level); },
            .xCheckReservedLock = [](sqlite3_file *f, int *out) {
                return real(f)->pMethods->xCheckReservedLock(real(f), out);
            },
            .xFileControl = [](sqlite3_file *f, int op, void *arg) {
                return real(f)->pMethods->xFileControl(real(f), op, arg);
            },
            .xSectorSize = [](sqlite3_file *f) { return real(f)->pMethods->xSectorSize(real(f)); },
            .xDeviceCharacteristics = [](sqlite3_file *f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); },
            // A real file without shared memory answers as a home without it.
            .xShmMap = [](sqlite3_file *f, int page, int size, int extend, void volatile **out) {
                if (now(f) == Fault::NoSharedMemory || real(f)->pMethods->iVersion < 2)
                    return SQLITE_IOERR_SHMMAP;
                return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
            },
            .xShmLock = [](sqlite3_file *f, int offset, int n, int flags) {
                return real(f)->pMethods->iVersion < 2 ? SQLITE_IOERR_SHMLOCK
                                                       : real(f)->pMethods->xShmLock(real(f), offset, n, flags);
            },
            .xShmBarrier = [](sqlite3_file *f) {
                if (real(f)->pMethods->iVersion >= 2)
                    real(f)->pMethods->xShmBarrier(real(f));
            },
            .xShmUnmap = [](sqlite3_file *f, int deleteFlag) {
                return real(f)->pMethods->iVersion < 2 ? SQLITE_OK : real(f)->pMethods->xShmUnmap(real(f), deleteFlag);
            },
            .xFetch = [](sqlite3_file *f, sqlite3_int64 offset, int amount, void **out) {
                // No memory-mapped reads: every page goes through xRead, where faults are made.
                (void)f, (void)offset, (void)amount;
                *out = nullptr;
                return SQLITE_OK;
            },
            .xUnfetch = [](sqlite3_file *f, sqlite3_int64 offset, void *page) {
                return real(f)->pMethods->iVersion < 3 ? SQLITE_OK : real(f)->pMethods->xUnfetch(real(f), offset, page);
            },
        };
        return &table;
    }

    sqlite3_vfs *m_real = nullptr;
    sqlite3_vfs m_vfs{};
    std::string m_match;
    std::atomic<Fault> m_fault{Fault::None};
};
