#pragma once

#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>

#include <optional>

// The photos of projects and project records as the list rows, the header and the overlay
// show them: the local file, or, while the cloud folder still has to deliver it, the
// placeholder (never a picture of another row) with one fetch started; photoArrived()
// tells the screen to fill its rows again once the fetch has ended.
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
    void photoArrived(const QString &key);

private:
    void fetch(const QString &key);
    QSet<QString> m_fetching;
    QSet<QString> m_failed;
};
