#pragma once

#include "RecordStoreCheck.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class QThread;

// The upkeep's check step (StoreUpkeep starts and cancels it). The record store's checks
// after the window is up, each on a thread of its own so that no
// load, save or export waits for them: the whole-file check, and the start-up check again
// while another program holds the store (busy), every few seconds until it is free. A file
// unchanged since its last clean check (same size and time, no log beside it) is not read
// again. cancel() stops a running check at once (at quit); the next start checks again.
class LateStoreCheck : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultRetryMs = 5000;
    // How long cancel() waits for a running check to stop; at quit no later than the quit's
    // budget leaves the store its share (QuitBudget::StoreMs).
    static constexpr int CancelWaitMs = 500;
    // How long a busy store is left before the next try (tests shorten it).
    static void setRetryMs(int ms);

    explicit LateStoreCheck(const QString &path, QObject *parent = nullptr);
    ~LateStoreCheck() override;

    // `headerPending`: the start-up check found the store busy and is still to run.
    void start(bool headerPending);
    void cancel();
    bool running() const;

    // Where the last clean check is remembered.
    static QString stampPath();
    // Waits until `until` for checks a cancel() did not see end (as the process's end does).
    static void awaitCancelled(QDeadlineTimer until);

signals:
    // Each run's answer: Busy (a retry follows), damage (kept aside), or Sound.
    void finished(const RecordStoreCheck::Result &result);

private:
    void runOnce();
    void done(const RecordStoreCheck::Result &result);

    QString m_path;
    bool m_headerPending = false;
    bool m_cancelled = false;
    std::shared_ptr<RecordStoreCheck::Interrupt> m_interrupt;
    QThread *m_thread = nullptr;
    quint64 m_run = 0;
    QTimer m_retry;
};
