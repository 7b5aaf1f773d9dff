#pragma once

#include <QList>
#include <QPair>
#include <QString>

// The archive of the Documents folder's files (photos, notes) that goes to the cloud folder
// beside the database backup, and its unpacking on the way back.
class DocumentsArchive
{
public:
    // The live database and its side files (journal): copying them raw gives a torn copy, and
    // writing over them under open connections loses data or rolls a stale journal into it.
    static bool isLiveDatabaseFile(const QString &path, const QString &live);
    // Packs the (entry name, file) pairs into `archive`, leaving out the entry `skipped`
    // (the database, which goes up through its own checked copy). False, with no archive
    // left, when the archive could not be written; a file that cannot be read is left out.
    static bool pack(const QList<QPair<QString, QString>> &files, const QString &archive, const QString &skipped);
    enum class Unpacked {
        Whole,
        Incomplete, // an entry was refused (outside the folder, the live database) or not put in place
        Refused, // nothing was unpacked: too large, damaged, or no room to stage it
    };
    // Unpacks `archive` into `folder`: entries never leave it nor touch the live database
    // `live`, each within `entryLimit` bytes and all within `totalLimit`. Entries are staged
    // first, so an archive refused half-way leaves the folder as it was.
    static Unpacked unpack(const QString &archive, const QString &folder, const QString &live, qint64 entryLimit,
                           qint64 totalLimit);
};
