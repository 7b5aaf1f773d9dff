#pragma once

#include <QDateTime>
#include <QGeoPositionInfoSource>

// A position source that reports one fix when the test says so, and tells whether it runs.
class FixPositionSource : public QGeoPositionInfoSource
{
public:
    FixPositionSource() : QGeoPositionInfoSource(nullptr) {}
    QGeoPositionInfo lastKnownPosition(bool) const override { return {}; }
    PositioningMethods supportedPositioningMethods() const override { return AllPositioningMethods; }
    int minimumUpdateInterval() const override { return 0; }
    Error error() const override { return NoError; }
    void startUpdates() override { running = true; }
    void stopUpdates() override { running = false; }
    void requestUpdate(int) override {}
    void fix(double lat = 53.8, double lon = -1.55)
    {
        emit positionUpdated(QGeoPositionInfo(QGeoCoordinate(lat, lon), QDateTime::currentDateTimeUtc()));
    }
    bool running = false;
};
