#pragma once

#include <QByteArray>
#include <QFileInfo>
#include <QString>

// A recording waiting for the store to take it (StoreService), in the order made.
struct WaitingSave
{
    quint64 id = 0;
    QString file;        // in the outbox
    QByteArray bytes;    // only in memory: the outbox could not be written
    QByteArray key;      // of a recording whose outbox file holds its beginning
    bool waited = false; // held once: its storing is told
    bool kept = false;   // kept from an earlier run: its storing is told too
    bool asked = false;  // a saver waits for its answer
    QString title() const { return file.isEmpty() ? QStringLiteral("(in memory)") : QFileInfo(file).fileName(); }
};
