/*
 * Brings the shared managers back to an unconfigured state before and after a test, so that tests
 * in one process do not see each other's meters. Both ends run the same reset and then the
 * deletions it may have queued.
 */
#include "LinkFixture.h"

#include "Accessory.h"
#include "AccessoryManager.h"
#include "BTDriver.h"
#include "DeviceType.h"
#include "PtyPair.h"
#include "ZPRMobileManager.h"

#include <QCoreApplication>

#include "ZovaResources.h"

namespace {
void reset()
{
    ZPRMobileManager &manager = ZPRMobileManager::defaultManager();
    manager.dismissCommunication();
    manager.setAccessoryDelegate(nullptr);
    manager.setDataDelegate(nullptr);
    manager.setSessionDelegate(nullptr);
    manager.setProtocolStr(QString());
    AccessoryManager &accessories = AccessoryManager::sharedAccessoryManager();
    accessories.clearConfiguredMeters();
    for (Accessory *accessory : accessories.connectedAccessories())
        accessories.accessoryLost(accessory);
    AccessoryManager::setBundleInfoPath(QString());
}
} // namespace

void LinkFixture::SetUp()
{
    zovaInitResources();
    reset();
    flushDeferredDeletes();
}

void LinkFixture::TearDown()
{
    devicetype = 0;
    reset();
    flushDeferredDeletes();
    PtyPair::releaseRetired();
}

void LinkFixture::plug(const QString &path, const QString &name)
{
    // Set before the meter is added, because adding it can connect it at once.
    devicetype = deviceTypeForAccessoryName(name);
    AccessoryManager::sharedAccessoryManager().addConfiguredMeter(MeterConfig{path, name, {}});
}

void LinkFixture::flushDeferredDeletes()
{
    // A null receiver covers the objects of this thread; the event type has to be named for
    // deferred deletions to run here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
