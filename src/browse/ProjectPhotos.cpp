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
    if (!k.isEmpty() && !m_read.contains(k) && !m_missing.contains(k))
        read(k);
    const auto found = m_read.constFind(k);
    return found != m_read.cend() ? *found : LiveSupport::image(fallback);
}

void ProjectPhotos::read(const QString &key)
{
    if (m_reading.contains(key) || m_fetching.contains(key))
        return;
    m_reading.insert(key);
    struct Found
    {
        QImage image;
        bool inCloud = false;
    };
    const bool askCloud = !m_failed.contains(key);
    m_asking = true;
    TaskRunner::read<Found>(
        this,
        [key, askCloud](ZOVADBManager &) {
            Found found;
            found.image = ImageLocalManager::GetImageFromLocal(key);
            found.inCloud = found.image.isNull() && askCloud && ImageLocalManager::iCloudHaveImage(key);
            return found;
        },
        [this, key](Found found) {
            m_reading.remove(key);
            switch (ProjectRules::photoSource(!found.image.isNull(), found.inCloud)) {
            case ProjectRules::Photo::Local:
                m_read.insert(key, QPixmap::fromImage(found.image));
                // Asked from a row being filled, an answer given at once is shown by that row.
                if (!m_asking)
                    arrived(key);
                break;
            case ProjectRules::Photo::Fetching:
                fetch(key);
                break;
            case ProjectRules::Photo::Fallback:
                // Not read again while this screen lives: every arrival refills the rows.
                m_missing.insert(key);
                break;
            }
        });
    m_asking = false;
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
        this, [name](ZOVADBManager &) { return iCloudSynchronizer::synchronizer().downloadDataFromiCloud(name).has_value(); },
        [this, key](bool ok) {
            m_fetching.remove(key);
            if (!ok) {
                // Not asked again while this screen lives: rows would refill forever.
                m_failed.insert(key);
                qCWarning(lcBrowse, "Projects: the photo %s did not come from the cloud folder", qPrintable(key));
            }
            arrived(key);
        });
}

void ProjectPhotos::arrived(const QString &key)
{
    // Later, so a row being filled is never filled again from inside itself, and once for
    // the photos that came together.
    const bool first = m_arrived.isEmpty();
    m_arrived.insert(key);
    if (!first)
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            const QSet<QString> keys = std::exchange(m_arrived, {});
            emit photoArrived(keys);
        },
        Qt::QueuedConnection);
}
