/*
 * Runs the app inside the test process against a simulated meter, and records the notifications it
 * posts. plugMeter registers the simulator with the shared accessory manager and sets the global
 * devicetype; launch then builds the delegate and waits for it. Both outlive a test case, so
 * TearDown puts them back.
 */
#include "AppFixture.h"

#include "Accessory.h"
#include "AccessoryManager.h"
#include "DeviceType.h"
#include "FreshStatePerCase.h"
#include "NotificationNames.h"
#include "ReadingRecord.h"
#include "ZPRMobileManager.h"
#include "ZovaResources.h"

#include <QCoreApplication>
#include <QTest>

QProcessEnvironment appEnvironment(const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZOVA_HOME"), home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A meter set in the developer's shell must not reach the child.
    env.remove(QStringLiteral("ZOVA_METER"));
    return env;
}

PostedNotes::PostedNotes()
{
    const QList<QLatin1StringView> names = {
        Notifications::MainReceiveName, Notifications::BluetoothConnected, Notifications::BluetoothDisconnected,
        Notifications::Cancel,          Notifications::SaveData,           Notifications::StartAutoRecord,
    };
    NotificationCenter &center = NotificationCenter::defaultCenter();
    for (QLatin1StringView name : names) {
        const QString text(name);
        // The observer keeps `this`, so the object must not move while registered. A payload other
        // than a ReadingRecord casts to null and is only counted.
        m_tokens.emplace_back(center.addObserver(text, [this, text](const std::any &object) {
            m_order << text;
            ++m_counts[text];
            if (const auto *record = std::any_cast<ReadingRecord>(&object))
                readings << *record;
        }));
    }
}

// Keeps repeats: after A, B, A, C, asking for C and A gives A, A, C.
QStringList PostedNotes::sequence(const QStringList &names) const
{
    QStringList out;
    for (const QString &name : m_order) {
        if (names.contains(name))
            out << name;
    }
    return out;
}

void AppFixture::SetUp()
{
    zovaInitResources();
    qunsetenv("ZOVA_METER");
    // Answers at once with the cancel button, so no alert waits for a click.
    Alert::setAnswerer([this](const Alert::Request &request) -> std::optional<int> {
        alerts << request;
        return request.cancelButtonIndex;
    });
}

void AppFixture::TearDown()
{
    // Goes first, while the answerer can still take alerts raised during destruction.
    app.reset();
    ZPRMobileManager::defaultManager().dismissCommunication();
    AccessoryManager &accessories = AccessoryManager::sharedAccessoryManager();
    accessories.clearConfiguredMeters();
    for (Accessory *accessory : accessories.connectedAccessories())
        accessories.accessoryLost(accessory);
    flushDeferredDeletes();
    Alert::setAnswerer({});
    devicetype = 0;
}

bool AppFixture::plugMeter(MeterSimProcess &meter, int model, const QString &name, int rate)
{
    // A failed start leaves devicetype and the configured meters untouched.
    if (!meter.startOnPty(model, rate))
        return false;
    devicetype = deviceTypeForAccessoryName(name);
    AccessoryManager::sharedAccessoryManager().addConfiguredMeter(MeterConfig{meter.firstLine(), name, {}});
    return true;
}

AppDelegate &AppFixture::launch(AppDelegate::LaunchOptions options)
{
    app = std::make_unique<AppDelegate>();
    // As the app launches: the window made over turns of the loop, whatever comes between them.
    options.inTurns = true;
    app->didFinishLaunchingWithOptions(options);
    // A timeout marks the test failed but still returns the delegate.
    EXPECT_TRUE(QTest::qWaitFor([this] { return app->isLaunchDone(); }, Timeout)) << "the launch did not end";
    return *app;
}

void AppFixture::flushDeferredDeletes()
{
    // processEvents alone leaves deleteLater objects alive here; null means every receiver.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
