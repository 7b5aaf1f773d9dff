/*
 * Drives the location service with a hand-operated position source: the test delivers coordinates,
 * a signal spy counts what the service passes on, and counters on the source show how often it was
 * really started and stopped. Positions may come through only between start and stop, and a
 * service given no source has to stay idle without failing.
 */
#include "LocationService.h"

#include <QGeoPositionInfoSource>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Emits a position on each deliver(), running or not, so any filtering seen in the tests is the
// service's own work.
class FakePositionSource : public QGeoPositionInfoSource
{
public:
    FakePositionSource() : QGeoPositionInfoSource(nullptr) {}
    QGeoPositionInfo lastKnownPosition(bool) const override { return {}; }
    PositioningMethods supportedPositioningMethods() const override { return AllPositioningMethods; }
    int minimumUpdateInterval() const override { return 0; }
    Error error() const override { return NoError; }
    void startUpdates() override { ++starts; running = true; }
    void stopUpdates() override { ++stops; running = false; }
    void requestUpdate(int) override {}
    void deliver(const QGeoCoordinate &c) { emit positionUpdated(QGeoPositionInfo(c, QDateTime::currentDateTimeUtc())); }

    int starts = 0;
    int stops = 0;
    bool running = false;
};

} // namespace

TEST(LocationServiceTest, ReportsPositionsOnlyWhileUpdating)
{
    auto *source = new FakePositionSource;
    LocationService service(source);
    QSignalSpy spy(&service, &LocationService::didUpdateToLocation);
    EXPECT_TRUE(service.isAvailable());

    source->deliver(QGeoCoordinate(1, 2));
    EXPECT_EQ(spy.count(), 0);

    service.startUpdatingLocation();
    // A repeated start must not reach the source again, so its counter stays at 1.
    service.startUpdatingLocation();
    EXPECT_EQ(source->starts, 1);
    // A default coordinate is invalid and must be dropped; the single signal counted below comes
    // from the next delivery.
    source->deliver(QGeoCoordinate());   // no fix yet
    source->deliver(QGeoCoordinate(51.5, -0.1));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].value<QGeoCoordinate>(), QGeoCoordinate(51.5, -0.1));

    service.stopUpdatingLocation();
    EXPECT_FALSE(source->running);
    source->deliver(QGeoCoordinate(3, 4));   // a late update after the stop
    EXPECT_EQ(spy.count(), 1);
    // Likewise a second stop is absorbed, leaving one stop at the source.
    service.stopUpdatingLocation();
    EXPECT_EQ(source->stops, 1);
}

TEST(LocationServiceTest, NoSourceMeansNoPosition)
{
    // The cast gives the null pointer its type, so the constructor taking a source is the one
    // called.
    LocationService service(static_cast<QGeoPositionInfoSource *>(nullptr));
    QSignalSpy spy(&service, &LocationService::didUpdateToLocation);
    EXPECT_FALSE(service.isAvailable());
    service.startUpdatingLocation();
    EXPECT_FALSE(service.isUpdating());
    service.stopUpdatingLocation();
    EXPECT_EQ(spy.count(), 0);
}
