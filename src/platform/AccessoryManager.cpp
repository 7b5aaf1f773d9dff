/*
 * Watches configured device paths and keeps an Accessory for each one that exists and passes a
 * probe. Entries come from the environment, the preferences file or callers, and a timer runs
 * refresh(), which sends each through poll(). connectAccessory() and disconnectAccessory() handle
 * the list of live meters, and they emit their signals only while registered; accessoryUnavailable
 * is emitted regardless. Receivers may change the configuration from inside a signal, so a
 * reference into m_watched must not be used after one is emitted.
 */
#include "AccessoryManager.h"

#include "Accessory.h"
#include "AlertText.h"
#include "AppPaths.h"
#include "Bundle.h"
#include "Logging.h"
#include "PropertyList.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <cctype>

namespace {
QString &bundleInfoOverride()
{
    static QString path;
    return path;
}

AccessoryManager::DeviceProbe &deviceProbe()
{
    static AccessoryManager::DeviceProbe probe;
    return probe;
}

// Malformed entries warned about one by one; past this many, one line counts the rest.
constexpr int WarnedEntries = 10;

void warnMalformed(const QString &text)
{
    qCWarning(lcPlatform).noquote() << "ignoring meter entry" << AlertText::elided(text.trimmed())
                                    << "- expected DEVICE@NAME";
}

// One value of an INI line as the settings format writes it: double quotes removed and
// backslash escapes read; nothing else (a leading '@' included) has a meaning.
QString unescapedIniValue(QStringView raw)
{
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        if (c == u'"')
            continue;
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (c != u'\\' || i + 1 >= raw.size()) {
            out += c;
            continue;
        }
        const QChar e = raw[++i];
        switch (e.unicode()) {
        case u'n': out += u'\n'; break;
        case u't': out += u'\t'; break;
        case u'r': out += u'\r'; break;
        case u'x': {
            // Reads up to four hex digits after the x: "\x20acZ" gives the character U+20AC and
            // then Z. Setting i to the last digit lets the loop's own step land on the Z. With no
            // digit at all, the x itself is kept.
            qsizetype end = i + 1;
            while (end < raw.size() && end < i + 5 && std::isxdigit(static_cast<unsigned char>(raw[end].toLatin1())))
                ++end;
            if (end == i + 1) {
                out += e;
                break;
            }
            out += QChar(char16_t(raw.sliced(i + 1, end - i - 1).toUShort(nullptr, 16)));
            i = end - 1;
            break;
        }
        default: out += e; break;
        }
    }
    return out;
}
} // namespace

AccessoryManager &AccessoryManager::sharedAccessoryManager()
{
    static AccessoryManager manager;
    // The shared manager outlives the application object; its timer must not.
    static const bool hooked = [] {
        if (QCoreApplication::instance())
            qAddPostRoutine([] { manager.m_pollTimer.stop(); });
        return true;
    }();
    (void)hooked;
    return manager;
}

AccessoryManager::AccessoryManager(QObject *parent) : QObject(parent)
{
    m_pollTimer.setInterval(pollIntervalMs);
    connect(&m_pollTimer, &QTimer::timeout, this, &AccessoryManager::refresh);
    // Meters are polled as they are added, so devices already present are connected before the
    // constructor returns. No receiver can hear signals that early; connectedAccessories() and
    // unavailableMeters() give the state reached.
    loadConfiguredMeters();
    m_pollTimer.start();
}

AccessoryManager::~AccessoryManager()
{
    m_pollTimer.stop();
    // Delegates are cleared in a pass of their own, before the first accessory is deleted. Entries
    // whose object is already gone read as null.
    for (const QPointer<Accessory> &accessory : std::as_const(m_connected)) {
        if (accessory)
            accessory->setDelegate(nullptr);
    }
    for (const QPointer<Accessory> &accessory : std::as_const(m_connected))
        delete accessory.data();
}

QList<Accessory *> AccessoryManager::connectedAccessories() const
{
    QList<Accessory *> list;
    for (const QPointer<Accessory> &accessory : m_connected) {
        if (accessory && accessory->isConnected())
            list << accessory.data();
    }
    return list;
}

void AccessoryManager::registerForLocalNotifications()
{
    m_registered = true;
}

void AccessoryManager::unregisterForLocalNotifications()
{
    m_registered = false;
}

// Splits at the last '@', so the device path may contain one and the name may not:
// "/dev/a@1@Bench" gives "/dev/a@1" and "Bench". A missing '@' or one at either end is refused, as
// is a part that is blank after trimming. No protocol names are set here.
std::optional<MeterConfig> AccessoryManager::parseMeter(const QString &text)
{
    const QString trimmed = text.trimmed();
    const qsizetype at = trimmed.lastIndexOf(QLatin1Char('@'));
    if (at <= 0 || at == trimmed.size() - 1)
        return std::nullopt;
    MeterConfig meter;
    meter.devicePath = trimmed.left(at).trimmed();
    meter.name = trimmed.mid(at + 1).trimmed();
    if (meter.devicePath.isEmpty() || meter.name.isEmpty())
        return std::nullopt;
    return meter;
}

bool AccessoryManager::addConfiguredMeter(const QString &text)
{
    const std::optional<MeterConfig> meter = parseMeter(text);
    if (!meter) {
        warnMalformed(text);
        return false;
    }
    addConfiguredMeter(*meter);
    return true;
}

// The device path identifies an entry, so a path is watched at most once. Adding an identical
// entry again just polls it now.
void AccessoryManager::addConfiguredMeter(const MeterConfig &meter)
{
    for (Watched &watched : m_watched) {
        if (watched.meter.devicePath == meter.devicePath) {
            if (watched.meter == meter) {
                poll(watched);
                return;
            }
            // A new name or protocol list is a different meter on the same device.
            if (watched.accessory)
                disconnectAccessory(watched.accessory);
            watched.meter = meter;
            // Without this, the meter under its new name would not be reported when it fails for
            // the same reason as the old one.
            watched.failure.reset();
            poll(watched);
            return;
        }
    }
    m_watched.append(Watched{meter, nullptr, std::nullopt});
    qCDebug(lcPlatform).noquote() << "meter" << AlertText::elided(meter.name) << "configured at"
                                  << AlertText::elided(meter.devicePath);
    // Polls the stored element, since poll() writes the accessory and the failure into it.
    poll(m_watched.last());
}

// Blank texts count neither as accepted nor as malformed, so a trailing comma is harmless. With 12
// malformed entries, ten are warned about singly and the last line counts 2. The result includes
// entries for devices that were already configured.
int AccessoryManager::addConfiguredMeters(const QStringList &texts)
{
    int accepted = 0;
    int malformed = 0;
    for (const QString &text : texts) {
        if (text.trimmed().isEmpty())
            continue;
        if (const std::optional<MeterConfig> meter = parseMeter(text)) {
            addConfiguredMeter(*meter);
            ++accepted;
        } else if (++malformed <= WarnedEntries) {
            warnMalformed(text);
        }
    }
    if (malformed > WarnedEntries)
        qCWarning(lcPlatform) << "ignoring" << malformed - WarnedEntries << "more malformed meter entries";
    return accepted;
}

// The file is read after the environment, so for a device named in both, the file's entry replaces
// the other.
void AccessoryManager::loadConfiguredMeters()
{
    const QString environment = qEnvironmentVariable("ZOVA_METER");
    if (!environment.trimmed().isEmpty())
        addConfiguredMeters(environment.split(QLatin1Char(',')));

    // Read as text, not through the settings store: its type escapes would drop the list.
    QFile file(AppPaths::preferencesFile());
    if (file.open(QIODevice::ReadOnly))
        addConfiguredMeters(meterEntries(file.readAll()));
}

// A line such as meters="/dev/ttyUSB0@Bench, /dev/rfcomm0@Field" gives two entries, whose outer
// spaces parseMeter() trims. The split at commas comes after unescaping, so neither a path nor a
// name can contain a comma. Without the key the list is empty.
QStringList AccessoryManager::meterEntries(const QByteArray &iniText)
{
    const QString text = QString::fromUtf8(iniText);
    bool general = true;   // keys before any section are the general ones
    // A view into `text`, which must therefore live until the value has been unescaped.
    std::optional<QStringView> value;
    for (QStringView line : QStringView(text).split(u'\n')) {
        // Also removes the carriage return of files with Windows line ends, which would otherwise
        // spoil the section comparison.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            general = line == u"[General]";
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (general && equals > 0 && line.first(equals).trimmed() == u"meters")
            value = line.sliced(equals + 1).trimmed();   // the last one counts, as for the store
    }
    if (!value)
        return {};
    return unescapedIniValue(*value).split(u',');
}

void AccessoryManager::removeConfiguredMeter(const QString &devicePath)
{
    for (qsizetype i = 0; i < m_watched.size(); ++i) {
        if (m_watched[i].meter.devicePath == devicePath) {
            const QPointer<Accessory> accessory = m_watched[i].accessory;
            // The entry goes before the accessory is disconnected, so receivers no longer find the
            // meter configured, and a poll they trigger cannot connect it again.
            m_watched.removeAt(i);
            if (accessory)
                disconnectAccessory(accessory);
            return;
        }
    }
}

void AccessoryManager::clearConfiguredMeters()
{
    while (!m_watched.isEmpty())
        removeConfiguredMeter(m_watched.first().meter.devicePath);
}

QList<MeterConfig> AccessoryManager::configuredMeters() const
{
    QList<MeterConfig> meters;
    for (const Watched &watched : m_watched)
        meters << watched.meter;
    return meters;
}

// Takes ownership of an accessory made elsewhere. It gets no entry in m_watched, so polling
// neither checks nor drops it; it leaves through accessoryLost().
void AccessoryManager::attachAccessory(Accessory *accessory)
{
    if (!accessory || m_connected.contains(accessory))
        return;
    accessory->setParent(this);
    connectAccessory(accessory);
}

// Unknown or already dropped accessories are ignored, so a late queued report does no harm. For a
// watched meter the entry stays, and the next poll probes the device again.
void AccessoryManager::accessoryLost(Accessory *accessory)
{
    if (accessory && m_connected.contains(accessory))
        disconnectAccessory(accessory);
}

void AccessoryManager::refresh()
{
    // poll() may report to observers that change the configuration; walk a snapshot.
    const QList<MeterConfig> meters = configuredMeters();
    for (const MeterConfig &meter : meters) {
        // Each path is looked up afresh, because a poll may have removed or moved entries. The
        // break after poll() matters for the same reason: the loop must not go on over a changed
        // list.
        for (Watched &watched : m_watched) {
            if (watched.meter.devicePath == meter.devicePath) {
                poll(watched);
                break;
            }
        }
    }
}

// Brings one entry in line with its device. Present with an accessory needs nothing, so a
// connected device is not probed again; present without one is probed and then connected or
// recorded as failed; absent is recorded as missing and its accessory dropped.
void AccessoryManager::poll(Watched &watched)
{
    // An accessory disconnected by other means is forgotten, so a device that is still there gets
    // a new one.
    if (watched.accessory && !watched.accessory->isConnected())
        watched.accessory = nullptr;
    const bool present = QFileInfo::exists(watched.meter.devicePath);
    if (present && watched.accessory)
        return;
    if (present) {
        const DeviceProbe &probe = deviceProbe();
        const std::optional<SerialDeviceCheck::Failure> failure =
            probe ? probe(watched.meter.devicePath) : SerialDeviceCheck::probe(watched.meter.devicePath);
        if (failure) {
            setFailure(watched, *failure);
            return;
        }
        if (watched.failure)
            qCDebug(lcPlatform).noquote() << "meter" << watched.meter.name << "at" << watched.meter.devicePath
                                         << "can be opened now";
        watched.failure.reset();
        Accessory *accessory = createAccessory(watched.meter);
        // Stored before connectAccessory() emits: a receiver that causes another poll would
        // otherwise find no accessory and create a second one for the same device.
        watched.accessory = accessory;
        connectAccessory(accessory);
        return;
    }
    // Kept in a local, since `watched` may be invalid after setFailure(). Clearing the entry first
    // also lets unavailableMeters() list the meter when receivers ask.
    const QPointer<Accessory> gone = watched.accessory;
    watched.accessory = nullptr;
    if (gone)
        qCDebug(lcPlatform).noquote() << "meter" << gone->displayName() << "went away";
    // Last: observers of the reports may change the list `watched` lives in.
    setFailure(watched, SerialDeviceCheck::Failure{SerialDeviceCheck::Reason::Missing, QStringLiteral("no such file")});
    if (gone)
        disconnectAccessory(gone);
}

void AccessoryManager::setFailure(Watched &watched, const SerialDeviceCheck::Failure &failure)
{
    // Compares the reason alone, so a device missing for many polls is reported once and a change
    // of detail text is not reported. poll() clears the failure when the device can be opened,
    // which makes a later failure news again.
    if (watched.failure && watched.failure->reason == failure.reason)
        return;
    watched.failure = failure;
    // A copy, so the signal does not hand out a reference into a list its receivers may change.
    const MeterConfig meter = watched.meter;
    if (failure.reason == SerialDeviceCheck::Reason::Missing)
        qCWarning(lcPlatform).noquote() << "meter" << AlertText::elided(meter.name) << "not found at"
                                        << AlertText::elided(meter.devicePath) << "- waiting for it";
    else
        qCWarning(lcPlatform).noquote() << "cannot open meter" << AlertText::elided(meter.name) << "at"
                                        << AlertText::elided(meter.devicePath) << "-"
                                        << SerialDeviceCheck::reasonName(failure.reason) << "(" + failure.detail + ")"
                                        << "- trying again every second";
    // Last: observers may change the list `watched` lives in.
    emit accessoryUnavailable(meter, failure);
}

QList<AccessoryManager::UnavailableMeter> AccessoryManager::unavailableMeters() const
{
    QList<UnavailableMeter> list;
    for (const Watched &watched : m_watched) {
        // A meter dropped through accessoryLost() appears here only after the next poll has
        // failed, since its old failure was cleared when it connected.
        if (watched.failure && !watched.accessory)
            list << UnavailableMeter{watched.meter, *watched.failure};
    }
    return list;
}

// Replaces the probe for the whole process; an empty function brings back
// SerialDeviceCheck::probe. Entries already connected are not probed again.
void AccessoryManager::setDeviceProbe(DeviceProbe probe)
{
    deviceProbe() = std::move(probe);
}

Accessory *AccessoryManager::createAccessory(const MeterConfig &meter)
{
    auto *accessory = new Accessory(this);
    accessory->setDevicePath(meter.devicePath);
    accessory->setName(meter.name);
    // Meters parsed from text name no protocols and so take the bundle's list, which openSession()
    // checks against.
    accessory->setProtocolStrings(meter.protocolStrings.isEmpty() ? bundleSupportedProtocols()
                                                                 : meter.protocolStrings);
    // USB adapters report a maker and a serial number; ptys and rfcomm devices do not.
    const QSerialPortInfo info(meter.devicePath);
    if (!info.isNull()) {
        accessory->setManufacturer(info.manufacturer());
        accessory->setSerialNumber(info.serialNumber());
    }
    return accessory;
}

void AccessoryManager::connectAccessory(Accessory *accessory)
{
    accessory->setConnectionID(m_nextConnectionID++);
    // Listed before the signal, so a receiver already finds it in connectedAccessories().
    m_connected.append(accessory);
    qCDebug(lcPlatform).noquote() << "meter" << accessory->displayName() << "connected";
    if (m_registered)
        emit accessoryConnected(accessory);
}

void AccessoryManager::disconnectAccessory(Accessory *accessory)
{
    // The delegate or a receiver may delete the accessory, so it is checked again before each
    // later use.
    const QPointer<Accessory> guard(accessory);
    // Removed from the list and from its entry before anyone is told, so receivers see the new
    // state and a nested accessoryLost() does nothing.
    m_connected.removeAll(guard);
    for (Watched &watched : m_watched) {
        if (watched.accessory == accessory)
            watched.accessory = nullptr;
    }
    // The delegate is told whether or not local notifications are registered, and before the
    // signal goes out.
    accessory->markDisconnected();
    if (guard && m_registered)
        emit accessoryDisconnected(accessory);
    // Deletion waits for the event loop, because the caller may be running inside one of the
    // accessory's own calls.
    if (guard)
        guard->deleteLater();
}

QStringList AccessoryManager::bundleSupportedProtocols()
{
    const QString path = bundleInfoOverride();
    if (path.isEmpty())
        return Bundle::supportedAccessoryProtocols();
    return PropertyList::stringList(PropertyList::dictionaryFromFile(path),
                                    QStringLiteral("UISupportedExternalAccessoryProtocols"));
}

// Affects accessories created from now on; existing ones keep the protocol names they were given.
// An empty path returns to the bundle's own list.
void AccessoryManager::setBundleInfoPath(const QString &path)
{
    bundleInfoOverride() = path;
}
