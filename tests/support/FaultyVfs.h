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

    static FaultyVfs *&self()
    {
        static FaultyVfs *current = nullptr;
        return current;
    }
    static File *file(sqlite3_file *f) { return reinterpret_cast<File *>(f); }
    static Fault now(sqlite3_file *f)
    {
        return file(f)->matched && self() ? self()->m_fault.load() : Fault::None;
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
        // The real file's methods, with the failing ones replaced.
        const sqlite3_io_methods *real = wrapper->real()->pMethods;
        static sqlite3_io_methods methods;
        methods = *real;
        methods.xClose = [](sqlite3_file *f) { return file(f)->real()->pMethods->xClose(file(f)->real()); };
        methods.xRead = [](sqlite3_file *f, void *buffer, int amount, sqlite3_int64 offset) {
            switch (now(f)) {
            case Fault::ReadFails:
                return SQLITE_IOERR_READ;
            case Fault::OutOfMemory:
                return SQLITE_IOERR_NOMEM;
            default:
                return file(f)->real()->pMethods->xRead(file(f)->real(), buffer, amount, offset);
            }
        };
        methods.xWrite = [](sqlite3_file *f, const void *buffer, int amount, sqlite3_int64 offset) {
            switch (now(f)) {
            case Fault::DiskFull:
                return SQLITE_FULL;
            case Fault::ReadOnly:
                return SQLITE_READONLY;
            default:
                return file(f)->real()->pMethods->xWrite(file(f)->real(), buffer, amount, offset);
            }
        };
        methods.xTruncate = [](sqlite3_file *f, sqlite3_int64 size) {
            return file(f)->real()->pMethods->xTruncate(file(f)->real(), size);
        };
        methods.xSync = [](sqlite3_file *f, int flags) { return file(f)->real()->pMethods->xSync(file(f)->real(), flags); };
        methods.xFileSize = [](sqlite3_file *f, sqlite3_int64 *size) {
            return file(f)->real()->pMethods->xFileSize(file(f)->real(), size);
        };
        methods.xLock = [](sqlite3_file *f, int level) { return file(f)->real()->pMethods->xLock(file(f)->real(), level); };
        methods.xUnlock = [](sqlite3_file *f, int level) {
            return file(f)->real()->pMethods->xUnlock(file(f)->real(), level);
        };
        methods.xCheckReservedLock = [](sqlite3_file *f, int *out) {
            return file(f)->real()->pMethods->xCheckReservedLock(file(f)->real(), out);
        };
        methods.xFileControl = [](sqlite3_file *f, int op, void *arg) {
            return file(f)->real()->pMethods->xFileControl(file(f)->real(), op, arg);
        };
        methods.xSectorSize = [](sqlite3_file *f) { return file(f)->real()->pMethods->xSectorSize(file(f)->real()); };
        methods.xDeviceCharacteristics = [](sqlite3_file *f) {
            return file(f)->real()->pMethods->xDeviceCharacteristics(file(f)->real());
        };
        methods.xShmMap = [](sqlite3_file *f, int page, int size, int extend, void volatile **out) {
            if (now(f) == Fault::NoSharedMemory)
                return SQLITE_IOERR_SHMMAP;
            return file(f)->real()->pMethods->xShmMap(file(f)->real(), page, size, extend, out);
        };
        methods.xShmLock = [](sqlite3_file *f, int offset, int n, int flags) {
            return file(f)->real()->pMethods->xShmLock(file(f)->real(), offset, n, flags);
        };
        methods.xShmBarrier = [](sqlite3_file *f) { file(f)->real()->pMethods->xShmBarrier(file(f)->real()); };
        methods.xShmUnmap = [](sqlite3_file *f, int deleteFlag) {
            return file(f)->real()->pMethods->xShmUnmap(file(f)->real(), deleteFlag);
        };
        methods.xFetch = [](sqlite3_file *f, sqlite3_int64 offset, int amount, void **out) {
            // No memory-mapped reads: every page goes through xRead, where faults are made.
            (void)f, (void)offset, (void)amount;
            *out = nullptr;
            return SQLITE_OK;
        };
        methods.xUnfetch = [](sqlite3_file *f, sqlite3_int64 offset, void *page) {
            return file(f)->real()->pMethods->xUnfetch(file(f)->real(), offset, page);
        };
        wrapper->base.pMethods = &methods;
        return SQLITE_OK;
    }

    sqlite3_vfs *m_real = nullptr;
    sqlite3_vfs m_vfs{};
    std::string m_match;
    std::atomic<Fault> m_fault{Fault::None};
};
