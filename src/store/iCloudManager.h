#pragma once

#include "iCloudSynchronizer.h"

#include <QString>

// The user-facing database backup. shareManager() hands the manager out only while the
// switch "iCouldOn" is on. A sync that would replace the local database asks twice (alerts
// 100 and 101, answered on the main thread); any refusal uploads the local database instead.
//
// Entry points: on entering the background
//     if (auto *m = iCloudManager::shareManager()) m->syn2iCloud();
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
};
