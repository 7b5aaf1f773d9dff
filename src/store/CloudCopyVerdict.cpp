/*
 * Keeps a small key=value note on disk whose mere presence holds the cloud backup. hold merges a
 * new loss into the note already there, held reads it back, and release deletes it. Doubt counts
 * towards holding: a note that can't be read or lacks its first field is taken as a store that
 * started empty.
 */
#include "CloudCopyVerdict.h"

#include "AppPaths.h"
#include "Logging.h"
#include "NoteFields.h"
#include "PlacedBackupNote.h"
#include "UbiquityContainer.h"

#include <QFile>
#include <QFileInfo>

QString CloudCopyVerdict::path()
{
    return AppPaths::library() + QStringLiteral("/cloud-copy-held");
}

bool CloudCopyVerdict::holds(const RecordStoreCheck::Result &result)
{
    using Outcome = RecordStoreCheck::Outcome;
    // A renewal that salvaged everything, with no loss counted or flagged, does not hold the
    // backup.
    if (result.outcome == Outcome::Renewed)
        return !result.salvaged || result.readingsLost > 0 || result.recordingsLost > 0 || result.otherRowsLost;
    // A store gone from a home that had placed a backup starts empty like a renewed one.
    return result.outcome == Outcome::Absent && QFileInfo::exists(PlacedBackupNote::path());
}

bool CloudCopyVerdict::hold(const RecordStoreCheck::Result &result)
{
    // Starts from the earlier note so that a second renewal can't hide the first: 40 readings
    // noted before and 2 lost now give 42, and a flag once set stays set.
    Held verdict = held().value_or(Held{});
    verdict.startedEmpty = verdict.startedEmpty || result.outcome != RecordStoreCheck::Outcome::Renewed || !result.salvaged;
    verdict.readingsLost += result.readingsLost;
    verdict.recordingsLost += result.recordingsLost;
    verdict.otherRowsLost = verdict.otherRowsLost || result.otherRowsLost;
    const QByteArray text = "empty=" + QByteArray::number(int(verdict.startedEmpty)) + "\nreadings="
                            + QByteArray::number(verdict.readingsLost) + "\nrecordings="
                            + QByteArray::number(verdict.recordingsLost) + "\nother="
                            + QByteArray::number(int(verdict.otherRowsLost)) + '\n';
    if (!UbiquityContainer::writeFileAtomically(path(), text)) {
        qCWarning(lcCloud) << "the verdict that holds the cloud backup could not be noted at" << path();
        return false;
    }
    qCWarning(lcCloud) << "the record store was renewed with less than it held; the cloud backup is kept until"
                          " the person chose to restore or replace it";
    return true;
}

std::optional<CloudCopyVerdict::Held> CloudCopyVerdict::held()
{
    const QFileInfo info(path());
    // exists() follows links and is false for a dangling one, so the link itself is tested too and
    // still holds.
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;
    Held verdict;
    const std::optional<QByteArray> bytes = UbiquityContainer::readFile(path());
    if (!bytes) {
        verdict.startedEmpty = true;
        return verdict;
    }
    const QHash<QByteArray, QByteArray> fields = NoteFields::parse(*bytes);
    // A note cut short holds as one that started empty.
    verdict.startedEmpty = fields.value("empty", "1").toInt() != 0;
    // A missing or unparsable number reads as 0, which lowers the count but does not lift the
    // hold.
    verdict.readingsLost = fields.value("readings").toLongLong();
    verdict.recordingsLost = fields.value("recordings").toLongLong();
    verdict.otherRowsLost = fields.value("other").toInt() != 0;
    return verdict;
}

void CloudCopyVerdict::release()
{
    // remove() is false when there was no note, so calling this with nothing held logs nothing.
    if (QFile::remove(path()))
        qCInfo(lcCloud) << "the cloud backup is no longer held for the renewed store";
}
