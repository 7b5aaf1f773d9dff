#include "ProjectPhotos.h"

#include "ImageLocalManager.h"
#include "LiveSupport.h"
#include "Logging.h"
#include "ProjectRules.h"
#include "TaskRunner.h"
#include "iCloudSynchronizer.h"

ProjectPhotos::ProjectPhotos(QObject *parent) : QObject(parent) {}

QPixmap ProjectPhotos::photo(const std::optional<QString> &key, const QString &fallback)
{
    const QString k = key.value_or(QString());
    const QImage local = k.isEmpty() ? QImage() : ImageLocalManager::GetImageFromLocal(k);
    const bool inCloud = local.isNull() && !k.isEmpty() && !m_fetching.contains(k) && !m_failed.contains(k)
                         && ImageLocalManager::iCloudHaveImage(k);
    switch (ProjectRules::photoSource(!local.isNull(), inCloud || m_fetching.contains(k))) {
    case ProjectRules::Photo::Local:
        return QPixmap::fromImage(local);
    case ProjectRules::Photo::Fetching:
        fetch(k);
        break;
    case ProjectRules::Photo::Fallback:
        break;
    }
    return LiveSupport::image(fallback);
}

void ProjectPhotos::fetch(const QString &key)
{
    if (m_fetching.contains(key))
        return;
    const QString name = ImageLocalManager::photoFileName(key);
    if (name.isEmpty())
        return;
    m_fetching.insert(key);
    TaskRunner::call<bool>(
        this, [name] { return iCloudSynchronizer::synchronizer().downloadDataFromiCloud(name).has_value(); },
        [this, key](bool ok) {
            m_fetching.remove(key);
            if (!ok) {
                // Not asked again while this screen lives: rows would refill forever.
                m_failed.insert(key);
                qCWarning(lcBrowse, "Projects: the photo %s did not come from the cloud folder", qPrintable(key));
            }
            // Later, so a row being filled is never filled again from inside itself.
            QMetaObject::invokeMethod(this, [this, key] { emit photoArrived(key); }, Qt::QueuedConnection);
        });
}
