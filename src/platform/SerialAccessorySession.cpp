/*
 * Runs a meter session over one serial port that an input and an output stream share. open()
 * configures and opens the port and then routes its signals: arriving data to the input stream,
 * finished writes to the output stream, errors to handleError(). A fatal error closes the port,
 * tells both streams and then reports the accessory as lost from the event loop. close() ends the
 * session without such a report.
 */
#include "SerialAccessorySession.h"

#include "Accessory.h"
#include "AccessoryManager.h"
#include "Logging.h"
#include "SerialDeviceCheck.h"

#include <QMetaObject>

SerialAccessorySession::SerialAccessorySession(Accessory *accessory, const QString &protocolString, QObject *parent)
    : AccessorySession(accessory, protocolString, parent),
      m_port(this),
      m_input(&m_port, SerialByteStream::Direction::Input, this),
      m_output(&m_port, SerialByteStream::Direction::Output, this)
{
}

SerialAccessorySession::~SerialAccessorySession()
{
    // Closing the port can emit signals, and their handlers must not run on a session that is
    // being destroyed.
    m_port.disconnect(this);
    if (m_port.isOpen())
        m_port.close();
}

SerialAccessorySession *SerialAccessorySession::open(Accessory *accessory, const QString &protocolString,
                                                     QString *error, QObject *parent)
{
    auto *session = new SerialAccessorySession(accessory, protocolString, parent);
    QSerialPort &port = session->m_port;
    port.setPortName(SerialDeviceCheck::portName(accessory->devicePath()));
    port.setBaudRate(baudRate);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
    if (!port.open(QIODevice::ReadWrite)) {
        if (error) {
            switch (port.error()) {
            case QSerialPort::DeviceNotFoundError:
                *error = QStringLiteral("device not found");
                break;
            case QSerialPort::PermissionError:
                *error = QStringLiteral("device busy or not permitted (%1)").arg(port.errorString());
                break;
            default:
                *error = port.errorString();
                break;
            }
        }
        delete session;
        return nullptr;
    }
    // Connected only after the port is open, so a failed open is reported through *error alone and
    // does not reach handleError().
    connect(&port, &QSerialPort::readyRead, session, [session] { session->m_input.portReadyRead(); });
    connect(&port, &QSerialPort::bytesWritten, session, [session] { session->m_output.portBytesWritten(); });
    connect(&port, &QSerialPort::errorOccurred, session,
            [session](QSerialPort::SerialPortError e) { session->handleError(e); });
    return session;
}

void SerialAccessorySession::close()
{
    // The streams close first, so nothing the port emits while closing is passed on to their
    // delegates.
    m_input.close();
    m_output.close();
    if (m_port.isOpen())
        m_port.close();
}

void SerialAccessorySession::handleError(QSerialPort::SerialPortError error)
{
    if (error != QSerialPort::ReadError && error != QSerialPort::WriteError && error != QSerialPort::ResourceError)
        return;
    // The port is closed further down, which makes this the guard against repeats: a second fatal
    // error is neither logged nor reported.
    if (!m_port.isOpen())
        return;
    Accessory *meter = accessory();
    // The port's error text carries whatever errno was left over ("File exists" for a pty
    // whose far end closed); the error kind says what happened.
    const char *what = error == QSerialPort::ResourceError ? "the device was removed or stopped answering"
                       : error == QSerialPort::ReadError   ? "reading failed"
                                                           : "writing failed";
    qCWarning(lcPlatform).noquote() << "meter" << (meter ? meter->displayName() : QStringLiteral("?"))
                                    << "lost:" << what;
    // A vanished device keeps reporting errors until it is closed.
    m_port.close();
    // The port is already closed here, so a delegate that reacts by reading or writing gets -1.
    m_input.portFailed();
    m_output.portFailed();
    // The disconnect report tears the link down; let this signal finish first.
    QMetaObject::invokeMethod(
        this,
        [meter = QPointer<Accessory>(meter)] {
            // The accessory may be deleted before this queued call runs; the QPointer is null
            // then.
            if (meter)
                AccessoryManager::sharedAccessoryManager().accessoryLost(meter);
        },
        Qt::QueuedConnection);
}
