#include "StoreUpkeep.h"

#include "CloudCopyVerdict.h"
#include "LateStoreCheck.h"
#include "Logging.h"
#include "StoreService.h"
#include "ZOVADBManager.h"
#include "iCloudManager.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

StoreUpkeep::StoreUpkeep(StoreService &service)
    : m_service(service), m_cloudCopy([] { iCloudManager::takePendingBackup(); })
{
    // A save that met damage renewed the store: its verdict is the upkeep's as the check's is,
    // and a backup it holds is offered at once.
    connect(&service, &StoreService::storeRenewed, this, [this](const RecordStoreCheck::Result &result) {
        if (copyable(result) && CloudCopyVerdict::held() && m_step == Step::Done && m_cloudCopy)
            m_cloudCopy();
    });
}

StoreUpkeep::~StoreUpkeep() = default;

void StoreUpkeep::setCloudCopy(std::function<void()> copy)
{
    m_cloudCopy = std::move(copy);
}

void StoreUpkeep::enter(Step step)
{
    m_step = step;
    if (step != Step::Done)
        emit stepStarted(step);
}

RecordStoreCheck::Result StoreUpkeep::open(const QString &path)
{
    ++m_run;
    m_path = path;
    m_step = Step::Open;
    // Pending from before anything opens the file: tables an older store lacks go into the
    // log beside it, and the file stays as found for the check to read.
    m_service.awaitCheck();
    const RecordStoreCheck::Result result =
        RecordStoreCheck::check(path, QDateTime::currentDateTime(), RecordStoreCheck::Depth::Header);
    m_busyAtOpen = result.outcome == RecordStoreCheck::Outcome::Busy;
    m_contentsPending = result.outcome == RecordStoreCheck::Outcome::Sound && !result.contentsChecked;
    const bool renewed = result.outcome == RecordStoreCheck::Outcome::Renewed;
    m_whole = renewed || (result.outcome == RecordStoreCheck::Outcome::Sound && result.contentsChecked);
    m_copyable = copyable(result);
    // A fresh store has nothing to check.
    if (m_whole || result.outcome == RecordStoreCheck::Outcome::Absent)
        m_service.storeChecked(true);
    return result;
}

void StoreUpkeep::start()
{
    if (m_step != Step::Open) {
        // Launched without the open (a test's window): nothing known about the file.
        m_busyAtOpen = m_contentsPending = m_whole = m_copyable = false;
        m_path = ZOVADBManager::databaseFilePath();
    }
    ++m_run;
    // A check left by an earlier start (a test's run before) answers no longer.
    if (m_check) {
        m_check->cancel();
        m_check->deleteLater();
        m_check = nullptr;
    }
    // Recordings kept by earlier runs go in at once; the outbox keeps them until the check ends.
    m_service.restoreKeptSaves();
    if (m_busyAtOpen) {
        enter(Step::Busy);
        check(true);
        return;
    }
    // Told only when a build is needed (buildIndexes).
    m_step = Step::Indexes;
    buildIndexes();
}

void StoreUpkeep::buildIndexes()
{
    const quint64 run = m_run;
    const auto next = [this, run] {
        if (run != m_run)
            return;
        if (m_contentsPending) {
            enter(Step::Check);
            check(false);
        } else {
            finish();
        }
    };
    // Asked of a store reader, so the window never waits for the answer.
    m_service.read<bool>(
        this, [](ZOVADBManager &db) { return db.indexesMissing(); },
        [this, run, next](bool missing) {
            if (run != m_run)
                return;
            if (!missing) {
                next();
                return;
            }
            qCInfo(lcStore) << "the record store's indexes are being built";
            enter(Step::Indexes);
            // Step by step, so that a preset added or a save asked meanwhile does not wait for it all.
            m_service.buildIndexes(this, next);
        },
        [next](const QString &) { next(); });
}

void StoreUpkeep::afterNotes(std::function<int()> notes, std::function<void(int)> then)
{
    const quint64 run = m_run;
    const QPointer<StoreUpkeep> self(this);
    QThreadPool::globalInstance()->start([self, run, notes = std::move(notes), then = std::move(then)]() mutable {
        const int answer = notes();
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [self, run, answer, then = std::move(then)] {
                    if (self && self->m_run == run)
                        then(answer);
                },
                Qt::QueuedConnection);
    });
}

void StoreUpkeep::check(bool headerPending)
{
    // Counted on disk before it reads (a kill cuts a run short as a quit does); the note's
    // flush is a pool thread's, and the check begins once it is written.
    afterNotes(
        [] {
            const int runs = RecordStoreCheck::checkRunsCutShort();
            RecordStoreCheck::noteCheckRunStarted();
            return runs;
        },
        [this, headerPending](int runs) {
            if (runs >= CutShortRunsTold) {
                qCWarning(lcStore) << "the whole-file check of the record store was cut short" << runs
                                   << "starts in a row; it goes on where it stopped";
                emit checkKeepsBeingCutShort(runs);
            }
            if (!m_check) {
                m_check = new LateStoreCheck(m_path, this);
                connect(m_check, &LateStoreCheck::finished, this,
                        [this](const RecordStoreCheck::Result &result) { checked(result); });
            }
            m_check->start(headerPending);
        });
}

void StoreUpkeep::checked(const RecordStoreCheck::Result &result)
{
    emit checkFinished(result);
    if (result.outcome == RecordStoreCheck::Outcome::Busy)
        return; // tried again until the store is free
    m_whole = result.outcome == RecordStoreCheck::Outcome::Renewed
              || (result.outcome == RecordStoreCheck::Outcome::Sound && result.contentsChecked);
    // The verdict that holds the cloud backup, and the end of the run's count, are flushed to
    // disk on a pool thread; what follows waits for them, not the main thread.
    afterNotes(
        [result] {
            const bool copy = copyable(result);
            // The run was not cut short (it may have found the file unreadable): counted no more.
            QFile::remove(RecordStoreCheck::checkProgressNotePath());
            return int(copy);
        },
        [this](int copy) {
            m_copyable = copy != 0;
            // Passed, or renewed: the file no longer needs to stay as found, and the outbox
            // lets go of what the store has. A check that could not read leaves both as they are.
            m_service.storeChecked(m_whole);
            finish();
        });
}

bool StoreUpkeep::copyable(const RecordStoreCheck::Result &result)
{
    // A renewal that started empty or lost rows holds the cloud backup, which may be the only
    // copy of what was lost, until the person chose; kept on disk, so every upload (in this
    // run, at the quit, at a later start) asks it. The cloud step then offers that backup
    // for restore before anything may replace it.
    if (CloudCopyVerdict::holds(result))
        return CloudCopyVerdict::hold(result);
    // A fresh home's new store is whole: the cloud step then offers a backup found there
    // rather than writing over it.
    return (result.outcome == RecordStoreCheck::Outcome::Sound && result.contentsChecked)
           || result.outcome == RecordStoreCheck::Outcome::Absent
           || (result.outcome == RecordStoreCheck::Outcome::Renewed && result.salvaged);
}

void StoreUpkeep::finish()
{
    if (m_copyable) {
        enter(Step::Cloud);
        if (m_cloudCopy)
            m_cloudCopy();
    } else {
        qCInfo(lcStore) << "no cloud copy at this start: the record store was not found whole";
    }
    enter(Step::Done);
    emit finished();
}

void StoreUpkeep::cancel()
{
    ++m_run;
    if (m_check)
        m_check->cancel();
}
