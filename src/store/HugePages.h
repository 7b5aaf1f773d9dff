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
};
