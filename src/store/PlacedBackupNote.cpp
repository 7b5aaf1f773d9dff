/*
 * Records which cloud backup was placed last and tells whether a given file is still that one.
 * text() builds the note from a fingerprint, a version and a mark of the local store; read() takes
 * it apart again, and names() recomputes the fingerprint to compare. The note file's own
 * modification time serves as the time of placing when damaged stores are looked for.
 */
#include "PlacedBackupNote.h"

#include "AppPaths.h"
#include "NoteFields.h"
#include "UbiquityContainer.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

QString PlacedBackupNote::path()
{
    return AppPaths::library() + QStringLiteral("/cloud-backup-placed");
}

std::optional<PlacedBackupNote> PlacedBackupNote::read()
{
    const auto bytes = UbiquityContainer::readFile(path());
    if (!bytes || bytes->trimmed().isEmpty())
        return std::nullopt;
    PlacedBackupNote note;
    // The older form is a bare hex hash, which cannot contain '='.
    if (!bytes->contains('=')) {
        note.fingerprint = bytes->trimmed();
        note.legacy = true;
        return note;
    }
    const QHash<QByteArray, QByteArray> fields = NoteFields::parse(*bytes);
    note.fingerprint = fields.value("fingerprint");
    bool ok = false;
    if (const int version = fields.value("version").toInt(&ok); ok)
        note.version = version;
    note.storeMark = fields.value("store");
    return note;
}

QByteArray PlacedBackupNote::text(const QString &cloudDatabase, int version, const QString &storeMark)
{
    return "fingerprint=" + fingerprintOf(cloudDatabase) + "\nversion=" + QByteArray::number(version)
           + "\nstore=" + storeMark.toLatin1() + '\n';
}

bool PlacedBackupNote::names(const QString &cloudDatabase, int version) const
{
    if (legacy)
        return fingerprint == fingerprintOf(cloudDatabase, true);
    // A note whose version could not be read has it unset, which equals no number, so it names no
    // backup.
    return fingerprint == fingerprintOf(cloudDatabase) && this->version == version;
}

QByteArray PlacedBackupNote::fingerprintOf(const QString &path, bool withPath)
{
    const QFileInfo info(path);
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return {};
    // Notes on disk hold these hashes, so changing what goes in, or its order, makes existing
    // notes match nothing.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (withPath)
        hash.addData(QFile::encodeName(info.absoluteFilePath()));
    hash.addData(QByteArray::number(info.size()) + ' '
                 + QByteArray::number(info.lastModified().toMSecsSinceEpoch()));
    hash.addData(file.read(64 * 1024));
    return hash.result().toHex();
}

QByteArray PlacedBackupNote::storeMarkOf(const QString &database)
{
    QByteArray mark;
    // SQLite can keep new changes in the -wal file while the database file stays the same, so both
    // count. A 4096-byte store changed at 1000 without a log gives "4096:1000;-1:0;", where -1
    // keeps a missing file apart from an empty one.
    for (const char *side : {"", "-wal"}) {
        const QFileInfo info(database + QLatin1String(side));
        mark += QByteArray::number(info.exists() ? info.size() : -1) + ':'
                + QByteArray::number(info.exists() ? info.lastModified().toMSecsSinceEpoch() : 0) + ';';
    }
    return mark;
}

bool PlacedBackupNote::storeSetAsideSincePlaced(const QString &database)
{
    const QFileInfo note(path());
    if (!note.exists())
        return false;
    const QFileInfo store(database);
    for (const QFileInfo &aside :
         QDir(store.absolutePath()).entryInfoList({store.fileName() + QStringLiteral(".damaged-*")}, QDir::Files)) {
        // Renaming a file keeps its modification time but updates its metadata change time, so the
        // latter tells when the store was set aside.
        if (aside.metadataChangeTime() >= note.lastModified())
            return true;
    }
    return false;
}
