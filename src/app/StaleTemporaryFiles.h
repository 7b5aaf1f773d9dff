#pragma once

#include <QDateTime>
#include <QList>
#include <QRegularExpression>
#include <QString>

// Temporary files of our own naming that a killed run left behind (a bulk export's hidden
// copies in Documents, the cloud engine's snapshots and downloads): removed at start.
// Only names that match a place's pattern exactly and that were last written before this
// process began go: a user's file never matches, and a file this run is writing is newer.
class StaleTemporaryFiles
{
public:
    struct Place
    {
        QString folder;
        QRegularExpression names;
    };

    // Our places under the current $ZOVA_HOME.
    static QList<Place> ourPlaces();
    // When this process began (taken as the program loads).
    static QDateTime processStart();
    // Removes the matching entries older than `before`; answers how many went.
    static int sweep(const QList<Place> &places, const QDateTime &before = processStart());
    // The hidden copies killed cloud uploads left in the cloud folder (UnfinishedUploads), this
    // app's own whatever their age; a cloud folder that does not exist is not made for it.
    static void sweepUnfinishedUploads();
};
