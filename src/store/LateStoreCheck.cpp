#include "LateStoreCheck.h"

#include "AppPaths.h"
#include "Logging.h"
#include "QuitBudget.h"
#include "StoreHoldLog.h"
#include "StoreService.h"
#include "StoreUpkeep.h"
#include "ZOVADBManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace {

std::atomic<int> retryMs = LateStoreCheck::DefaultRetryMs;

// Checks a cancel did not see end (a busy machine): the next check waits for them before it
// reads, so two never note their progress at once, and the process does not end under them.
std::mutex lingeringMutex;
std::vector<QThread *> lingering;

void waitForLingering(QDeadlineTimer until)
{
    std::vector<QThread *> threads;
    {
        std::lock_guard lock(lingeringMutex);
        threads = lingering;
    }
    for (QThread *thread : threads)
        if (thread != QThread::currentThread())
            thread->wait(until);
}

void keepLingering(QThread *thread)
{
    std::lock_guard lock(lingeringMutex);
    lingering.push_back(thread);
}

void forgetLingering(QThread *thread)
{
    std::lock_guard lock(lingeringMutex);
    lingering.erase(std::remove(lingering.begin(), lingering.end(), thread), lingering.end());
}

// Size, times and inode of the file, and that no log beside it holds saves not yet in it;
// empty when the file cannot be vouched for that way. The change time and inode catch a
// file copied or restored over the store with its old modification time.
QByteArray stampOf(const QString &path)
{
    const QFileInfo info(path);
    struct stat st = {};
    if (!info.isFile() || QFileInfo(path + QStringLiteral("-wal")).size() > 0
        || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return QFile::encodeName(info.absoluteFilePath()) + '\n' + QByteArray::number(info.size()) + '\n'
           + QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + '\n' + QByteArray::number(qulonglong(st.st_ino))
           + '\n' + QByteArray::number(qlonglong(st.st_ctim.tv_sec)) + '.'
           + QByteArray::number(qlonglong(st.st_ctim.tv_nsec));
}

QByteArray storedStamp()
{
    QFile file(LateStoreCheck::stampPath());
    return file.open(QIODevice::ReadOnly) ? file.read(4096) : QByteArray();
}

void storeStamp(const QByteArray &stamp)
{
    QSaveFile file(LateStoreCheck::stampPath());
    if (!file.open(QIODevice::WriteOnly) || file.write(stamp) != stamp.size() || !file.commit())
        qCDebug(lcStore) << "the record store's check could not be remembered" << file.errorString();
}

} // namespace

LateStoreCheck::LateStoreCheck(const QString &path, QObject *parent) : QObject(parent), m_path(path)
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, [this] { runOnce(); });
}

LateStoreCheck::~LateStoreCheck()
{
    cancel();
}

void LateStoreCheck::setRetryMs(int ms)
{
    retryMs = ms;
}

void LateStoreCheck::awaitCancelled(QDeadlineTimer until)
{
    waitForLingering(until);
}

QString LateStoreCheck::stampPath()
{
    return QDir(AppPaths::library()).filePath(QStringLiteral("store-checked"));
}

void LateStoreCheck::start(bool headerPending)
{
    m_headerPending = headerPending;
    m_cancelled = false;
    runOnce();
}

bool LateStoreCheck::running() const
{
    return m_thread || m_retry.isActive();
}

void LateStoreCheck::cancel()
{
    m_cancelled = true;
    m_retry.stop();
    if (!m_thread)
        return;
    m_interrupt->cancel();
    // The check stops within a page read, a renewal within a statement, and the busy probes
    // wait at most their short timeout; a check still waiting for the store's writer behind
    // other work is left to end by itself (the quit stops the writer).
    QThread *thread = std::exchange(m_thread, nullptr);
    // At quit, within the one budget, leaving the store its share.
    QDeadlineTimer wait(CancelWaitMs);
    if (QuitBudget::begun())
        wait = std::min(wait, QuitBudget::deadline(QuitBudget::StoreMs));
    if (thread->wait(wait)) {
        delete thread;
        return;
    }
    qCWarning(lcStore) << "the record store's check did not stop at once; the quit does not wait for it";
    keepLingering(thread);
    connect(thread, &QThread::finished, thread, [thread] {
        forgetLingering(thread);
        thread->deleteLater();
    });
    if (thread->isFinished()) {
        forgetLingering(thread);
        thread->deleteLater();
    }
}

void LateStoreCheck::runOnce()
{
    if (m_thread || m_cancelled)
        return;
    const QString path = m_path;
    const bool header = m_headerPending;
    auto interrupt = std::make_shared<RecordStoreCheck::Interrupt>();
    m_interrupt = interrupt;
    QPointer<LateStoreCheck> self(this);
    const quint64 run = ++m_run;
    // The process's end stops a check still reading and waits for it (a moment, within a
    // page read): nothing it reads or notes is gone under it.
    static std::once_flag atExit;
    std::call_once(atExit, [] {
        qAddPostRoutine([] {
            StoreService::instance().upkeep().cancel();
            waitForLingering(QDeadlineTimer(10000));
        });
    });
    m_thread = QThread::create([self, path, header, interrupt, run] {
        // A check an earlier cancel left reading ends first.
        waitForLingering(QDeadlineTimer(QDeadlineTimer::Forever));
        RecordStoreCheck::Result result;
        result.contentsChecked = false;
        if (header) {
            // A short probe first: while the other program holds the store, the store's writer
            // is not held for the full check's steps.
            if (RecordStoreCheck::busy(path, 200)) {
                result = {RecordStoreCheck::Outcome::Busy, RecordStoreCheck::Problem::Busy, QString(), false};
            } else {
                result = RecordStoreCheck::check(path, QDateTime::currentDateTime(), RecordStoreCheck::Depth::Header);
                if (result.outcome == RecordStoreCheck::Outcome::Sound)
                    StoreService::instance().writeAndWait([](ZOVADBManager &db) { db.createAllTableNeeded(); });
            }
        }
        const bool contents = !header
                              || (result.outcome == RecordStoreCheck::Outcome::Sound && !result.contentsChecked);
        if (contents && !interrupt->cancelled()) {
            const QByteArray stamp = stampOf(path);
            // A renewal cut short is finished whatever the file's stamp says.
            if (!stamp.isEmpty() && stamp == storedStamp() && !QFileInfo::exists(RecordStoreCheck::renewalNotePath())) {
                qCDebug(lcStore) << "the record store is unchanged since its last check";
                result = {RecordStoreCheck::Outcome::Sound, RecordStoreCheck::Problem::None, QString(), true};
            } else {
                // Damage found goes to the store service, which sets the file aside as found
                // and moves what was saved since the start into the new store.
                const QDateTime now = QDateTime::currentDateTime();
                // A quit cuts the renewal short; the next start finishes it.
                const auto renew = [path, now, interrupt](RecordStoreCheck::Problem problem, quint64 seen) {
                    int moved = 0;
                    auto renewed = StoreService::instance().renewDamaged(path, now, problem, &moved, seen,
                                                                         [interrupt] { return interrupt->cancelled(); });
                    renewed.recordingsMoved = moved;
                    return renewed;
                };
                result = RecordStoreCheck::checkContents(path, now, interrupt.get(), renew);
                if (result.outcome == RecordStoreCheck::Outcome::Sound && result.contentsChecked && !stamp.isEmpty())
                    storeStamp(stamp);
            }
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, result, run] {
                // A check left running by cancel() answers no later run.
                if (self && self->m_run == run)
                    self->done(result);
            },
            Qt::QueuedConnection);
    });
    m_thread->setObjectName(QStringLiteral("zova-store-check"));
    m_thread->start(QThread::LowPriority);
}

void LateStoreCheck::done(const RecordStoreCheck::Result &result)
{
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
    if (m_cancelled)
        return;
    if (result.outcome == RecordStoreCheck::Outcome::Busy) {
        m_retry.start(retryMs.load());
    } else if (m_headerPending) {
        m_headerPending = false;
        StoreHoldLog::freed(QStringLiteral("the record store %1 is free again").arg(m_path));
    }
    emit finished(result);
}
