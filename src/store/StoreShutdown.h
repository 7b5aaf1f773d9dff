#pragma once

#include <QDeadlineTimer>
#include <QString>

class StoreService;
struct NotClosedNote;

// The store service's quit (StoreService::shutdown): within the store's share of the quit's
// one budget (QuitBudget) whatever holds or runs on the store, the writes asked before are
// made, the service's own work is cut short, the store is checkpointed when it passed its
// check and every connection closed; what could not be done is said, and left for the next
// start (NotClosedNote). Nothing it writes to disk is written on the calling thread.
class StoreShutdown
{
public:
    explicit StoreShutdown(StoreService &service) : m_service(service) {}
    // Answers whether the store was closed whole with nothing asked left undone or unkept
    // (else `problem` says why). The service can be used again afterwards.
    bool run(QString *problem);

    // What a quit answers: `why` the store was not closed whole, after how many changes were
    // not made and how many recordings could not be kept (`lostWhy`) where there were any.
    static QString problemText(int changesNotMade, int recordingsLost, const QString &lostWhy, const QString &why);

private:
    // Stops the readers and waits for the writer until `drained` (queued writes are dropped
    // then, and what runs is cut short until `closed`); whether it ended.
    bool stopWork(const QDeadlineTimer &drained, const QDeadlineTimer &closed);
    // Checkpoints the store when it passed its check and closes it, the checkpoint cut short
    // at `closed`: empty when it was closed whole, else why not.
    QString closeStore(const QDeadlineTimer &closed) const;
    // The service as if new, for its next use.
    void reset();
    // Puts the note in place for the next start, or removes an old one when `note` is empty.
    static void leaveNote(const NotClosedNote &note);

    StoreService &m_service;
};
