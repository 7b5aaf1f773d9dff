#pragma once

#include <QGeoCoordinate>
#include <QObject>
#include <QPointer>

class QGeoPositionInfo;
class QGeoPositionInfoSource;

// The device position. By default Qt Positioning's default source, made on the first
// start so that a run that never asks for a position never talks to a location daemon.
// Without any source there is simply no position: starting is harmless and nothing is
// reported. Updates keep coming until stopped; callers that want one fix stop on the first.
class LocationService : public QObject
{
    Q_OBJECT
public:
    explicit LocationService(QObject *parent = nullptr);
    // Uses the given source (tests, or a chosen plugin) instead of the default one; the
    // service takes ownership.
    explicit LocationService(QGeoPositionInfoSource *source, QObject *parent = nullptr);
    ~LocationService() override;

    // The application's service, made on first use.
    static LocationService &sharedService();

    // False when no positioning source exists on this system.
    bool isAvailable();
    virtual void startUpdatingLocation();
    virtual void stopUpdatingLocation();
    bool isUpdating() const { return m_updating; }

signals:
    void didUpdateToLocation(const QGeoCoordinate &coordinate);

private:
    QGeoPositionInfoSource *source();
    void onPosition(const QGeoPositionInfo &info);

    QPointer<QGeoPositionInfoSource> m_source;
    bool m_triedDefault = false;
    bool m_updating = false;
};
