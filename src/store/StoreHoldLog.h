#pragma once

#include <QString>

// Another program's hold on the record store, on the console: one line as the hold is met and
// one as it ends, whoever meets it first (the whole-file check, a save, the retries of held
// saves). Every other report of the same hold goes to the debug log. Thread-safe.
class StoreHoldLog
{
public:
    // `line` as the hold's one line (a warning), or a debug line when this hold was told.
    // Answers whether it was the one.
    static bool held(const QString &line);
    // `line` as the end's one line (a warning) when a hold was told, else nothing; the next
    // hold is told afresh. Answers whether it was the one.
    static bool freed(const QString &line);
    // Whether a hold was told and its end not yet.
    static bool told();
    // Forgets a hold (the store service's shutdown; tests).
    static void forget();

    // "1 recording" / "3 recordings": a count with its noun in the form it takes.
    static QString count(qint64 n, const char *one, const char *many);
};
