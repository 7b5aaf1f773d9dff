/*
 * Passes positions from a Qt positioning source on to didUpdateToLocation while updates are asked
 * for. The source is handed in at construction or created by source() on the first call that needs
 * it. Starting and stopping flip m_updating, and onPosition() drops whatever arrives while it is
 * false.
 */
#include "LocationService.h"

#include "Logging.h"

#include <QGeoPositionInfoSource>

LocationService::LocationService(QObject *parent)
    : QObject(parent)
{
}

// Marks the default as tried even when the given source is null, so source() then makes none and
// the service stays without a position.
LocationService::LocationService(QGeoPositionInfoSource *source, QObject *parent)
    : QObject(parent), m_source(source), m_triedDefault(true)
{
    if (source) {
        source->setParent(this);
        connect(source, &QGeoPositionInfoSource::positionUpdated, this, &LocationService::onPosition);
        connect(source, &QGeoPositionInfoSource::errorOccurred, this,
                [](QGeoPositionInfoSource::Error e) { qCWarning(lcPlatform) << "position source error" << e; });
    }
}

LocationService::~LocationService() = default;

LocationService &LocationService::sharedService()
{
    static LocationService service;
    return service;
}

QGeoPositionInfoSource *LocationService::source()
{
    if (!m_triedDefault) {
        // Set before the attempt, so a failed creation is not repeated and its message is logged
        // once.
        m_triedDefault = true;
        QGeoPositionInfoSource *made = QGeoPositionInfoSource::createDefaultSource(this);
        if (!made) {
            qCInfo(lcPlatform) << "no positioning source: recordings get no address";
            return nullptr;
        }
        m_source = made;
        connect(made, &QGeoPositionInfoSource::positionUpdated, this, &LocationService::onPosition);
        connect(made, &QGeoPositionInfoSource::errorOccurred, this,
                [](QGeoPositionInfoSource::Error e) { qCWarning(lcPlatform) << "position source error" << e; });
    }
    return m_source;
}

bool LocationService::isAvailable()
{
    return source() != nullptr;
}

void LocationService::startUpdatingLocation()
{
    QGeoPositionInfoSource *s = source();
    if (!s || m_updating)
        return;
    // Set before the call, since onPosition() would drop a position reported from within
    // startUpdates().
    m_updating = true;
    s->startUpdates();
}

void LocationService::stopUpdatingLocation()
{
    if (!m_updating)
        return;
    m_updating = false;
    // The QPointer turns null if the source has been deleted meanwhile.
    if (m_source)
        m_source->stopUpdates();
}

void LocationService::onPosition(const QGeoPositionInfo &info)
{
    // A source may still deliver one queued update after a stop; it is not asked for.
    if (!m_updating || !info.isValid() || !info.coordinate().isValid())
        return;
    emit didUpdateToLocation(info.coordinate());
}
