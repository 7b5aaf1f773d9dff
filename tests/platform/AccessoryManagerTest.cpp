/*
 * Runs AccessoryManager over plain files and checks the path from a DEVICE@NAME text to a
 * connected meter. A new manager reads its entries from ZOVA_METER and the preferences file, so a
 * case writes these before constructing it; later entries come through addConfiguredMeter(). A
 * look at the devices, made on adding, on refresh() or by the poll timer, turns files that appear
 * or vanish into connects and disconnects. Signals go out only after
 * registerForLocalNotifications(). The device probe and the bundle path are static, so whoever
 * replaces them has to put them back.
 */
#include "Accessory.h"
#include "AccessoryManager.h"
#include "AppPaths.h"
#include "LogCapture.h"

#include "ZovaResources.h"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Keeps the name as text at the moment of the call, so a case can check it later without touching
// the accessory again.
struct DisconnectLog : AccessoryDelegate
{
    void accessoryDidDisconnect(Accessory *accessory) override { names << accessory->name(); }
    QStringList names;
};

// Plain files stand in for devices here; the serial check is tested over ptys.
struct PlainFilesAsDevices
{
    // An empty optional means no failure, so with this probe an existing file is enough to count
    // as a meter.
    PlainFilesAsDevices()
    {
        AccessoryManager::setDeviceProbe([](const QString &) -> std::optional<SerialDeviceCheck::Failure> {
            return std::nullopt;
        });
    }
    // The probe is static and would otherwise stay in force for the cases that run afterwards.
    ~PlainFilesAsDevices() { AccessoryManager::setDeviceProbe({}); }
};

// Meters come from the environment, the settings file and the shared manager's list: each
// case starts without any and leaves none, so a meter one case configures never shows in the next.
class AccessoryManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    // Runs before and after each case. The variable and the file go before the shared manager is
    // asked for, so that if this call is what creates it, it finds neither of them; its list is
    // emptied last.
    static void clear()
    {
        qunsetenv("ZOVA_METER");
        QFile::remove(AppPaths::preferencesFile());
        AccessoryManager::sharedAccessoryManager().clearConfiguredMeters();
    }
};

// Makes an empty file, which is closed again on return. False means it could not be opened, for
// example because the folder is missing.
bool touch(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

TEST_F(AccessoryManagerTest, ParsesDeviceAtNameEntries)
{
    struct Case
    {
        const char *text;
        bool valid;
        const char *path;
        const char *name;
    };
    // The split is at the last @, so "/tmp/a@b@VK-7140B" gives the path "/tmp/a@b" and the name
    // "VK-7140B". Blanks around either part are dropped before the check for emptiness, which is
    // why "/dev/rfcomm0@   " is as invalid as "/dev/rfcomm0@".
    const Case cases[] = {
        {"/dev/rfcomm0@VK-7370", true, "/dev/rfcomm0", "VK-7370"},
        {"  /dev/ttyUSB0 @ VK-7380 ", true, "/dev/ttyUSB0", "VK-7380"},
        {"/tmp/a@b@VK-7140B", true, "/tmp/a@b", "VK-7140B"},
        {"@VK-7370", false, "", ""},
        {"/dev/rfcomm0@", false, "", ""},
        {"/dev/rfcomm0@   ", false, "", ""},
        {"/dev/rfcomm0", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<MeterConfig> meter = AccessoryManager::parseMeter(QString::fromLatin1(c.text));
        ASSERT_EQ(meter.has_value(), c.valid);
        if (meter) {
            EXPECT_EQ(meter->devicePath, QString::fromLatin1(c.path));
            EXPECT_EQ(meter->name, QString::fromLatin1(c.name));
        }
    }
}

TEST_F(AccessoryManagerTest, MalformedEntryIsLoggedAndSkipped)
{
    LogCapture log;
    AccessoryManager manager;
    EXPECT_FALSE(manager.addConfiguredMeter(QStringLiteral("no-name-here")));
    // The result counts the entries taken, here one of three. The null text is passed over without
    // a warning, so the two warnings expected below are for "no-name-here" and "@".
    EXPECT_EQ(manager.addConfiguredMeters({QStringLiteral("/dev/x@VK-7370"), QStringLiteral("@"), QString()}), 1);
    EXPECT_EQ(manager.configuredMeters().size(), 1);
    EXPECT_EQ(log.count(QStringLiteral("expected DEVICE@NAME")), 2);
}

TEST_F(AccessoryManagerTest, MetersComeFromEnvironmentAndSettingsFile)
{
    {
        // The block ends the life of the settings object, which writes the file; the manager built
        // below would otherwise find no list in it.
        QSettings settings(AppPaths::preferencesFile(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("meters"), QStringList{QStringLiteral("/dev/rfcomm1@VK-7260BT"),
                                                                QStringLiteral("/dev/rfcomm2@VK-715")});
    }
    // The blank after the first comma belongs to no path, and "broken" has no @, so this gives two
    // meters and one warning.
    qputenv("ZOVA_METER", "/dev/rfcomm0@VK-7370, /dev/ttyUSB3@VK-7140B,broken");
    LogCapture log;
    AccessoryManager manager;
    // The constructor has read the variable by now, so it can go without changing what this
    // manager holds.
    qunsetenv("ZOVA_METER");
    QStringList seen;
    for (const MeterConfig &meter : manager.configuredMeters())
        seen << meter.devicePath + QLatin1Char('@') + meter.name;
    // The order counts too: the meters of the environment come first, then those of the file, each
    // in the order written.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("/dev/rfcomm0@VK-7370"), QStringLiteral("/dev/ttyUSB3@VK-7140B"),
                                 QStringLiteral("/dev/rfcomm1@VK-7260BT"), QStringLiteral("/dev/rfcomm2@VK-715")}));
    EXPECT_TRUE(log.contains(QStringLiteral("broken")));
}

TEST_F(AccessoryManagerTest, SettingsEntryMayBeOneCommaSeparatedText)
{
    {
        QFile file(AppPaths::preferencesFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // In this format quotes make the value a single text instead of a list, and it must still
        // be read for meters.
        file.write("[General]\nmeters=\"/dev/rfcomm5@VK-7390\"\n");
    }
    AccessoryManager manager;
    ASSERT_EQ(manager.configuredMeters().size(), 1);
    EXPECT_EQ(manager.configuredMeters().first().name, QStringLiteral("VK-7390"));
}

// The list is read as plain text: what the settings format would take for a type escape
// ("@y", "@Invalid()", "@Variant(...)") is one bad entry, never the end of the whole list.
TEST_F(AccessoryManagerTest, HostileMeterListsKeepTheirGoodEntries)
{
    struct Case
    {
        const char *what;
        QByteArray ini;
        QStringList kept;
        int warned;
    };
    // A type escape such as "@Rect(1 2 3 4)" has nothing before its last @, so it fails like any
    // entry without a path and costs one warning, while "@@dev@VK-715" has the path "@@dev" and
    // passes. Character escapes are decoded before the split: "/dev/a\x40VK-7370" becomes
    // "/dev/a@VK-7370". Keys ahead of any section header count as [General], and of two equal keys
    // the later one replaces the earlier.
    const Case cases[] = {
        {"an entry starting with @", "[General]\nmeters=/dev/null@VK-7370, @y\n", {"/dev/null@VK-7370"}, 1},
        {"an invalid escape", "[General]\nmeters=@Invalid()\n", {}, 1},
        {"a variant escape", "[General]\nmeters=@Variant(\\0\\0\\0\\x7f), /dev/a@VK-715\n", {"/dev/a@VK-715"}, 1},
        {"a rect escape", "[General]\nmeters=@Rect(1 2 3 4),/dev/b@VK-7390\n", {"/dev/b@VK-7390"}, 1},
        {"a doubled @ is text", "meters=@@dev@VK-715\n", {"@@dev@VK-715"}, 0},
        {"quoted, one text", "[General]\nmeters=\"/dev/a@X, /dev/b@Y\"\n", {"/dev/a@X", "/dev/b@Y"}, 0},
        {"escapes read", "[General]\nmeters=/dev/a\\x40VK-7370, \"/dev/q\\\"@Z\"\n", {"/dev/a@VK-7370", "/dev/q\"@Z"}, 0},
        {"another section's key is not ours", "[Other]\nmeters=/dev/z@Q\n[General]\nmeters = /dev/a@R\r\n", {"/dev/a@R"}, 0},
        {"the last one counts", "meters=/dev/a@R\nmeters=/dev/b@S\n", {"/dev/b@S"}, 0},
        {"a comment is no key", "; meters=/dev/a@R\n", {}, 0},
    };
    PlainFilesAsDevices devices;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        {
            // The file has to be closed, and so written out, before the manager below reads it.
            // Truncating removes the text of the previous row.
            QFile file(AppPaths::preferencesFile());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(c.ini);
        }
        LogCapture log;
        AccessoryManager manager;
        QStringList seen;
        for (const MeterConfig &meter : manager.configuredMeters())
            seen << meter.devicePath + QLatin1Char('@') + meter.name;
        EXPECT_EQ(seen, c.kept);
        EXPECT_EQ(log.count(QStringLiteral("expected DEVICE@NAME")), c.warned) << log.lines().join('\n').toStdString();
    }
}

TEST_F(AccessoryManagerTest, ManyOrHugeBadEntriesAreWarnedAboutBriefly)
{
    // The first entry is a megabyte of x without any @. The 2000 short ones follow, and the single
    // good entry stands last, so it is found only if the reading goes on past all the bad ones.
    QByteArray ini = "[General]\nmeters=" + QByteArray(1 << 20, 'x') + ',';
    for (int i = 0; i < 2000; ++i)
        ini += "bad" + QByteArray::number(i) + ',';
    ini += "/dev/good@VK-7370\n";
    {
        QFile file(AppPaths::preferencesFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ini);
    }
    PlainFilesAsDevices devices;
    LogCapture log;
    AccessoryManager manager;
    ASSERT_EQ(manager.configuredMeters().size(), 1);
    EXPECT_EQ(manager.configuredMeters().first().devicePath, QStringLiteral("/dev/good"));
    // Ten named, the rest counted; no line carries the megabyte.
    EXPECT_EQ(log.count(QStringLiteral("expected DEVICE@NAME")), 10);
    // One huge and 2000 short entries make 2001 bad ones; less the ten named, 1991 remain.
    EXPECT_TRUE(log.contains(QStringLiteral("1991 more malformed meter entries")));
    for (const QString &line : log.lines())
        EXPECT_LT(line.size(), 400);
}

TEST_F(AccessoryManagerTest, PresentDeviceIsConnectedWithBundleProtocolNames)
{
    PlainFilesAsDevices devices;
    // The protocol names checked below come from the bundle list in the resources, since a
    // DEVICE@NAME text carries none.
    zovaInitResources();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rfcomm0"));
    ASSERT_TRUE(touch(path));
    AccessoryManager manager;
    manager.registerForLocalNotifications();
    // The spy has to be in place before the meter is added, because adding already looks for the
    // device and announces it without waiting for a poll.
    QSignalSpy connected(&manager, &AccessoryManager::accessoryConnected);
    manager.addConfiguredMeter(path + QStringLiteral("@VK-7370"));
    ASSERT_EQ(connected.size(), 1);
    const QList<Accessory *> list = manager.connectedAccessories();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.first()->name(), QStringLiteral("VK-7370"));
    EXPECT_EQ(list.first()->devicePath(), path);
    EXPECT_EQ(list.first()->protocolStrings(), QStringList{QStringLiteral("com.zova.meter.p1")});
    EXPECT_EQ(list.first()->manufacturer(), QString());
    EXPECT_GT(list.first()->connectionID(), 0u);
    manager.refresh();
    EXPECT_EQ(connected.size(), 1); // still the same meter
}

TEST_F(AccessoryManagerTest, MissingDeviceIsLoggedOnceAndVanishingDeviceDisconnects)
{
    PlainFilesAsDevices devices;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ttyUSB0"));
    LogCapture log;
    AccessoryManager manager;
    manager.registerForLocalNotifications();
    QSignalSpy connected(&manager, &AccessoryManager::accessoryConnected);
    QSignalSpy disconnected(&manager, &AccessoryManager::accessoryDisconnected);
    // This form brings its own protocol list, so the case needs no bundle resources.
    manager.addConfiguredMeter(MeterConfig{path, QStringLiteral("VK-7380"), {QStringLiteral("p")}});
    manager.refresh();
    manager.refresh();
    EXPECT_TRUE(manager.connectedAccessories().isEmpty());
    // Three looks, one on adding and two by refresh(), leave a single line in the log.
    EXPECT_EQ(log.count(QStringLiteral("not found at ") + path), 1);

    ASSERT_TRUE(touch(path));
    manager.refresh();
    ASSERT_EQ(connected.size(), 1);
    Accessory *first = manager.connectedAccessories().value(0);
    ASSERT_NE(first, nullptr);
    // The number is copied now, for comparison with the successor once this accessory has been
    // disconnected.
    const quint32 firstId = first->connectionID();
    DisconnectLog delegate;
    first->setDelegate(&delegate);

    ASSERT_TRUE(QFile::remove(path));
    // The second refresh shows that a device already gone is neither reported nor logged again.
    manager.refresh();
    manager.refresh();
    EXPECT_EQ(disconnected.size(), 1);
    EXPECT_EQ(delegate.names, QStringList{QStringLiteral("VK-7380")});
    EXPECT_TRUE(manager.connectedAccessories().isEmpty());
    EXPECT_EQ(log.count(QStringLiteral("not found at ") + path), 2); // once more after it went away

    ASSERT_TRUE(touch(path));
    manager.refresh();
    ASSERT_EQ(manager.connectedAccessories().size(), 1);
    // A device that comes back at the same path is a new connection with a new number, so a number
    // kept from before does not match it.
    EXPECT_NE(manager.connectedAccessories().first()->connectionID(), firstId);
}

TEST_F(AccessoryManagerTest, ReportsOnlyWhileRegistered)
{
    PlainFilesAsDevices devices;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("m"));
    ASSERT_TRUE(touch(path));
    AccessoryManager manager;
    QSignalSpy connected(&manager, &AccessoryManager::accessoryConnected);
    manager.addConfiguredMeter(path + QStringLiteral("@VK-7370"));
    // Without registration the meter is connected silently: no signal, yet the list has it.
    EXPECT_EQ(connected.size(), 0);
    EXPECT_EQ(manager.connectedAccessories().size(), 1); // listed all the same
    manager.registerForLocalNotifications();
    manager.unregisterForLocalNotifications();
    manager.removeConfiguredMeter(path);
    EXPECT_TRUE(manager.connectedAccessories().isEmpty());
}

TEST_F(AccessoryManagerTest, PollsOnceASecond)
{
    PlainFilesAsDevices devices;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rfcomm9"));
    AccessoryManager manager;
    manager.registerForLocalNotifications();
    manager.addConfiguredMeter(path + QStringLiteral("@VK-7370"));
    QSignalSpy connected(&manager, &AccessoryManager::accessoryConnected);
    // The file appears only after the meter was added, and nothing calls refresh() here, so the
    // signal can come only from the manager's own timer. The wait runs the event loop that the
    // timer needs, and three intervals leave room for a slow machine.
    ASSERT_TRUE(touch(path));
    EXPECT_TRUE(connected.wait(3 * AccessoryManager::pollIntervalMs));
}

TEST_F(AccessoryManagerTest, LostMeterTellsItsDelegateOnce)
{
    AccessoryManager manager;
    manager.registerForLocalNotifications();
    // This accessory is attached by hand and has no entry or device file, so only accessoryLost()
    // can end it here.
    auto *accessory = new Accessory;
    accessory->setName(QStringLiteral("VK-7370"));
    manager.attachAccessory(accessory);
    DisconnectLog delegate;
    accessory->setDelegate(&delegate);
    QSignalSpy disconnected(&manager, &AccessoryManager::accessoryDisconnected);
    manager.accessoryLost(accessory);
    // A second report of the same loss must change nothing.
    manager.accessoryLost(accessory);
    EXPECT_EQ(delegate.names.size(), 1);
    EXPECT_EQ(disconnected.size(), 1);
    // The object outlives its loss, so a pointer still held can be asked. It says it is not
    // connected and gives no session.
    EXPECT_FALSE(accessory->isConnected());
    EXPECT_EQ(accessory->openSession(QStringLiteral("p"), nullptr), nullptr);
}

TEST_F(AccessoryManagerTest, BundleListCanBeReplacedForTests)
{
    zovaInitResources();
    EXPECT_EQ(AccessoryManager::bundleSupportedProtocols(), QStringList{QStringLiteral("com.zova.meter.p1")});
    // With no readable file at this path the protocol list is empty, and the call still returns
    // normally.
    AccessoryManager::setBundleInfoPath(QStringLiteral("/nonexistent/Info.plist"));
    EXPECT_TRUE(AccessoryManager::bundleSupportedProtocols().isEmpty());
    // The path is static, so it is reset for the cases that follow.
    AccessoryManager::setBundleInfoPath(QString());
}
} // namespace
