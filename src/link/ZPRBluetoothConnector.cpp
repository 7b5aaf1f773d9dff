/*
 * Runs the byte link to one meter at a time. A set-up call chooses an accessory and a protocol
 * name, opens a session with this object as delegate of both streams, and reports the result
 * upward; from then on stream events drive readData() and writeData(). Outgoing bytes pass through
 * m_writeData, so whatever the stream does not take waits for its next has-space event. Reading
 * and writing both need m_session and m_isConnected, and dismissConnection() clears these together
 * with the buffers without reporting anything.
 */
#include "ZPRBluetoothConnector.h"

#include "ZPRMobileConnectResponseProtocol.h"

#include "Accessory.h"
#include "AccessoryManager.h"
#include "AccessorySession.h"
#include "Logging.h"

ZPRBluetoothConnector::ZPRBluetoothConnector(const QString &protocol, QObject *parent)
    : ZPRMobileConnectRequestProtocol(parent), m_protocol(protocol)
{
}

ZPRBluetoothConnector::~ZPRBluetoothConnector()
{
    // Takes this object out as delegate of the streams and the accessory, which would otherwise
    // keep a pointer to a destroyed connector.
    dismissConnection();
}

void ZPRBluetoothConnector::setupAccessoryConnect(Accessory *accessory)
{
    attachToAccessory(accessory);
    if (!m_writeData)
        m_writeData.emplace();
    // Ends the old session even when the new meter offers no name. Otherwise the second release,
    // inside setupAccessoryConnectProtocol(), finds no session and returns.
    releaseSession();
    const QStringList names = accessory ? accessory->protocolStrings() : QStringList();
    if (names.isEmpty() || names.first().isEmpty()) {
        m_isConnected = false;
        detachFromAccessory();
        if (m_connectResponseProtocol)
            m_connectResponseProtocol->setupConnectionSuccessful(false);
        return;
    }
    // The single-accessory form opens the meter's first name without checking it
    // against the accepted ones.
    setupAccessoryConnectProtocol(accessory, names.first());
}

void ZPRBluetoothConnector::setupAccessoryConnectProtocol(Accessory *accessory, const QString &protocolString)
{
    attachToAccessory(accessory);
    if (!m_writeData)
        m_writeData.emplace();
    releaseSession();
    // Bytes left from the previous session must not end up at the front of the new session's first
    // chunk.
    m_readData.reset();

    AccessorySession *session = accessory ? accessory->openSession(protocolString, this) : nullptr;
    if (session) {
        m_session = session;
        ByteStream *input = session->inputStream();
        // Set before open(), so that events raised by opening already find their receiver.
        input->setDelegate(this);
        input->open();
        ByteStream *output = session->outputStream();
        output->setDelegate(this);
        output->open();
        // Must be set before the report below: a receiver may send from inside it, and
        // checkConnectionAvalibale() tests this flag.
        m_isConnected = true;
    } else {
        m_isConnected = false;
        // No session, no link: the meter going away later must not be reported as a loss.
        detachFromAccessory();
    }
    // Reported at once; the streams' own open events follow from the event loop.
    if (m_connectResponseProtocol)
        m_connectResponseProtocol->setupConnectionSuccessful(m_isConnected);
}

void ZPRBluetoothConnector::clearWriteData()
{
    m_writeData.reset();
}

void ZPRBluetoothConnector::clearReadData()
{
    m_readData.reset();
}

QList<Accessory *> ZPRBluetoothConnector::getDeviceAccessories()
{
    return AccessoryManager::sharedAccessoryManager().connectedAccessories();
}

QList<QVariantMap> ZPRBluetoothConnector::getAllAccessory()
{
    QList<QVariantMap> descriptions;
    for (const Accessory *accessory : AccessoryManager::sharedAccessoryManager().connectedAccessories())
        descriptions << accessoryDescription(accessory);
    return descriptions;
}

Accessory *ZPRBluetoothConnector::getAccessoryById(int index)
{
    const QList<Accessory *> accessories = getDeviceAccessories();
    // With two meters connected, 0 and 1 are valid, while -1 and 2 give null.
    if (index < 0 || index >= accessories.size())
        return nullptr;
    return accessories.at(index);
}

void ZPRBluetoothConnector::writeData()
{
    // Repeats until the buffer is empty or the stream stops taking bytes. With 300 bytes waiting
    // and 128 taken, the first 128 are removed and the next pass offers the remaining 172. The
    // emptied buffer stays in place, so sendData() keeps accepting bytes.
    while (m_session && m_isConnected && m_writeData && !m_writeData->isEmpty()) {
        ByteStream *output = m_session->outputStream();
        if (!output || !output->hasSpaceAvailable())
            break;
        const qint64 written = output->write(m_writeData->constData(), m_writeData->size());
        if (written < 0) {
            qCWarning(lcLink) << "write to meter failed;" << m_writeData->size() << "bytes kept";
            break;
        }
        // A stream that takes nothing now is asked again at its next has-space event.
        if (written == 0)
            break;
        m_writeData->remove(0, written);
    }
}

void ZPRBluetoothConnector::readData()
{
    char buffer[readStep];
    // Drains the stream before anything is delivered: 300 waiting bytes may arrive as reads of
    // 128, 128 and 44 and go up as one chunk.
    while (m_session && m_isConnected) {
        ByteStream *input = m_session->inputStream();
        if (!input || !input->hasBytesAvailable())
            break;
        const qint64 count = input->read(buffer, readStep);
        if (count < 0) {
            qCWarning(lcLink) << "read from meter failed";
            break;
        }
        // Without this stop, a stream that claims to have bytes but yields none would keep the
        // loop spinning.
        if (count == 0)
            break;
        if (!m_readData)
            m_readData.emplace();
        m_readData->append(buffer, count);
    }
    // Reached from every exit of the loop, so bytes gathered before a failed read are still handed
    // over.
    deliverReadData(m_readData, m_connectResponseProtocol);
}

void ZPRBluetoothConnector::streamHandleEvent(ByteStream *stream, int eventCode)
{
    // Late events from the streams of a released session are ignored; acting on them would read or
    // write the current session's streams instead.
    if (!m_session || (stream != m_session->inputStream() && stream != m_session->outputStream()))
        return;
    switch (eventCode) {
    case ByteStream::HasBytesAvailable:
        readData();
        break;
    case ByteStream::HasSpaceAvailable:
        writeData();
        break;
    default:
        // Errors and end of stream end nothing here: only the meter's disconnection does.
        break;
    }
}

void ZPRBluetoothConnector::setResponseProtocol(ZPRMobileConnectResponseProtocol *receiver)
{
    m_connectResponseProtocol = receiver;
}

// The ID selects nothing: the call drops the write buffer and repeats the present connection state
// upward, without opening a session.
void ZPRBluetoothConnector::setupConnectionByConnectionID(int connectionID)
{
    (void)connectionID;
    clearWriteData();
    if (m_connectResponseProtocol)
        m_connectResponseProtocol->setupConnectionSuccessful(m_isConnected);
}

void ZPRBluetoothConnector::setupConnection()
{
    clearWriteData();
    // The order of the meters decides first, then the order of the names within a meter; the
    // accepted list only tests membership. A meter offering A and B is opened with A even if the
    // accepted list reads B, A.
    for (Accessory *accessory : getDeviceAccessories()) {
        for (const QString &name : accessory->protocolStrings()) {
            for (const QString &accepted : std::as_const(m_supportedProtocols)) {
                if (name == accepted) {
                    setupAccessoryConnectProtocol(accessory, name);
                    return;
                }
            }
        }
    }
    // Ending here opens no session and reports no set-up result.
    qCDebug(lcLink) << "no connected meter offers an accepted protocol" << m_supportedProtocols;
}

void ZPRBluetoothConnector::setupConnection(Accessory *accessory)
{
    clearWriteData();
    setupAccessoryConnect(accessory);
}

void ZPRBluetoothConnector::setupConnectionById(int index)
{
    clearWriteData();
    Accessory *accessory = getAccessoryById(index);
    // An index out of range ends without a report, as does a meter with no accepted name below.
    if (!accessory)
        return;
    for (const QString &name : accessory->protocolStrings()) {
        if (m_supportedProtocols.contains(name)) {
            setupAccessoryConnectProtocol(accessory, name);
            return;
        }
    }
}

void ZPRBluetoothConnector::dismissConnection()
{
    // Lowered before the streams close, so readData() and writeData() do nothing if closing leads
    // back into them. A repeated call is harmless, since the session and accessory are then
    // already null.
    m_isConnected = false;
    m_writeData.reset();
    m_readData.reset();
    releaseSession();
    detachFromAccessory();
}

bool ZPRBluetoothConnector::checkConnectionAvalibale()
{
    if (!m_isConnected || !m_session)
        return false;
    ByteStream *output = m_session->outputStream();
    // Room in the output is part of the answer, so an open link with a full output stream counts
    // as unavailable until space returns.
    return output && output->hasSpaceAvailable();
}

void ZPRBluetoothConnector::sendData(const QByteArray &bytes)
{
    // A missing buffer refuses the bytes, while an empty one accepts them.
    if (!m_writeData) {
        qCDebug(lcLink) << "no session: dropped" << bytes.size() << "bytes";
        return;
    }
    // Appended behind any rest of an earlier partial write, which keeps the bytes in sending
    // order.
    m_writeData->append(bytes);
    if (checkConnectionAvalibale())
        writeData();
}

void ZPRBluetoothConnector::accessoryDidDisconnect(Accessory *accessory)
{
    // Only the meter of the open session can end a link.
    if (!m_session || accessory != m_accessory) {
        qCDebug(lcLink) << "meter without a session went away; no link lost";
        return;
    }
    // The layers above dismiss this connector inside the report; nothing may follow it.
    if (m_connectResponseProtocol)
        m_connectResponseProtocol->connectionWasDisconnected();
}

QVariantMap ZPRBluetoothConnector::accessoryDescription(const Accessory *accessory)
{
    QVariantMap description;
    // A null accessory gives an empty map, without any of the keys.
    if (!accessory)
        return description;
    description.insert(ConnectionIDKey, accessory->connectionID());
    description.insert(ManufacturerKey, accessory->manufacturer());
    description.insert(NameKey, accessory->name());
    description.insert(FirmwareRevisionKey, accessory->firmwareRevision());
    description.insert(ProtocolStringsKey, accessory->protocolStrings());
    description.insert(SerialNumberKey, accessory->serialNumber());
    description.insert(ModelNumberKey, accessory->modelNumber());
    return description;
}

void ZPRBluetoothConnector::releaseSession()
{
    if (!m_session)
        return;
    AccessorySession *session = m_session.data();
    // Cleared before the streams are closed, so an event raised by close() fails the session test
    // in streamHandleEvent().
    m_session = nullptr;
    for (ByteStream *stream : {session->inputStream(), session->outputStream()}) {
        if (!stream)
            continue;
        stream->setDelegate(nullptr);
        stream->close();
    }
    session->close();
    // A stream of this session may be the caller right now.
    session->deleteLater();
}

void ZPRBluetoothConnector::attachToAccessory(Accessory *accessory)
{
    // Another meter is let go first, so only one accessory at a time is attached here; attaching
    // the same meter again skips the detach.
    if (m_accessory && m_accessory != accessory)
        detachFromAccessory();
    m_accessory = accessory;
    if (accessory)
        accessory->setDelegate(this);
}

void ZPRBluetoothConnector::detachFromAccessory()
{
    // m_accessory is a QPointer, so a meter that has already been destroyed reads as null and is
    // skipped.
    if (m_accessory)
        m_accessory->detachDelegate(this);
    m_accessory = nullptr;
}
