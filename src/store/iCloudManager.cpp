#include "iCloudManager.h"

#include "Alert.h"
#include "AlertText.h"
#include "AppPaths.h"
#include "CloudCopyVerdict.h"
#include "PlacedBackupNote.h"
#include "I18NDriver.h"
#include "Logging.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "SettingManager.h"
#include "StoreService.h"
#include "UbiquityContainer.h"
#include "iCloudSynchronizer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <QThreadPool>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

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
    // Nor does the note wait for the disk (a quit on a busy disk would): it is made on a thread
    // of its own that the quit does not wait for, and a note that never reached the disk is
    // made good at the next start, which compares the store with what was uploaded.
    const QByteArray note = QFile::encodeName(pendingBackupNotePath());
    std::thread([note] {
        const int fd = ::open(note.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
    }).detach();
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &iCloudManager::uploadInBackground, Qt::QueuedConnection);
}

namespace {

std::atomic<int> awaitingCheck{0};

// Looked at again from the main thread's loop until the check is no longer pending; a quit
// ends the wait with the loop.
void lookAgainAfterCheck(std::function<void()> fn)
{
    QTimer::singleShot(250, QCoreApplication::instance(), [fn = std::move(fn)]() mutable {
        if (StoreService::instance().checkPending()) {
            lookAgainAfterCheck(std::move(fn));
            return;
        }
        // Counted out as it starts: what it starts is then on its way (a worker's task).
        --awaitingCheck;
        fn();
    });
}

} // namespace

int iCloudManager::backupsAwaitingCheck()
{
    return awaitingCheck.load();
}

void iCloudManager::afterStoreCheck(std::function<void()> fn)
{
    if (!StoreService::instance().checkPending()) {
        fn();
        return;
    }
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    ++awaitingCheck;
    QMetaObject::invokeMethod(
        app, [fn = std::move(fn)]() mutable { lookAgainAfterCheck(std::move(fn)); }, Qt::QueuedConnection);
}

void iCloudManager::takePendingBackup()
{
    if (!shareManager())
        return;
    static std::once_flag swept;
    std::call_once(swept, [] {
        QThreadPool::globalInstance()->start([] { iCloudSynchronizer::synchronizer().sweepUnfinishedUploads(); });
    });
    // A store that may be damaged is never copied over its sound backup: first its check.
    afterStoreCheck([] {
        // Asked by the upkeep and by a backup that waited for the check alike: taken once,
        // and asks once.
        static std::atomic<bool> taking{false};
        if (taking.exchange(true))
            return;
        QThreadPool::globalInstance()->start([] {
            const auto done = qScopeGuard([] { taking = false; });
            if (!shareManager())
                return;
            const bool asked = QFileInfo::exists(pendingBackupNotePath());
            const bool held = CloudCopyVerdict::held().has_value();
            if (!asked && !held && !iCloudSynchronizer::synchronizer().storeChangedSinceUpload())
                return;
            qCInfo(lcCloud) << (held    ? "the cloud backup is held for the renewed store; offering it"
                                : asked ? "taking the cloud backup the last run asked for"
                                        : "the store changed since its last cloud backup; taking one");
            if (auto *m = shareManager())
                m->syn2iCloud();
        });
    });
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
    if (ok) {
        NotificationCenter::defaultCenter().post(Notifications::CloudRestored);
        tellMissingPhotos();
    }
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
    using Reason = iCloudSynchronizer::KeptReason;
    for (const iCloudSynchronizer::KeptBackup &kept : iCloudSynchronizer::synchronizer().takeKeptBackups()) {
        const QFileInfo file(kept.path);
        const char *key = kept.reason == Reason::Refused ? "iCloudManager_Backup_Kept"
                          : kept.reason == Reason::Renewed ? "iCloudManager_Backup_Kept_Renewed"
                                                           : "iCloudManager_Backup_Kept_Other";
        Alert::alert(i18n.getString(QStringLiteral("Warning_Title")),
                     i18n.getString(QString::fromLatin1(key))
                         .arg(AlertText::path(file.fileName()),
                              AlertText::path(QDir::toNativeSeparators(file.absolutePath()))),
                     yes);
    }
}

void iCloudManager::tellMissingPhotos()
{
    const QStringList missing = iCloudSynchronizer::synchronizer().takeMissingPhotos();
    if (missing.isEmpty())
        return;
    I18NDriver &i18n = I18NDriver::defaultDriver();
    QStringList names;
    for (const QString &name : missing)
        names << AlertText::path(name);
    Alert::alert(i18n.getString(QStringLiteral("Warning_Title")),
                 i18n.getString(QStringLiteral("iCloudManager_Restore_Photos_Missing")).arg(names.join(QStringLiteral(", "))),
                 yes);
}

QByteArray iCloudManager::otherBackupQuestion()
{
    iCloudSynchronizer &engine = iCloudSynchronizer::synchronizer();
    const QString target = engine.iCloudURL(iCloudSynchronizer::DatabaseName).value_or(QString());
    return PlacedBackupNote::fingerprintOf(target) + ':' + QByteArray::number(engine.iCloudVersion());
}

bool iCloudManager::firstAsking(const QByteArray &question, Asking asking)
{
    std::lock_guard lock(m_questionsMutex);
    const bool first = !m_asked.contains(question);
    if (first)
        m_asked << question;
    else if (asking != Asking::RestoreDeclined)
        qCInfo(lcCloud) << "the cloud backup stays as it is; its question was asked in this run already";
    return first || asking == Asking::RestoreDeclined;
}

void iCloudManager::forgetQuestions()
{
    std::lock_guard lock(m_questionsMutex);
    m_asked.clear();
}

bool iCloudManager::upload(iCloudSynchronizer::Replace replace, Asking asking)
{
    iCloudSynchronizer &engine = iCloudSynchronizer::synchronizer();
    using Refusal = iCloudSynchronizer::UploadRefusal;
    Refusal refusal = Refusal::None;
    bool ok = false;
    {
        std::lock_guard sync(engine.syncMutex());
        ok = engine.synchronizeDataToiCloud(replace);
        qCDebug(lcCloud) << "==synchronizeDataToiCloud==:" << ok;
        tellKeptBackups();
        // A version raised over a failed upload would claim data the cloud does not hold.
        if (ok) {
            engine.synchronizeVersion(true);
            QFile::remove(pendingBackupNotePath());
            return true;
        }
        refusal = engine.lastUploadRefusal();
    }
    I18NDriver &i18n = I18NDriver::defaultDriver();
    switch (refusal) {
    case Refusal::RenewalHeld:
        if (asking == Asking::RestoreDeclined) {
            if (firstAsking("104", asking))
                ask(RenewedReplaceTag, i18n.getString(QStringLiteral("iCloudManager_Renewed_Replace")));
        } else if (firstAsking("103", asking)) {
            const CloudCopyVerdict::Held held = CloudCopyVerdict::held().value_or(CloudCopyVerdict::Held{true});
            const bool counted = held.readingsLost > 0 || held.recordingsLost > 0;
            ask(RenewedRestoreTag,
                held.startedEmpty ? i18n.getString(QStringLiteral("iCloudManager_Renewed_Empty"))
                : counted         ? i18n.getString(QStringLiteral("iCloudManager_Renewed_Lost"))
                                        .arg(QString::number(held.readingsLost), QString::number(held.recordingsLost))
                                  : i18n.getString(QStringLiteral("iCloudManager_Renewed_Other")));
        }
        break;
    case Refusal::OtherBackup:
        if (asking == Asking::Sync) {
            if (firstAsking("100:" + otherBackupQuestion(), asking))
                ask(RequestTag, iCloudRequest);
        } else if (firstAsking("102:" + otherBackupQuestion(), asking)) {
            const int other = engine.iCloudVersion();
            const QString which = other >= 0 ? i18n.getString(QStringLiteral("iCloudManager_Other_Version")).arg(other)
                                             : i18n.getString(QStringLiteral("iCloudManager_Other_No_Version"));
            ask(ReplaceTag, i18n.getString(QStringLiteral("iCloudManager_Replace_Other")).arg(which));
        }
        break;
    case Refusal::CheckPending:
        // Taken once the check has passed, from the store it passed or renewed.
        if (!UbiquityContainer::writeFileAtomically(pendingBackupNotePath(), QByteArray()))
            qCWarning(lcCloud) << "the asked cloud backup could not be noted for the next start";
        afterStoreCheck(&iCloudManager::takePendingBackup);
        break;
    default:
        if (engine.transfersStopped())
            qCDebug(lcCloud) << "database upload stopped for the quit; the backup version stays";
        else
            qCWarning(lcCloud) << "database upload failed; the backup version stays";
        break;
    }
    return false;
}

bool iCloudManager::syn2iCloud()
{
    return upload(iCloudSynchronizer::Replace::OwnOnly, Asking::Background);
}

bool iCloudManager::replaceCloudBackup()
{
    return upload(iCloudSynchronizer::Replace::KeepOther, Asking::Background);
}

bool iCloudManager::replaceAfterRenewal()
{
    return upload(iCloudSynchronizer::Replace::AfterRenewal, Asking::Background);
}

bool iCloudManager::afterRestoreDeclined()
{
    // "Do not restore" is no "replace": a backup this app may not replace gets its own question.
    return upload(iCloudSynchronizer::Replace::OwnOnly, Asking::RestoreDeclined);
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
    }
    // A backup there that this app did not place last (one without a version file
    // included) is offered for the restore before anything is written over it.
    if (code == iCloudSynchronizer::NoCloudVersion || code == iCloudSynchronizer::VersionsEqual) {
        upload(iCloudSynchronizer::Replace::OwnOnly, Asking::Sync);
        return;
    }
    if ((code == iCloudSynchronizer::NoLocalVersion || code == iCloudSynchronizer::LocalOlder
         || code == iCloudSynchronizer::LocalNewer)
        && firstAsking("100:" + otherBackupQuestion(), Asking::Sync))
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
    // A declined restore leaves the backup there as it is: replacing it is asked on its own.
    case RequestTag:
    case RenewedRestoreTag:
        if (buttonIndex == 1)
            ask(ConfirmationTag, confirmationRequest);
        else
            inBackground(&iCloudManager::afterRestoreDeclined);
        break;
    case ConfirmationTag:
        inBackground(buttonIndex == 1 ? &iCloudManager::download : &iCloudManager::afterRestoreDeclined);
        break;
    case ReplaceTag:
    case RenewedReplaceTag:
        if (buttonIndex == 1) {
            inBackground(tag == ReplaceTag ? &iCloudManager::replaceCloudBackup : &iCloudManager::replaceAfterRenewal);
        } else {
            // One the renewal holds is asked about again at the next start.
            qCInfo(lcCloud) << "the cloud backup stays as it is; the asked backup is dropped";
            QFile::remove(pendingBackupNotePath());
        }
        break;
    default:
        break;
    }
}
