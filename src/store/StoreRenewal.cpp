#include "StoreRenewal.h"

#include "FMDatabase.h"
#include "Logging.h"
#include "RenewalVerdict.h"
#include "StoreLogMode.h"
#include "StoreService.h"
#include "ZOVADBManager.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

RecordStoreCheck::Result StoreRenewal::onWriter(const QString &path, const QDateTime &now,
                                                RecordStoreCheck::Problem problem, int *moved,
                                                const StoreSalvage::Stop &stop)
{
    StoreService &s = m_service;
    // Saves asked meanwhile let the window go (they wait in the outbox, and are told when in).
    struct Renewing
    {
        std::atomic<bool> &on;
        ~Renewing() { on = false; }
    } renewing{s.m_renewing};
    s.m_renewing = true;
    s.closeReaders();
    if (moved)
        *moved = 0;
    // From here the file stays as found, across a quit or a kill too: no checkpoint copies
    // this run's log into it, and the note lets the next start finish a renewal cut short.
    s.m_checkPending = true;
    {
        std::lock_guard guard(s.m_writerDb->lock());
        StoreLogMode::keepFileAsFound(s.m_writerDb->sqliteHandle(), true);
    }
    RecordStoreCheck::noteRenewal(problem);
    // Every row that can still be read, edits since the start included, into a fresh file.
    const QString fresh = path + QStringLiteral(".renewing");
    const auto removeFresh = [&fresh] {
        for (const char *side : {"", "-journal", "-wal", "-shm"})
            QFile::remove(fresh + QLatin1String(side));
    };
    removeFresh();
    const bool built = RecordStoreCheck::createFreshStore(fresh);
    StoreSalvage::Counts salvage;
    if (built) {
        std::lock_guard guard(s.m_writerDb->lock());
        if (sqlite3 *handle = s.m_writerDb->sqliteHandle())
            salvage = StoreSalvage::copyReadable(handle, fresh,
                                                 [&s, &stop] { return s.m_quitting.load() || (stop && stop()); });
    }
    if (salvage.stopped) {
        removeFresh();
        qCWarning(lcStore).noquote() << "the renewal of the damaged record store was cut short; the next start finishes it";
        return {RecordStoreCheck::Outcome::NotKept, problem, QString(), true};
    }
    // The file goes aside exactly as it was found, with its log beside it.
    RecordStoreCheck::Result result =
        RecordStoreCheck::keepAsideAndRenew(path, now, problem, true, built ? fresh : QString(), &salvage);
    if (result.outcome == RecordStoreCheck::Outcome::Renewed) {
        ++s.m_renewals;
        s.m_lost = salvage.lost;
        // The outbox's recordings stored since the start go in again wherever the damage
        // took them, before those still waiting (they were made earlier).
        std::lock_guard lock(s.m_mutex);
        s.queueFirst(s.m_storedUnchecked, false);
        // Those alone moved; saves that were waiting anyway go in at their own turn.
        if (moved) {
            *moved = int(s.m_storedUnchecked.size());
            result.recordingsMoved = *moved;
            RenewalVerdict::keep(result);
        }
        s.m_storedUnchecked.clear();
        // The fresh store is whole: nothing waits for a check any more.
        s.m_checkPending = false;
        RecordStoreCheck::keepAsFoundUntilChecked(false);
        ZOVADBManager &store = s.writer();
        std::lock_guard guard(store.database()->lock());
        StoreLogMode::keepFileAsFound(store.database()->sqliteHandle(), false);
    } else {
        removeFresh();
    }
    return result;
}

RecordStoreCheck::Result StoreRenewal::afterWrites(const QString &path, const QDateTime &now,
                                                   RecordStoreCheck::Problem problem, int *moved, quint64 renewalsSeen,
                                                   const StoreSalvage::Stop &stop)
{
    StoreService &s = m_service;
    RecordStoreCheck::Result result{RecordStoreCheck::Outcome::Sound, RecordStoreCheck::Problem::None, QString(), false};
    int count = 0;
    s.writeAndWait([&](ZOVADBManager &) {
        if (s.m_renewals.load() != renewalsSeen) {
            qCInfo(lcStore) << "the damaged record store was renewed already; the new one is left as it is";
            return;
        }
        int queued = 0;
        result = onWriter(path, now, problem, &queued, stop);
        if (result.outcome != RecordStoreCheck::Outcome::Renewed)
            return;
        // Only the recordings moved here go in now: a save waiting behind them is answered by
        // its own turn on the writer, which would otherwise find it stored and answer "held".
        std::vector<quint64> ids;
        std::deque<WaitingSave> behind;
        {
            std::lock_guard lock(s.m_mutex);
            const auto moved =
                s.m_waiting.begin() + std::min<std::ptrdiff_t>(queued, std::ptrdiff_t(s.m_waiting.size()));
            for (auto w = s.m_waiting.begin(); w != moved; ++w)
                ids.push_back(w->id);
            behind.assign(moved, s.m_waiting.end());
            s.m_waiting.erase(moved, s.m_waiting.end());
        }
        const std::vector<quint64> stored = s.drain();
        {
            std::lock_guard lock(s.m_mutex);
            s.m_waiting.insert(s.m_waiting.end(), behind.begin(), behind.end());
        }
        count = int(std::count_if(ids.begin(), ids.end(), [&](quint64 id) {
            return std::find(stored.begin(), stored.end(), id) != stored.end();
        }));
    });
    if (moved)
        *moved = count;
    if (result.outcome == RecordStoreCheck::Outcome::Renewed) {
        result.recordingsMoved = count;
        RenewalVerdict::keep(result);
    }
    return result;
}
