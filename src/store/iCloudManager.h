#pragma once

#include "iCloudSynchronizer.h"

#include <QString>

// The user-facing database backup. shareManager() hands the manager out only while the
// switch "iCouldOn" is on. A sync that would replace the local database asks twice (alerts
// 100 and 101, answered on the main thread); any refusal uploads the local database instead.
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

    // The manager while the switch is on, else nullptr. Created (texts filled) on first use.
    static iCloudManager *shareManager();
    // Runs startSynchronizeData() of the manager on a worker thread when the switch is on.
    static void icloudBackupInBackground();
    // Asks for an upload of the store while the switch is on, without making the caller wait
    // for the copy: the request is noted on disk at once and taken in the background once
    // the event loop runs again. A quit, whose loop has ended, leaves it to the next start.
    static void askForBackup();
    // Takes in the background the upload an earlier run asked for and did not finish.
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
    // Uploads the local database; the version rises only when the upload succeeded.
    bool syn2iCloud();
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
    static void uploadInBackground();
};
