#pragma once

#include "iCloudSynchronizer.h"

#include <QString>

#include <functional>

// The user-facing database backup. shareManager() hands the manager out only while the
// switch "iCouldOn" is on. A sync that would replace the local database asks twice (alerts
// 100 and 101, answered on the main thread); any refusal uploads the local database instead.
// An upload never writes over a cloud backup this app did not place last without asking:
// a sync offers its restore (100), a backup asked in the background asks whether to replace
// it (102); a replaced one is kept beside the new one and told.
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
    // The upload, its version and its note, under the engine's lock; where another backup is
    // there, asks `askTag` once the lock is let go.
    bool upload(iCloudSynchronizer::Replace replace, int askTag);
    static void uploadInBackground();
    // Runs `fn` on the main thread once the store's whole-file check is no longer pending.
    static void afterStoreCheck(std::function<void()> fn);
};
