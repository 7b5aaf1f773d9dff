/*
 * Waits for the notification of a finished cloud restore, counts what the store now holds and
 * shows one alert. The observer only queues tell(), which reads the lists through TaskRunner and
 * then goes one of two ways: the counts become a message, or the reason of a failed read is logged
 * and shown instead.
 */
#include "CloudRestoreNotice.h"

#include "Alert.h"
#include "BaseDao.h"
#include "I18NDriver.h"
#include "Logging.h"
#include "NotificationNames.h"
#include "TaskRunner.h"
#include "ZOVADBManager.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

QString text(const char *key)
{
    return I18NDriver::defaultDriver().getString(QString::fromLatin1(key));
}

// The singular text is taken for exactly 1, so 0 uses the plural one.
QString counted(qsizetype n, const char *many, const char *one)
{
    // The store's lists stop at their cap: a count there may stand for more.
    const QString number = n >= BaseDao::kPageSize ? QString::number(BaseDao::kPageSize) + u'+' : QString::number(n);
    return text(n == 1 ? one : many).arg(number);
}

void show(const QString &message)
{
    Alert::alert(CloudRestoreNotice::title(), message, text("Ok_Title"));
}

} // namespace

void CloudRestoreNotice::install()
{
    // QPointer turns null once the notice is deleted with its parent, so the static never dangles;
    // repeated calls keep the one notice.
    static QPointer<CloudRestoreNotice> notice;
    if (!notice && QCoreApplication::instance())
        notice = new CloudRestoreNotice(QCoreApplication::instance());
}

CloudRestoreNotice::CloudRestoreNotice(QObject *parent)
    : QObject(parent)
{
    // Queued, so the posting code goes on at once and tell() runs later from this object's event
    // loop.
    m_restored = ObserverToken(NotificationCenter::defaultCenter().addObserver(
        QString(Notifications::CloudRestored),
        [this](const std::any &) { QMetaObject::invokeMethod(this, &CloudRestoreNotice::tell, Qt::QueuedConnection); }));
}

QString CloudRestoreNotice::title()
{
    return text("Cloud_Restored_Title");
}

QString CloudRestoreNotice::message(const Counts &counts)
{
    // One arg() call fills the three places in a single pass, so markers inside an inserted piece
    // stay as they are.
    return text("Cloud_Restored")
        .arg(counted(counts.recordings, "Cloud_Restored_Recordings", "Cloud_Restored_One_Recording"),
             counted(counts.projects, "Cloud_Restored_Projects", "Cloud_Restored_One_Project"),
             counted(counts.presets, "Cloud_Restored_Presets", "Cloud_Restored_One_Preset"));
}

void CloudRestoreNotice::tell()
{
    TaskRunner::read<Counts>(
        this,
        [](ZOVADBManager &store) {
            return Counts{qsizetype(store.getAllHistory().size()), qsizetype(store.getAllEngineers().size()),
                          qsizetype(store.getAllTools().size())};
        },
        [](Counts counts) { show(message(counts)); },
        [](const QString &reason) {
            // The restore itself is done: say so, and why nothing is counted.
            qCWarning(lcSettings).noquote() << "the restored record store could not be counted:" << reason;
            show(text("Cloud_Restored_Uncounted").arg(reason));
        });
}
