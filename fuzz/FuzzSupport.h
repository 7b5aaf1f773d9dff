#pragma once

// Shared by the fuzz targets: a failed property aborts (libFuzzer reports it), and the
// app's log categories stay quiet so that the fuzzer's own output is readable.
#include <QLoggingCategory>

#include <cstdlib>

inline void check(bool condition)
{
    if (!condition)
        std::abort();
}

#define ZOVA_FUZZ_QUIET_LOGS()                                                                                         \
    extern "C" int LLVMFuzzerInitialize(int *, char ***)                                                               \
    {                                                                                                                  \
        QLoggingCategory::setFilterRules(QStringLiteral("zova.*=false"));                                              \
        return 0;                                                                                                      \
    }
