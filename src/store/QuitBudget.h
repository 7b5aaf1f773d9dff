#pragma once

#include <QDeadlineTimer>

#include <cstdint>

// One budget for the whole quit, from the signal or the window's close until the process is
// gone, shared by its steps rather than the sum of theirs: each step waits at most until the
// deadline it is given, less what the steps after it keep for themselves. The process is
// ended at LimitMs whatever still runs: the store, the outbox and pending deletes are all
// made to survive a kill, and the next start makes good what did not end.
class QuitBudget
{
public:
    // The promise: the process is gone this long after the quit was asked.
    static constexpr int TotalMs = 2000;
    // When the limit ends the process, leaving the system the rest to take it down.
    static constexpr int LimitMs = 1750;
    // When the quit's own steps (the store's included) have ended; the app's objects and the
    // process's exit take what is left before the limit.
    static constexpr int StepsMs = 1400;
    // What the store's quit keeps for itself of the steps: the writes asked before, its
    // checkpoint and close. Steps before it (the check's cancel, the background work) end
    // that long before StepsMs.
    static constexpr int StoreMs = 1000;
    // Of that, what its checkpoint and close keep, after the writes asked before.
    static constexpr int StoreCloseMs = 300;

    // The quit was asked now; only the first call counts. Safe in a signal handler.
    static void begin();
    static bool begun();
    // Milliseconds since begin() (0 before it).
    static int64_t elapsedMs();
    // When the steps have to end, less `reserveMs` kept for those after: counted from begin(),
    // or from now where no quit was begun (a quit a test asks of the store alone).
    static QDeadlineTimer deadline(int reserveMs = 0);
    // Ends the process at LimitMs after begin() unless it ended before (a thread started now,
    // waiting for begin()). Status 0 once storeClosed() was said, else 1.
    static void armLimit();
    // The store's quit has ended (closed, or its note for the next start written): what is
    // left of the quit loses nothing if the limit cuts it.
    static void storeClosed();
    // Tests: no quit begun.
    static void reset();
};
