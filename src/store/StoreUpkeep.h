#pragma once

#include "RecordStoreCheck.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class LateStoreCheck;
class StoreService;

// The record store's upkeep at every start, in this order; each step is begun by the end of
// the one before, and nothing else starts one:
//   1. open     before the window: the file's header and schema (RecordStoreCheck, Header).
//               From here until step 4 ends the check is pending: every connection the store
//               service opens keeps the file as found (the log beside it takes this run's
//               saves) and the outbox keeps what it stored. Recordings kept in the outbox by
//               earlier runs are queued at once; they leave it only after step 4.
//   2. busy     a store another program held at the open is opened again once it is free.
//   3. indexes  an older store's index build, in steps a user's write cuts short.
//   4. check    the whole-file check (LateStoreCheck), going on from the table a run cut
//               short reached; the user is told when it keeps being cut short. Damage renews
//               the store, and the outbox's recordings go into the new one again (replay).
//   5. cloud    a cloud backup an earlier run asked for, only from a store the check passed
//               or renewed; never after a check that was cut short, busy or could not read.
//               A renewal that started empty or lost rows holds the cloud backup
//               (CloudCopyVerdict, on disk until the person chose): this step then offers
//               that backup for restore, and replaces it only with the person's yes.
// A quit stops the upkeep where it is (cancel); the next start goes on from there.
class StoreUpkeep : public QObject
{
    Q_OBJECT
public:
    enum class Step { Idle, Open, Busy, Indexes, Check, Cloud, Done };
    Q_ENUM(Step)
    // From this many starts in a row that began the check without seeing it end, the user
    // is told (once a start).
    static constexpr int CutShortRunsTold = 3;

    explicit StoreUpkeep(StoreService &service);
    ~StoreUpkeep() override;

    // Step 1, before the window: its answer is what the start-up report tells.
    RecordStoreCheck::Result open(const QString &path);
    // Steps 2 to 5, after the window.
    void start();
    // At quit: the running step stops where it is (the check within a page read); the next
    // start goes on from there.
    void cancel();
    Step step() const { return m_step; }
    // Step 5's work; by default iCloudManager::takePendingBackup (tests set their own).
    void setCloudCopy(std::function<void()> copy);

signals:
    void stepStarted(StoreUpkeep::Step step);
    // Each answer of the whole-file check (a busy store's too, retried until it is free).
    void checkFinished(const RecordStoreCheck::Result &result);
    // The check has been cut short `runs` starts in a row.
    void checkKeepsBeingCutShort(int runs);
    // Steps 2 to 5 have ended (or stopped: see step()).
    void finished();

private:
    void enter(Step step);
    void buildIndexes();
    // Runs `notes` (writes to disk) on a pool thread, then `then` with its answer on this
    // object's thread, unless a new start or a cancel came between.
    void afterNotes(std::function<int()> notes, std::function<void(int)> then);
    void check(bool headerPending);
    void checked(const RecordStoreCheck::Result &result);
    void finish();
    static bool copyable(const RecordStoreCheck::Result &result);

    StoreService &m_service;
    QString m_path;
    Step m_step = Step::Idle;
    bool m_busyAtOpen = false;
    bool m_contentsPending = false;
    bool m_whole = false;    // the check passed or the store was renewed
    bool m_copyable = false; // the cloud step runs (a held backup is offered, not replaced)
    quint64 m_run = 0;    // a start's steps answer only that start
    QPointer<LateStoreCheck> m_check;
    std::function<void()> m_cloudCopy;
};
