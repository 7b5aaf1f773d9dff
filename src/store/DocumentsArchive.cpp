/*
 * Packs files into a zip archive and unpacks such an archive into a folder, with limits on where
 * entries may land and how much they may inflate to. Unpacking has two phases: every entry is
 * checked and written to a staging folder, then the staged files are moved to their targets. All
 * calls that can refuse the archive as a whole belong to the first phase, which is what keeps the
 * target folder untouched on a refusal.
 */
#include "DocumentsArchive.h"

#include "AppPaths.h"
#include "BoundedCopy.h"
#include "FileInZipInfo.h"
#include "Logging.h"
#include "UbiquityContainer.h"
#include "ZipException.h"
#include "ZipFile.h"
#include "ZipReadStream.h"
#include "ZipWriteStream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <cstdio>
#include <limits>

namespace {

// Puts a staged file in place: a rename where both sit on one file system, else a copy
// committed whole.
bool moveIntoPlace(const QString &staged, const QString &target)
{
    QDir().mkpath(QFileInfo(target).absolutePath());
    if (std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(target).constData()) == 0)
        return true;
    // The rename fails across file systems, among other reasons. QSaveFile writes beside the
    // target and replaces it at commit(), so a copy that breaks off leaves an existing target as
    // it was.
    QFile from(staged);
    QSaveFile to(target);
    if (from.open(QIODevice::ReadOnly) && to.open(QIODevice::WriteOnly)
        && BoundedCopy::copy(from, to, std::numeric_limits<qint64>::max()) == BoundedCopy::Result::Copied && to.commit())
        return true;
    qCWarning(lcCloud) << "cannot write unpacked" << target << to.errorString();
    return false;
}

} // namespace

bool DocumentsArchive::isLiveDatabaseFile(const QString &path, const QString &live)
{
    // The dash takes in SQLite's side files: for a live "/d/a.sqlite" that is "/d/a.sqlite-wal",
    // "-shm" and "-journal", but not "/d/a.sqlite.bak". The paths are compared as text, so both
    // must be spelled in the same clean, absolute form.
    return path == live || path.startsWith(live + QLatin1Char('-'));
}

bool DocumentsArchive::pack(const QList<QPair<QString, QString>> &files, const QString &archive, const QString &skipped)
{
    try {
        ZipFile zip(archive, ZipFile::ZipFileModeCreate);
        for (const auto &[entry, path] : files) {
            if (entry == skipped)
                continue;
            // The file is opened before its entry is begun, so a file that cannot be read leaves
            // no empty entry behind.
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                qCWarning(lcCloud) << "cannot read" << path << "for the archive";
                continue;
            }
            auto stream = zip.writeFileInZipWithName(entry, 0);
            while (!file.atEnd()) {
                const QByteArray chunk = file.read(256 * 1024);
                // Nothing read before the end of the file means a read error. Going on would loop
                // for ever, so the whole archive is given up.
                if (chunk.isEmpty())
                    throw ZipException(QStringLiteral("cannot read '%1': %2").arg(path, file.errorString()));
                stream->writeData(chunk);
            }
            stream->finishedWriting();
        }
        // Closing stays inside the try block, so a ZipException thrown here also removes the
        // archive.
        zip.close();
    } catch (const ZipException &e) {
        qCWarning(lcCloud) << "packing failed:" << e.reason();
        QFile::remove(archive);
        return false;
    }
    return true;
}

// The folder must be given clean and without a trailing slash, since targets are tested against it
// plus one slash. Limits count unpacked bytes. A ZipException refuses the whole archive, while an
// entry with a bad name is skipped and turns the result into Incomplete.
DocumentsArchive::Unpacked DocumentsArchive::unpack(const QString &archive, const QString &folder, const QString &live,
                                                    qint64 entryLimit, qint64 totalLimit)
{
    // Entries are unpacked into a folder of our own first: an archive refused half-way
    // (too large, damaged) leaves the local folder as it was.
    QTemporaryDir staging(AppPaths::temporary() + QStringLiteral("/unpack-XXXXXX"));
    if (!staging.isValid()) {
        qCWarning(lcCloud) << "cannot unpack: no room for a staging folder" << staging.errorString();
        return Unpacked::Refused;
    }
    bool ok = true;
    QList<QPair<QString, QString>> staged; // (staged file, target)
    QStringList folders;
    try {
        ZipFile zip(archive, ZipFile::ZipFileModeUnzip);
        const int count = zip.numFilesInZip();
        qint64 total = 0;
        QByteArray buffer(256 * 1024, Qt::Uninitialized);
        for (int i = 0; i < count; ++i) {
            if (i == 0)
                zip.goToFirstFileInZip();
            else
                zip.goToNextFileInZip();
            const FileInZipInfo info = zip.getCurrentFileInZipInfo();
            const QString name = info.name();
            // Cleaning resolves the dots before the prefix test: with folder "/d", the entry
            // "a/../../x" becomes "/x" and is refused.
            const QString target = QDir::cleanPath(folder + QLatin1Char('/') + name);
            const bool isFolder = name.endsWith(QLatin1Char('/'));
            const QString relative = isFolder ? name.chopped(1) : name;
            if (!UbiquityContainer::isSafeRelativeName(relative) || !target.startsWith(folder + QLatin1Char('/'))) {
                qCWarning(lcCloud) << "archive entry refused (would leave its folder):" << name;
                ok = false;
                continue;
            }
            if (isLiveDatabaseFile(target, live)) {
                qCWarning(lcCloud) << "archive entry refused (the live database is restored only after a check):"
                                   << name;
                ok = false;
                continue;
            }
            if (isFolder) {
                folders << target;
                continue;
            }
            // The declared length refuses most bombs before a byte is inflated; the count
            // below holds whatever the header claims.
            if (qint64(info.length()) > entryLimit || total + qint64(info.length()) > totalLimit)
                throw ZipException(QStringLiteral("'%1' would unpack to more than allowed").arg(name));
            // Staged files are named by entry index, so no subfolders are needed and two entries
            // of the same name do not collide. They are moved in archive order, so the later one
            // ends up in place.
            const QString stagedPath = staging.filePath(QString::number(i));
            QFile out(stagedPath);
            if (!out.open(QIODevice::WriteOnly))
                throw ZipException(QStringLiteral("cannot stage '%1': %2").arg(name, out.errorString()));
            auto stream = zip.readCurrentFileInZip();
            qint64 written = 0;
            while (const int n = stream->readDataWithBuffer(buffer)) {
                written += n;
                total += n;
                if (written > entryLimit || total > totalLimit)
                    throw ZipException(QStringLiteral("'%1' unpacks to more than allowed").arg(name));
                if (out.write(buffer.constData(), n) != n)
                    throw ZipException(QStringLiteral("cannot stage '%1': %2").arg(name, out.errorString()));
            }
            stream->finishedReading();
            qCDebug(lcCloud) << "info:" << name << info.date() << info.size() << info.level() << "==" << written;
            staged.append({stagedPath, target});
        }
        zip.close();
    } catch (const ZipException &e) {
        qCWarning(lcCloud) << "archive refused; nothing was unpacked:" << e.reason();
        return Unpacked::Refused;
    }
    // Folder entries are made for their own sake, so that empty folders come back too;
    // moveIntoPlace() makes the parents of files itself.
    for (const QString &target : std::as_const(folders))
        QDir().mkpath(target);
    // The move stands before "&& ok" so that it runs for the remaining files even after one has
    // failed.
    for (const auto &[from, target] : std::as_const(staged))
        ok = moveIntoPlace(from, target) && ok;
    return ok ? Unpacked::Whole : Unpacked::Incomplete;
}
