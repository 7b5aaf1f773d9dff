#include "StaleTemporaryFiles.h"

#include "AppPaths.h"
#include "BulkExportFlow.h"
#include "Logging.h"
#include "UbiquityContainer.h"
#include "UnfinishedUploads.h"
#include "iCloudSynchronizer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
// Set while the program loads, before anything of this run can write a file.
const QDateTime g_processStart = QDateTime::currentDateTimeUtc();
} // namespace

QDateTime StaleTemporaryFiles::processStart()
{
    return g_processStart;
}

QList<StaleTemporaryFiles::Place> StaleTemporaryFiles::ourPlaces()
{
    return {
        {AppPaths::documents(), BulkExportFlow::temporaryFileNames()},
        {AppPaths::temporary(), iCloudSynchronizer::temporaryFileNames()},
    };
}

int StaleTemporaryFiles::sweep(const QList<Place> &places, const QDateTime &before)
{
    int removed = 0;
    for (const Place &place : places) {
        const QDir dir(place.folder);
        const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System
                                                        | QDir::NoDotAndDotDot);
        for (const QFileInfo &entry : entries) {
            if (!place.names.match(entry.fileName()).hasMatch() || entry.lastModified() >= before)
                continue;
            // A link is removed as a link; what it points at is not ours to touch.
            const bool gone = entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                                  : QFile::remove(entry.filePath());
            if (gone) {
                ++removed;
                qCInfo(lcApp).noquote() << "removed a temporary file an earlier run left:" << entry.filePath();
            } else {
                qCWarning(lcApp).noquote() << "could not remove the leftover temporary file" << entry.filePath();
            }
        }
    }
    return removed;
}

void StaleTemporaryFiles::sweepUnfinishedUploads()
{
    // No upload of this process runs yet: the start needs no sync lock for it.
    if (const QString folder = UbiquityContainer::configuredFolder(); QFileInfo(folder).isDir())
        UnfinishedUploads::sweep(folder);
}
