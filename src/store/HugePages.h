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
        constexpr uintptr_t kHuge = uintptr_t(2) << 20;
        const uintptr_t begin = reinterpret_cast<uintptr_t>(data);
        const uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
        const uintptr_t last = (begin + bytes) & ~(kHuge - 1);
        if (last > first)
            madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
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
        constexpr uintptr_t kPage = 4096;
        const uintptr_t first = (reinterpret_cast<uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
        const uintptr_t last = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kPage - 1);
        if (last > first)
            madvise(reinterpret_cast<void *>(first), last - first, MADV_POPULATE_WRITE);
#else
        (void)data;
        (void)bytes;
#endif
    }
};
