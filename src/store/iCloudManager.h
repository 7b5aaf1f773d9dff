#pragma once

#include "iCloudSynchronizer.h"

#include <QString>

#include <QByteArray>
#include <QList>

#include <functional>
#include <mutex>

// The user-facing database backup. shareManager() hands the manager out only while the
// switch "iCouldOn" is on. A sync that would replace the local database asks twice (alerts
// 100 and 101, answered on the main thread). Declining a restore never replaces the backup:
// an upload never writes over a cloud backup this app did not place last without asking its
// own question, whether to replace it (102), asked once a run for that backup; a replaced one
// is kept beside the new one and told. A backup the store upkeep's verdict holds (a renewal
// that started empty or lost rows, CloudCopyVerdict) is first offered for restore (103, then
// 101) and replaced only with the person's yes (104), once a run.
//
// Entry points: on entering the background or quitting
//     iCloudManager::askForBackup();
// at each start, for a backup an earlier run asked for and did not take
//     iCloudManager::takePendingBackup();
// and for a screen's backup (on a worker thread)
//     iCloudManager::icloudBackupInBackground();
class iCloudManager
{
public:
    static constexpr int RequestTag = 100;
    static constexpr int ConfirmationTag = 101;
    static constexpr int ReplaceTag = 102;
    static constexpr int RenewedRestoreTag = 103;
    static constexpr int RenewedReplaceTag = 104;

    // The manager while the switch is on, else nullptr. Created (texts filled) on first use.
    static iCloudManager *shareManager();
    // Runs startSynchronizeData() of the manager on a worker thread when the switch is on.
    static void icloudBackupInBackground();
    // Asks for an upload of the store while the switch is on, without making the caller wait
    // for the copy or the disk: the request is noted off the caller's thread and taken in the
    // background once the event loop runs again. A quit, whose loop has ended, leaves it to
    // the next start (which also takes it when the note did not reach the disk: the store
    // changed since its last upload).
    static void askForBackup();
    // Takes in the background the upload an earlier run asked for and did not finish, once
    // the store's whole-file check has passed (or renewed it); removes the unfinished uploads
    // of earlier runs from the cloud folder.
    static void takePendingBackup();
    // The note that an upload was asked for and has not succeeded since.
    static QString pendingBackupNotePath();
    // Backups asked while the store's check was pending that have not been started since:
    // each is taken on the main thread's loop once the check is no longer pending.
    static int backupsAwaitingCheck();

    // Fills the four texts from the localisation tables.
    void upDate18NUI();
    // Replaces the local database by the cloud copy and takes over the cloud's version, then
    // posts Notifications::CloudRestored; a copy that is refused or cannot be read is told,
    // and nothing local changes.
    bool download();
    // The sync with confirmation.
    void startSynchronizeData();
    // Uploads the local database over a backup this app placed last (else asks, 102); the
    // version rises only when the upload succeeded.
    bool syn2iCloud();
    // The same where the person agreed to replace another backup: it is kept beside.
    bool replaceCloudBackup();
    // The same where the person chose this computer's data over the backup a renewal holds.
    bool replaceAfterRenewal();
    // Forgets which backups this run has asked about (a new run; tests).
    void forgetQuestions();
    // The answer to alert `tag`: button 1 is "yes", anything else "no".
    void alertView(int tag, int buttonIndex);

    QString iCloudRequest;
    QString confirmationRequest;
    QString yes;
    QString no;

private:
    iCloudManager() = default;
    void ask(int tag, const QString &message);
    void tellRestoreFailed(iCloudSynchronizer::RestoreOutcome outcome);
    // Says where an upload kept the cloud backup it would otherwise have written over.
    void tellKeptBackups();
    void tellMissingPhotos();
    // Which question an upload the engine refused leads to.
    enum class Asking {
        Background,      // another backup: whether to replace it (102); held: restore (103)
        Sync,            // another backup: restore (100); held: restore (103)
        RestoreDeclined, // the person declined its restore: whether to replace it (102, 104)
    };
    // The upload, its version and its note, under the engine's lock; where the backup there
    // may not be replaced, asks as `asking` says once the lock is let go.
    bool upload(iCloudSynchronizer::Replace replace, Asking asking);
    // The next question after a declined restore, off the window's thread.
    bool afterRestoreDeclined();
    // Whether `question` was not asked yet in this run (noted as asked now); a question a
    // declined restore leads to is asked all the same.
    bool firstAsking(const QByteArray &question, Asking asking);
    static void uploadInBackground();
    // Which backup the questions about another backup are about (its fingerprint, version).
    static QByteArray otherBackupQuestion();

    std::mutex m_questionsMutex;
    QList<QByteArray> m_asked;
    // Runs `fn` on the main thread once the store's whole-file check is no longer pending.
    static void afterStoreCheck(std::function<void()> fn);
};
