#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>

#include <optional>

// The recordings handed to the store from their outbox files, each also held in memory as
// its writer wrote it until the store has it: another program may cut or change a file on
// disk, never this copy. Reached from the main thread (which hands them over) and the
// store's writer (which stores and lets go of them).
class RecordingsInMemory
{
public:
    static void hold(const QString &file, QByteArray bytes);
    static std::optional<QByteArray> bytesOf(const QString &file);
    static void release(const QString &file);
    // Waits until none of those in `folder` is held any more, at most until `deadline`;
    // answers the files still held.
    static QStringList waitUntilStored(const QString &folder, const QDeadlineTimer &deadline);
};
