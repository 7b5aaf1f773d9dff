#pragma once

#include "HeldSaveNote.h"

#include <QList>
#include <QString>

// The alert that tells of recordings that went into the store late: each named (up to
// MaxNamed, then how many more) with the readings it kept and where it is (History, or the
// project it is a record of), "waited for the record store" only for those that did and
// "cut off" only for those a crash cut off. In the user's language, plural forms right.
class HeldSavesText
{
public:
    static constexpr int MaxNamed = 3;

    static QString title(const QList<HeldSaveNote> &notes);
    static QString message(const QList<HeldSaveNote> &notes);
    // "1 reading", "60 readings" (none: "no readings").
    static QString readings(quint64 count);
};
