#include "iCloudManager.h"

#include "Alert.h"
#include "AlertText.h"
#include "AppPaths.h"
#include "I18NDriver.h"
#include "Logging.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "SettingManager.h"
#include "UbiquityContainer.h"
#include "iCloudSynchronizer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QThreadPool>

#include <mutex>

iCloudManager *iCloudManager::shareManager()
{
    static iCloudManager *manager = [] {
        auto *m = new iCloudManager; // lives to the end of the process
        m->upDate18NUI();
        return m;
    }();
    return SettingManager::iCloudTurnOn() ? manager : nullptr;
}

void iCloudManager::icloudBackupInBackground()
{
    if (!shareManager())
        return;
    QThreadPool::globalInstance()->start([] {
        if (auto *m = shareManager())
            m->startSynchronizeData();
    });
}

QString iCloudManager::pendingBackupNotePath()
{
    return AppPaths::library() + QStringLiteral("/cloud-backup-pending");
}

void iCloudManager::uploadInBackground()
{
    QThreadPool::globalInstance()->start([] {
        if (auto *m = shareManager())
            m->syn2iCloud();
    });
}

void iCloudManager::askForBackup()
{
    if (!shareManager())
        return;
    // A store of a gigabyte takes many seconds to copy: never while the window or a quit waits.
    if (!UbiquityContainer::writeFileAtomically(pendingBackupNotePath(), QByteArray()))
        qCWarning(lcCloud) << "the asked cloud backup could not be noted for the next start";
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &iCloudManager::uploadInBackground, Qt::QueuedConnection);
}

void iCloudManager::takePendingBackup()
{
    if (shareManager() && QFileInfo::exists(pendingBackupNotePath())) {
        qCInfo(lcCloud) << "taking the cloud backup the last run asked for";
        uploadInBackground();
    }
}

void iCloudManager::upDate18NUI()
{
    I18NDriver &i18n = I18NDriver::defaultDriver();
    iCloudRequest = i18n.getString(QStringLiteral("iCloudManager_iCloudRequest"));
    confirmationRequest = i18n.getString(QStringLiteral("iCloudManager_confirmationRequest"));
    yes = i18n.getString(QStringLiteral("Ok_Title"));
    no = i18n.getString(QStringLiteral("Cancel_Title"));
}

bool iCloudManager::download()
{
    iCloudSynchronizer &engine = iCloudSynchronizer::synchronizer();
    bool ok = false;
    {
        std::lock_guard sync(engine.syncMutex());
        ok = engine.synchronizeDataFromiCloud();
        if (ok)
            engine.synchronizeVersion(false);
        else
            tellRestoreFailed(engine.lastRestoreOutcome());
    }
    // Told once the engine is free: whoever tells the person reads the restored store.
    if (ok)
        NotificationCenter::defaultCenter().post(Notifications::CloudRestored);
    return ok;
}

void iCloudManager::tellRestoreFailed(iCloudSynchronizer::RestoreOutcome outcome)
{
    using Outcome = iCloudSynchronizer::RestoreOutcome;
    I18NDriver &i18n = I18NDriver::defaultDriver();
    QString message;
    switch (outcome) {
    case Outcome::Restored:
        return;
    case Outcome::ForeignSchema:
        message = i18n.getString(QStringLiteral("iCloudManager_Restore_Foreign"));
        break;
    case Outcome::TooLarge:
        message = i18n.getString(QStringLiteral("iCloudManager_Restore_Too_Large"))
                      .arg(iCloudSynchronizer::synchronizer().sizeLimits().backup >> 20);
        break;
    case Outcome::NotDatabase:
        message = i18n.getString(QStringLiteral("iCloudManager_Restore_Damaged"));
        break;
    case Outcome::Unavailable:
    case Outcome::Failed:
        message = i18n.getString(QStringLiteral("iCloudManager_Restore_Failed"));
        break;
    }
    Alert::alert(i18n.getString(QStringLiteral("Warning_Title")), message, yes);
}

void iCloudManager::tellKeptBackups()
{
    I18NDriver &i18n = I18NDriver::defaultDriver();
    for (const QString &kept : iCloudSynchronizer::synchronizer().takeKeptBackups()) {
        const QFileInfo file(kept);
        Alert::alert(i18n.getString(QStringLiteral("Warning_Title")),
                     i18n.getString(QStringLiteral("iCloudManager_Backup_Kept"))
                         .arg(AlertText::path(file.fileName()),
                              AlertText::path(QDir::toNativeSeparators(file.absolutePath()))),
                     yes);
    }
}

bool iCloudManager::syn2iCloud()
{
    iCloudSynchronizer &engine = iCloudSynchronizer::synchronizer();
    std::lock_guard sync(engine.syncMutex());
    const bool ok = engine.synchronizeDataToiCloud();
    tellKeptBackups();
    // A version raised over a failed upload would claim data the cloud does not hold.
    if (ok) {
        engine.synchronizeVersion(true);
        QFile::remove(pendingBackupNotePath());
    } else if (engine.transfersStopped()) {
        qCDebug(lcCloud) << "database upload stopped for the quit; the backup version stays";
    } else {
        qCWarning(lcCloud) << "database upload failed; the backup version stays";
    }
    return ok;
}

void iCloudManager::startSynchronizeData()
{
    iCloudSynchronizer &engine = iCloudSynchronizer::synchronizer();
    int code = 0;
    {
        std::lock_guard sync(engine.syncMutex());
        if (!engine.checkiCloud())
            return;
        code = engine.checkVersion();
        if (code == iCloudSynchronizer::NoCloudVersion || code == iCloudSynchronizer::VersionsEqual) {
            const bool ok = engine.synchronizeDataToiCloud();
            qCDebug(lcCloud) << "==synchronizeDataToiCloud==:" << ok;
            tellKeptBackups();
            if (ok) {
                engine.synchronizeVersion(true);
                QFile::remove(pendingBackupNotePath());
            }
            return;
        }
    }
    if (code == iCloudSynchronizer::NoLocalVersion || code == iCloudSynchronizer::LocalOlder
        || code == iCloudSynchronizer::LocalNewer)
        ask(RequestTag, iCloudRequest);
}

void iCloudManager::ask(int tag, const QString &message)
{
    Alert::confirm(tag, message, yes, no, [this, tag](int index) { alertView(tag, index); });
}

void iCloudManager::alertView(int tag, int buttonIndex)
{
    // Answers come on the window's thread, and either choice copies the whole store: it runs
    // in the background (a quit stops it; the cloud folder keeps its whole old file), so the
    // window never waits.
    const auto inBackground = [this](bool (iCloudManager::*work)()) {
        QThreadPool::globalInstance()->start([this, work] { (this->*work)(); });
    };
    switch (tag) {
    case RequestTag:
        if (buttonIndex == 1)
            ask(ConfirmationTag, confirmationRequest);
        else
            inBackground(&iCloudManager::syn2iCloud);
        break;
    case ConfirmationTag:
        inBackground(buttonIndex == 1 ? &iCloudManager::download : &iCloudManager::syn2iCloud);
        break;
    default:
        break;
    }
}
