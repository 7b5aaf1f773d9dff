/*
 * Represents one meter and opens sessions to it, through an installed factory or else through the
 * serial port. Failures are remembered by their text to keep repeated attempts quiet, and a serial
 * failure is also reported to the AccessoryManager. markDisconnected() is final: nothing here sets
 * the meter connected again, so a returning device needs a new object.
 */
#include "Accessory.h"

#include "AccessoryManager.h"
#include "AccessorySession.h"
#include "Logging.h"
#include "SerialAccessorySession.h"

Accessory::Accessory(QObject *parent) : QObject(parent) {}

Accessory::~Accessory() = default;

// The check keeps an old delegate that detaches late from removing its successor.
void Accessory::detachDelegate(AccessoryDelegate *delegate)
{
    if (m_delegate == delegate)
        m_delegate = nullptr;
}

AccessorySession *Accessory::openSession(const QString &protocolString, QObject *parent)
{
    QString error;
    AccessorySession *session = nullptr;
    bool deviceFailed = false;
    if (!m_connected)
        error = QStringLiteral("meter is no longer connected");
    else if (protocolString.isEmpty() || !m_protocolStrings.contains(protocolString))
        error = QStringLiteral("meter does not offer protocol \"%1\"").arg(protocolString);
    else if (m_sessionFactory)
        session = m_sessionFactory(this, protocolString, &error);
    else {
        session = SerialAccessorySession::open(this, protocolString, &error, parent);
        deviceFailed = !session;
    }

    if (!session) {
        // The text must not stay empty: it would equal the initial m_lastOpenError, and the first
        // failure would not be warned about.
        if (error.isEmpty())
            error = QStringLiteral("session refused");
        if (error != m_lastOpenError) {
            qCWarning(lcPlatform).noquote() << "cannot open meter" << displayName() << "-" << error;
            m_lastOpenError = error;
        } else {
            qCDebug(lcPlatform).noquote() << "meter" << displayName() << "still unavailable -" << error;
        }
        // The device was taken between the poll's check and this open: it is not a usable
        // meter now, and the poll tries it again each second and tells why.
        if (deviceFailed) {
            // Queued because accessoryLost() tells the delegate and schedules this object for
            // deletion, which must not happen while the caller is still inside openSession().
            QMetaObject::invokeMethod(
                this, [this] { AccessoryManager::sharedAccessoryManager().accessoryLost(this); },
                Qt::QueuedConnection);
        }
        return nullptr;
    }
    // The factory is not given the parent, so its session is handed over here.
    if (session->parent() != parent)
        session->setParent(parent);
    if (!m_lastOpenError.isEmpty())
        qCDebug(lcPlatform).noquote() << "meter" << displayName() << "opened";
    // Forgetting the error makes the next failure a warning again, even with the same text.
    m_lastOpenError.clear();
    return session;
}

void Accessory::markDisconnected()
{
    if (!m_connected)
        return;
    // Cleared before the delegate is told, so a nested call returns at once and openSession() is
    // refused from inside the callback.
    m_connected = false;
    if (m_delegate)
        m_delegate->accessoryDidDisconnect(this);
}

QString Accessory::displayName() const
{
    if (m_devicePath.isEmpty())
        return m_name;
    // Gives for example "Bench at /dev/ttyUSB0". Both values go into one arg() call, so a "%2"
    // inside the name is left alone.
    return QStringLiteral("%1 at %2").arg(m_name, m_devicePath);
}
