#pragma once

#include "RecordStoreCheck.h"

#include <QString>

#include <optional>

// The store upkeep's verdict on whether the record store may replace the cloud backup, kept
// on disk (Library/cloud-copy-held) so that no quit or kill turns it into silence: after a
// renewal that started empty or lost rows (or a store that was gone where this app had placed
// a backup), the backup may be the only copy of what was lost. Every upload asks it; it holds
// until the person chose: the backup restored, or replaced with their yes (or there was no
// backup to keep).
class CloudCopyVerdict
{
public:
    struct Held
    {
        bool startedEmpty = false;
        qint64 readingsLost = 0;
        qint64 recordingsLost = 0;
        bool otherRowsLost = false; // presets, projects: uncounted
    };

    static QString path();
    // Whether the check's (or a save's renewal's) answer holds the cloud backup.
    static bool holds(const RecordStoreCheck::Result &result);
    // Notes the verdict for `result` (kept with one noted before); false when it could not
    // reach the disk.
    static bool hold(const RecordStoreCheck::Result &result);
    // The verdict held now, if any; a note that does not read holds too.
    static std::optional<Held> held();
    // The person chose (restored, or replaced the backup), or there was no backup to keep.
    static void release();
};
