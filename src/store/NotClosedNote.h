#pragma once

#include <QByteArray>
#include <QString>

// What a quit that could not close the record store whole leaves for the next start
// (Library/store-not-closed), and how that start tells it: how many changes the user asked
// were not made, how many recordings could not be kept, and SQLite's words for why. The
// start says "nothing is lost" only when neither happened.
struct NotClosedNote
{
    int changesNotMade = 0;
    int recordingsLost = 0;
    QString reason; // SQLite's words, or the service's own phrase

    bool isEmpty() const { return changesNotMade == 0 && recordingsLost == 0 && reason.isEmpty(); }
    QByteArray toBytes() const;
    // An earlier version's note (its reason alone) reads too; an empty or cut-off one gives an
    // empty note, told as "could not note why".
    static NotClosedNote fromBytes(const QByteArray &bytes);
    // The start's message, in the user's language.
    QString message() const;
};
