/*
 * Passes finished recordings and edits of stored ones to the record store, and accounts at quit
 * for recordings it has not taken. saveRecording picks the outbox file or the in-memory copy and
 * hands it to StoreService. awaitAtQuit asks RecordingsInMemory what is still waiting, gives that
 * a bounded time on a pool thread, then notes and logs the rest with the two helpers at the top.
 * The record calls forward to the ZOVADBManager they are given, on the caller's thread.
 */
#include "RecordingStore.h"

#include "QuitBudget.h"

#include "Logging.h"
#include "OutboxReader.h"
#include "RecordingOutbox.h"
#include "RecordingsInMemory.h"
#include "StoreService.h"
#include "ZOVADBManager.h"

#include <QDir>
#include <QFileInfo>
#include <QThreadPool>

namespace {

// Why the store has not taken a recording, as the next start names it (HeldSaveNote).
QString whyNotStored()
{
    // Renewal is tested first, so it wins when a writer is also waiting for the lock; Time is what
    // remains when neither holds.
    const StoreService &store = StoreService::instance();
    if (store.renewing())
        return QStringLiteral("Renewal");
    if (store.writerWaitingForLock())
        return QStringLiteral("Held");
    return QStringLiteral("Time");
}

// The words compared here must match those of whyNotStored: one that is not matched reads as time
// having run out.
QString whyText(const QString &why)
{
    return why == QLatin1String("Renewal") ? QStringLiteral("the damaged record store was being renewed")
           : why == QLatin1String("Held")  ? QStringLiteral("another program held the record store")
                                           : QStringLiteral("the quit's time ran out before the record store took it");
}

} // namespace

void RecordingStore::saveRecording(const QString &outboxFile, RecordingSave inMemory, QObject *context,
                                   std::function<void(bool)> answered)
{
    // Any answer but Stored reaches the caller as false.
    auto answer = [answered = std::move(answered)](StoreService::SaveAnswer a) {
        answered(a == StoreService::SaveAnswer::Stored);
    };
    if (!outboxFile.isEmpty())
        StoreService::instance().saveRecording(outboxFile, context, std::move(answer));
    else
        StoreService::instance().saveRecording(std::move(inMemory), context, std::move(answer));
}

void RecordingStore::awaitAtQuit()
{
    const QString folder = RecordingOutbox::folder();
    // A deadline of 0 only polls, so a quit with nothing waiting starts no task.
    if (RecordingsInMemory::waitUntilStored(folder, QDeadlineTimer(0)).isEmpty())
        return;
    // The task captures the folder by value and not this object, since it can run on after
    // awaitAtQuit has returned.
    QThreadPool::globalInstance()->start([folder] {
        // Its share ends where the quit's budget leaves the rest to the store's own closing.
        const QDeadlineTimer share = QuitBudget::begun() ? QuitBudget::deadline(QuitBudget::StoreMs)
                                                         : QDeadlineTimer(QuitShareMs);
        const QStringList kept = RecordingsInMemory::waitUntilStored(folder, share);
        // Read once after the wait, so the files still kept all get the same reason, the one that
        // holds as the wait ends.
        const QString why = whyNotStored();
        for (const QString &file : kept) {
            // Without bytes there is no reader, and the log names the file instead of the
            // recording's title.
            const std::optional<QByteArray> bytes = RecordingsInMemory::bytesOf(file);
            const auto reader = bytes ? OutboxReader::fromBytes(*bytes) : nullptr;
            RecordingOutbox::noteKeptAtQuit(file, why);
            qCWarning(lcLive).noquote()
                << QStringLiteral("the recording \u201c%1\u201d was not in the record store when the quit's time for it "
                                  "ran out (%2): it is kept in %3 beside the store, and the next start saves it; until "
                                  "then a copy of sample.sqlite alone lacks it")
                       .arg(reader ? reader->header().title() : QFileInfo(file).fileName(), whyText(why),
                            QDir::toNativeSeparators(QFileInfo(file).path()));
        }
    });
}

bool RecordingStore::delEngineerRecordWithEngineerRecordID(ZOVADBManager &db, int32_t engineerRecordID)
{
    return db.delEngineerRecordWithEngineerRecordID(engineerRecordID);
}

std::vector<ZOVAEngineerRecordModel> RecordingStore::getEngineerRecordsByEngineerID(ZOVADBManager &db,
                                                                                   int32_t engineerID)
{
    return db.getEngineerRecordsByEngineerID(engineerID);
}

bool RecordingStore::modifyEngineerRecordCount(ZOVADBManager &db, int32_t engineerID,
                                               const std::optional<QString> &count)
{
    return db.modifyEngineerRecordCount(engineerID, count);
}

bool RecordingStore::modifyEnineerRecordFunction(ZOVADBManager &db, const std::optional<QString> &function,
                                                 int32_t engineerRecordID)
{
    return db.modifyEnineerRecordFunction(function, engineerRecordID);
}

RecordingStore &RecordingStore::database()
{
    static RecordingStore store;
    return store;
}
