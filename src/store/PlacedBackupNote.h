#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The note of the last database backup this app placed in the cloud folder (or took over by
// a restore), in Library/cloud-backup-placed: the backup's fingerprint and version, and the
// local store's size and time as of its copy. A note of an earlier version holds only the
// fingerprint (no version: any matches).
struct PlacedBackupNote
{
    QByteArray fingerprint;
    std::optional<int> version;
    QByteArray storeMark;
    bool legacy = false;

    static QString path();
    static std::optional<PlacedBackupNote> read();
    // The note's text for a database file in the cloud folder, its version and `storeMark`.
    static QByteArray text(const QString &cloudDatabase, int version, const QString &storeMark = {});
    // Whether `cloudDatabase` at `version` is the backup this note names.
    bool names(const QString &cloudDatabase, int version) const;

    // Tells a file apart from any other put in its place (by another computer, a sync client,
    // a person) without reading it through: its size, its time and its first pages. Notes an
    // earlier version wrote also hashed where the file was (`withPath`).
    static QByteArray fingerprintOf(const QString &path, bool withPath = false);
    // Size and time of the store file and its log: what a later start compares to tell
    // whether the store changed since its last upload.
    static QByteArray storeMarkOf(const QString &database);
    // Whether a damaged store was set aside beside `database` (by the start's check or a
    // renewal, in this run or an earlier one) since this app last placed its backup: that
    // backup may hold what the new store lost.
    static bool storeSetAsideSincePlaced(const QString &database);
};
