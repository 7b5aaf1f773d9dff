#pragma once

#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>

#include <optional>

// The photos of projects and project records as the list rows, the header and the overlay
// show them: the local file, or, while it is read or the cloud folder still has to deliver
// it, the placeholder (never a picture of another row). Files are read and fetched on the
// store's worker, never on the main thread; photoArrived() tells the screen to fill its rows
// again once photo reads or fetches have ended. What was read once, a photo or its absence,
// is kept while the screen lives.
class ProjectPhotos : public QObject
{
    Q_OBJECT
public:
    explicit ProjectPhotos(QObject *parent = nullptr);

    // The picture for `key`, or the image named `fallback` when there is none yet.
    QPixmap photo(const std::optional<QString> &key, const QString &fallback);
    // True while a fetch for the key runs.
    bool isFetching(const QString &key) const { return m_fetching.contains(key); }

signals:
    // The photos read or fetched since the last time (one signal for those that came together).
    void photoArrived(const QSet<QString> &keys);

private:
    void read(const QString &key);
    void fetch(const QString &key);
    void arrived(const QString &key);
    QHash<QString, QPixmap> m_read;
    QSet<QString> m_missing;   // no file, and none to come from the cloud folder
    QSet<QString> m_reading;
    QSet<QString> m_arrived;
    QSet<QString> m_fetching;
    QSet<QString> m_failed;
    bool m_asking = false;   // an answer given while asking came at once (a synchronous runner)
};
