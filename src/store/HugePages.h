#pragma once

#include <cstddef>
#include <cstdint>

#ifdef __linux__
#include <sys/mman.h>
#endif

// Asks for huge pages over the whole 2 MiB pages inside a large fresh buffer: filling a
// million readings otherwise spends much of its time faulting in 4 KiB pages one by one.
class HugePages
{
public:
    static void advise(const void *data, size_t bytes)
    {
#ifdef __linux__
        adviseInside(data, bytes, uintptr_t(2) << 20, MADV_HUGEPAGE);
#else
        (void)data;
        (void)bytes;
#endif
    }

    // Makes a buffer about to be filled whole resident in one call: a fault per page costs
    // far more, above all in a virtual machine. Harmless where the kernel cannot.
    static void populate(const void *data, size_t bytes)
    {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
        adviseInside(data, bytes, kPage, MADV_POPULATE_WRITE);
#else
        (void)data;
        (void)bytes;
#endif
    }

    // Gives back the whole pages inside a buffer's unused end (a count hint that was too
    // high): they read as zeros if ever used again.
    static void release(const void *data, size_t bytes)
    {
#ifdef __linux__
        adviseInside(data, bytes, kPage, MADV_DONTNEED);
#else
        (void)data;
        (void)bytes;
#endif
    }

private:
    static constexpr uintptr_t kPage = 4096;

#ifdef __linux__
    // The advice over the whole `unit`-sized pages inside the buffer, never beyond it.
    static void adviseInside(const void *data, size_t bytes, uintptr_t unit, int advice)
    {
        const uintptr_t begin = reinterpret_cast<uintptr_t>(data);
        const uintptr_t first = (begin + unit - 1) & ~(unit - 1);
        const uintptr_t last = (begin + bytes) & ~(unit - 1);
        if (last > first)
            madvise(reinterpret_cast<void *>(first), last - first, advice);
    }
#endif
};
