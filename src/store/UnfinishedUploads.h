#pragma once

#include <QRegularExpression>
#include <QString>

// The hidden files an upload writes in the cloud folder before its rename, and the sweep of
// those a stopped run left behind.
class UnfinishedUploads
{
public:
    // ".sample.sqlite.upload-<machine>p<process>-XXXXXX" (older runs left no machine and
    // process), and the journal beside it.
    static QRegularExpression fileNames();
    // A QTemporaryFile template in `folder` for this process's upload.
    static QString pattern(const QString &folder);
    // Removes from `folder` this app's own unfinished uploads whatever their age (no copy of
    // it runs on this home but this one), others' once an hour old. The caller holds the
    // sync lock, so no upload of this process runs meanwhile.
    static void sweep(const QString &folder);
};
